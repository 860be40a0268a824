#!/usr/bin/python3
"""Faults that only the real 32-bit program under Windows meets, each with its outcome: a body
too large for any buffer, a deck whose text takes hundreds of megabytes, a deck file that another
program holds open, a directory where no file may be created.

    E2E_CONFIG=build/native/tests/e2e/e2e_config.json test_win32_faults.py [CLASS[.TEST]]
"""
import filecmp
import os
import shutil
import subprocess
import unittest

from test_drop_dialog import CONFIG, DropDialogCase, decks_of, write_bytes
from wine_session import poll

# No 32-bit process can have a buffer of this many bytes.
UNAVAILABLE_BODY_SIZE = "0xFFFFFFFF"
FOUR_DECKS = "0x20"
OLD_DECK_CONTENT = b"an earlier deck file, held open by another program\r\n"
# Codes of 0 in one deck: a body of 400 MB and a deck text of 300 MB, which the 32-bit program
# can have side by side under Wine (a body of 568 MB it cannot). At 12 bytes a code the text
# would ask for 1.2 GB.
ZERO_DECK_CODES = 100000000
ZERO_DECK_TIMEOUT = 90.0


class Win32FaultsTest(DropDialogCase):
    """Each fault with its outcome, and the program still converting afterwards."""

    def setUp(self):
        # A run cut short leaves its locked directory immutable, and so undeletable.
        work = os.path.join(CONFIG["work_dir"], self.id().split(".", 1)[1])
        if os.path.isdir(work):
            subprocess.run(["chattr", "-R", "-i", work], check=False, capture_output=True)
        super().setUp()

    def new_entries(self, listing):
        return sorted(set(os.listdir(self.work)) - set(listing))

    def test_body_larger_than_memory(self):
        """The box is shown and nothing is written; a following drop converts."""
        huge = self.make_replay("huge.rep", "--body-size", UNAVAILABLE_BODY_SIZE)
        good = self.make_replay("good.rep", "--seed", "8")
        expected = self.native_decks(good)
        listing = os.listdir(self.work)

        self.drop(huge)
        box = self.program.wait_error_box()
        self.assertEqual(decks_of(huge), {})
        self.program.dismiss_error_box(box)
        self.drop_one(good, expected)
        self.assertEqual(
            self.new_entries(listing), sorted("good.rep" + suffix for suffix in expected)
        )

    def test_deck_of_short_codes(self):
        """A deck of 300 MB of text is written whole, and so is the deck after it."""
        replay = os.path.join(self.work, "zeros.rep")
        subprocess.run([CONFIG["make_zero_deck_replay"], str(ZERO_DECK_CODES), replay], check=True)
        native = os.path.join(self.work, "native", "zeros.rep")
        os.makedirs(os.path.dirname(native))
        shutil.copyfile(replay, native)
        subprocess.run([CONFIG["convert_native"], native], check=True)
        # Hundreds of megabytes a run: removed whatever the outcome.
        for path in (replay, native):
            for suffix in ("1.ydk", "2.ydk"):
                self.addCleanup(remove_if_present, path + suffix)

        self.drop(replay)
        # Deck 2 is written once deck 1 is whole.
        poll(lambda: os.path.exists(replay + "2.ydk"), ZERO_DECK_TIMEOUT, "deck file 2")
        self.wait_drop_handled()
        self.assertEqual(self.program.error_boxes(), [])
        for suffix in ("1.ydk", "2.ydk"):
            self.assertTrue(os.path.isfile(native + suffix), "the native core writes " + suffix)
            self.assertTrue(os.path.isfile(replay + suffix), suffix + " written")
            self.assertTrue(filecmp.cmp(replay + suffix, native + suffix, shallow=False), suffix)

    def test_deck_file_held_open(self):
        """The held file is skipped, unchanged; the others are written with their numbers."""
        replay = self.make_replay("held.rep", "--options", FOUR_DECKS, "--seed", "9")
        expected = self.native_decks(replay)
        self.assertEqual(sorted(expected), ["1.ydk", "2.ydk", "3.ydk", "4.ydk"])
        write_bytes(replay + "2.ydk", OLD_DECK_CONTENT)
        holder = self.session.hold_file(replay + "2.ydk")
        self.addCleanup(holder.release)

        self.drop(replay)
        self.wait_decks(replay, {**expected, "2.ydk": OLD_DECK_CONTENT})
        self.wait_drop_handled()
        self.assertEqual(self.program.error_boxes(), [])
        self.assertEqual(holder.release(), 0)
        self.assertEqual(decks_of(replay), {**expected, "2.ydk": OLD_DECK_CONTENT})

    def test_directory_refusing_new_files(self):
        """Nothing is written there and nothing shown; the rest of the drop converts."""
        locked = os.path.join(self.work, "locked")
        os.mkdir(locked)
        refused = self.make_replay(os.path.join(locked, "refused.rep"), "--seed", "10")
        before = self.make_replay("before.rep", "--seed", "11")
        after = self.make_replay("after.rep", "--seed", "12")
        expected = {path: self.native_decks(path) for path in (before, after)}
        self.assertEqual(len(self.native_decks(refused)), 2, "a good replay in the directory")
        self.refuse_new_files(locked)

        self.drop(before, refused, after)
        self.wait_decks(before, expected[before])
        self.wait_drop_handled()
        self.assertEqual(os.listdir(locked), ["refused.rep"])
        self.assertEqual(self.program.error_boxes(), [])
        self.assertEqual(decks_of(after), expected[after])

    def refuse_new_files(self, directory):
        """Makes `directory` immutable: the tests run as root, whom file modes do not stop."""
        subprocess.run(["chattr", "+i", directory], check=True)
        self.addCleanup(subprocess.run, ["chattr", "-i", directory], check=True)
        try:
            with open(os.path.join(directory, "probe"), "xb"):
                pass
        except PermissionError:
            return
        raise AssertionError(
            "this file system lets root create files in an immutable "
            "directory: the case cannot be set up here"
        )


def remove_if_present(path):
    if os.path.exists(path):
        os.remove(path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
