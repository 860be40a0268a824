#!/usr/bin/python3
"""The drop dialog as a user meets it: the real Pelmora.exe under Wine, fed by real file drops.

Each test class is one ctest test (see CMakeLists.txt) with its own virtual display; each test
starts the program afresh. Deck files are compared with what the native conversion core
writes for a copy of the same replay.

    E2E_CONFIG=build/native/tests/e2e/e2e_config.json test_drop_dialog.py [CLASS[.TEST]]
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import wine_session
from wine_session import poll, WORK_TIMEOUT, WINDOW_TIMEOUT

CONFIG = wine_session.load_config()

WS_CLIPSIBLINGS = 0x04000000
WS_EX_WINDOWEDGE = 0x00000100
WS_EX_CONTROLPARENT = 0x00010000
WS_EX_NOPARENTNOTIFY = 0x00000004
DIALOG_STYLE = 0x90C80844
DIALOG_EXSTYLE = 0x00040010
STATIC_CONTROL_ID = 65535
INSTRUCTION_TEXT = "把录像文件拖放到这里,会在录像文件的同目录内生成卡组文件2~4个."
INSTRUCTION_STYLE = 0x50020001
ATTRIBUTION_STYLE = 0x50020000
UNPACK_FAILURE_TEXT = "文件解压失败"
ANSI_CODE_PAGE = 936
IDOK = 1
# The longest path the dialog converts, in characters; the deck suffix then fills the buffer.
LONGEST_PATH = 253
DECK_FILE_PATTERN = re.compile(r"^[1-4]\.ydk$")
# Enough other turns data that the deck records lie well within the first half of the stream.
CORRUPT_TURNS_BYTES = 4000


def hex_of(text, encoding):
    return text.encode(encoding).hex()


class DropDialogCase(unittest.TestCase):
    """One virtual display for the class; the program started afresh for each test."""

    @classmethod
    def setUpClass(cls):
        cls.session = wine_session.WineSession(CONFIG)
        cls.session.start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self.work = os.path.join(CONFIG["work_dir"], self.id().split(".", 1)[1])
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.program = self.session.start_program(os.path.join(self.work, "wine.log"))
        self.program.wait_dialog()

    def tearDown(self):
        self.program.kill()

    # Fixtures.

    def make_replay(self, name, *options):
        """A replay made by a real encoder, in the test's directory unless `name` is absolute."""
        path = os.path.join(self.work, name)
        subprocess.run([CONFIG["make_replay"], *options, path], check=True)
        return path

    def make_corrupt_replay(self, name, seed=7):
        """A replay whose stream is cut in half: unpacking fails after the deck records."""
        options = ["--turns", str(CORRUPT_TURNS_BYTES), "--seed", str(seed)]
        whole = self.make_replay(name + ".whole", *options)
        stream_bytes = os.path.getsize(whole) - 32
        os.remove(whole)
        return self.make_replay(name, *options, "--truncate", str(stream_bytes // 2))

    def native_decks(self, replay):
        """The deck files that the native core writes for a copy of `replay`."""
        directory = os.path.join(self.work, "native")
        os.makedirs(directory, exist_ok=True)
        directory = tempfile.mkdtemp(dir=directory)
        copy = os.path.join(directory, "replay")
        shutil.copyfile(replay, copy)
        subprocess.run([CONFIG["convert_native"], copy], check=True, stderr=subprocess.DEVNULL)
        return decks_of(copy)

    # Steps.

    def drop(self, *paths, point=None):
        self.session.drop(self.program.dialog, paths, point)

    def wait_decks(self, replay, expected):
        """Waits for `replay`'s deck files to be `expected`."""
        try:
            poll(lambda: decks_of(replay) == expected, WORK_TIMEOUT, "decks of " + replay)
        except AssertionError:
            self.assertEqual(decks_of(replay), expected, "deck files of " + replay)
            raise

    def wait_drop_handled(self):
        self.assertTrue(self.program.wait_responding()["responding"], "dialog responds")

    def drop_one(self, replay, expected):
        """Drops `replay` alone: it must give `expected` and no box, and nothing more after."""
        self.drop(replay)
        self.wait_decks(replay, expected)
        self.wait_drop_handled()
        self.assertEqual(decks_of(replay), expected)
        self.assertEqual(self.program.error_boxes(), [])

    def drop_counting_boxes(self, replay):
        """Drops `replay` with a good replay listed before it, and so converted after it;
        dismisses each error box shown until the good replay's deck files are written, and
        gives their number. While a box is up, `replay` has no deck file."""
        directory = os.path.join(self.work, "after")
        os.makedirs(directory, exist_ok=True)
        after = self.make_replay(os.path.join(directory, "%d.rep" % len(os.listdir(directory))))
        after_decks = self.native_decks(after)
        self.drop(after, replay)
        boxes = 0
        while True:
            shown = poll(
                lambda: self.program.error_boxes() or decks_of(after) == after_decks,
                WORK_TIMEOUT,
                "an error box or the decks of " + after,
            )
            if shown is True:
                break
            self.assertEqual(len(shown), 1, "one error box at a time")
            self.assertEqual(decks_of(replay), {}, "no deck file while the box is up")
            self.program.dismiss_error_box(shown[0])
            boxes += 1
        self.wait_drop_handled()
        return boxes


def decks_of(replay):
    """The deck files beside `replay`: {"1.ydk": bytes, ...}."""
    directory, name = os.path.split(replay)
    decks = {}
    for entry in os.listdir(directory):
        suffix = entry[len(name) :]
        path = os.path.join(directory, entry)
        if entry.startswith(name) and DECK_FILE_PATTERN.match(suffix) and os.path.isfile(path):
            with open(path, "rb") as stream:
                decks[suffix] = stream.read()
    return decks


class DeckFilesTest(DropDialogCase):
    """One dropped replay gives the same deck files as the native core."""

    CASES = [
        # (what, replay name, make_replay options, number of deck files)
        ("two decks, SDK encoder", "duel.rep", ["--encoder", "sdk"], 2),
        (
            "four decks after a 160-byte lead, liblzma encoder",
            "tag.rep",
            ["--encoder", "liblzma", "--flags", "0x2", "--options", "0x20"],
            4,
        ),
        (
            "codes of every width, and an empty deck",
            "edge.rep",
            ["--deck", "0,7,4294967295,1000000/12", "--deck", "/"],
            2,
        ),
        ("a name with spaces and Chinese characters", "决斗 录像 #1.rep", ["--seed", "3"], 2),
    ]

    def test_replays(self):
        for what, name, options, count in self.CASES:
            with self.subTest(what):
                replay = self.make_replay(name, *options)
                expected = self.native_decks(replay)
                self.assertEqual(len(expected), count, "native deck files")
                self.drop_one(replay, expected)

    def test_existing_files_where_decks_go(self):
        cases = [
            # (what, makes the thing at deck file 1's path, deck files written)
            (
                "a longer deck file is replaced",
                lambda path: write_bytes(path, b"x" * 4000),
                ["1.ydk", "2.ydk"],
            ),
            ("a deck file that cannot be created is skipped", os.mkdir, ["2.ydk"]),
        ]
        for what, occupy, written in cases:
            with self.subTest(what):
                replay = self.make_replay(what.replace(" ", "_") + ".rep")
                expected = {
                    suffix: deck
                    for suffix, deck in self.native_decks(replay).items()
                    if suffix in written
                }
                occupy(replay + "1.ydk")
                self.drop_one(replay, expected)


class DropOrderTest(DropDialogCase):
    """Three replays dropped at once are all converted, the last-listed first."""

    def test_last_listed_first(self):
        first = self.make_replay("first.rep", "--seed", "1")
        corrupt = self.make_corrupt_replay("middle.rep")
        last = self.make_replay("last.rep", "--seed", "2")
        expected = {path: self.native_decks(path) for path in (first, corrupt, last)}

        self.drop(first, corrupt, last)
        # The middle replay's error box holds the walk between the last and the first.
        box = self.program.wait_error_box()
        self.assertEqual(decks_of(last), expected[last])
        self.assertEqual(decks_of(corrupt), {})
        self.assertEqual(decks_of(first), {})

        self.program.dismiss_error_box(box)
        self.wait_decks(first, expected[first])
        self.wait_drop_handled()
        for path in (first, corrupt, last):
            self.assertEqual(decks_of(path), expected[path], path)


class ErrorBoxTest(DropDialogCase):
    """A body that cannot be unpacked: the box, then the decks that decoded all the same."""

    def test_box_then_decks(self):
        corrupt = self.make_corrupt_replay("cut.rep")
        expected = self.native_decks(corrupt)
        self.assertEqual(len(expected), 2, "the records lie within the part that decodes")

        self.drop(corrupt)
        box = self.program.wait_error_box()
        shown = self.session.inspect(box)
        dialog = self.session.inspect(self.program.dialog)
        self.session.screenshot(box, os.path.join(CONFIG["artifacts_dir"], "error_box.png"))

        self.assertEqual(shown["class"], "#32770")
        self.assertEqual(shown["caption_ansi_hex"], hex_of(" ", "ascii"))
        self.assertEqual(shown["owner"], 0, "the box has no owner")
        self.assertEqual(shown["process_id"], dialog["process_id"])
        self.assertEqual(dialog["enabled"], 1, "the dialog stays enabled under the box")
        self.assertEqual(shown["ansi_code_page"], ANSI_CODE_PAGE)
        texts = [
            child for child in shown["children"] if child["class"] == "Static" and child["text"]
        ]
        self.assertEqual([child["text"] for child in texts], [UNPACK_FAILURE_TEXT])
        self.assertEqual(texts[0]["text_ansi_hex"], hex_of(UNPACK_FAILURE_TEXT, "gbk"))
        buttons = [child for child in shown["children"] if child["class"] == "Button"]
        self.assertEqual([button["id"] for button in buttons], [IDOK], "one OK button")
        icons = [child["stock_icons"] for child in shown["children"] if "stock_icons" in child]
        self.assertEqual(len(icons), 1, "one icon")
        self.assertEqual(icons[0]["hand"]["differing"], 0, "the stop icon: %s" % icons[0])
        self.assertEqual(decks_of(corrupt), {}, "no deck file before the box is dismissed")

        self.program.dismiss_error_box(box)
        self.wait_decks(corrupt, expected)
        self.wait_drop_handled()
        self.assertEqual(decks_of(corrupt), expected)


class NestedDropTest(DropDialogCase):
    """A drop made while the error box is up is converted at once, inside the first drop."""

    def test_second_drop_under_the_box(self):
        corrupt = self.make_corrupt_replay("first.rep")
        second = self.make_replay("second.rep", "--seed", "4")
        expected = {path: self.native_decks(path) for path in (corrupt, second)}

        self.drop(corrupt)
        box = self.program.wait_error_box()
        # The box refuses drops: the second one must land on a part of the dialog it leaves free.
        self.drop(
            second,
            point=uncovered_point(
                self.session.window_geometry(self.program.dialog), self.session.window_geometry(box)
            ),
        )
        self.wait_decks(second, expected[second])
        self.assertEqual(self.program.error_boxes(), [box], "the first drop's box is still up")
        self.assertEqual(decks_of(corrupt), {})

        self.program.dismiss_error_box(box)
        self.wait_decks(corrupt, expected[corrupt])
        self.wait_drop_handled()
        self.assertEqual(decks_of(second), expected[second])


def uncovered_point(dialog, box):
    """A point of the dialog's client area, relative to the dialog, outside the box."""
    x, y, width, height = dialog
    box_x, box_y, box_width, box_height = box
    margin = 8
    for point_x, point_y in (
        (margin, height - margin),
        (width - margin, height - margin),
        (margin, height // 2),
        (width - margin, height // 2),
    ):
        inside_box = (
            box_x <= x + point_x < box_x + box_width and box_y <= y + point_y < box_y + box_height
        )
        if not inside_box:
            return point_x, point_y
    raise AssertionError("the error box covers the whole dialog")


class KeysTest(DropDialogCase):
    """Enter and Escape leave the dialog open."""

    def test_enter_and_escape(self):
        for key in ("Return", "Escape"):
            with self.subTest(key):
                self.session.focus(self.program.dialog)
                self.assertEqual(self.session.inspect(self.program.dialog)["foreground"], 1)
                self.session.press(key)
                # Drops come after keys in the dialog's queue: once converted, the key was seen.
                replay = self.make_replay("after_%s.rep" % key)
                self.drop(replay)
                self.wait_decks(replay, self.native_decks(replay))
                self.assertTrue(self.program.running())
                self.assertEqual(self.session.inspect(self.program.dialog)["visible"], 1)
        self.assertEqual(self.session.held_keys(), [])


class ClosingTest(DropDialogCase):
    """The close button and Alt+F4 end the program with exit code 0."""

    def test_close_button(self):
        self.session.close_window(self.program.dialog)
        self.assertEqual(self.program.wait_exit(), 0)

    def test_alt_f4(self):
        self.session.focus(self.program.dialog)
        self.session.press("alt+F4")
        self.assertEqual(self.program.wait_exit(), 0)
        self.assertEqual(self.session.held_keys(), [])

    def test_close_under_the_error_box(self):
        """The dialog ends only once the drop under way has written its deck files."""
        corrupt = self.make_corrupt_replay("closing.rep")
        expected = self.native_decks(corrupt)
        self.drop(corrupt)
        box = self.program.wait_error_box()
        self.session.close_window(self.program.dialog)
        poll(
            lambda: not self.session.find_windows(
                self.program.pid, wine_session.DIALOG_NAME_PATTERN
            ),
            WINDOW_TIMEOUT,
            "the dialog to go",
        )
        self.assertTrue(self.program.running())
        self.assertEqual(decks_of(corrupt), {})
        self.program.dismiss_error_box(box)
        self.assertEqual(self.program.wait_exit(), 0)
        self.assertEqual(decks_of(corrupt), expected)


class PathLengthTest(DropDialogCase):
    """Paths up to 253 characters are converted; longer ones are skipped, never truncated."""

    def long_path(self, length):
        """A path of `length` characters as Windows writes it, in a directory of its own."""
        directory = os.path.join(self.work, "p")
        os.makedirs(directory, exist_ok=True)
        name_length = length - len(wine_session.windows_path(directory) + "\\")
        self.assertGreater(name_length, 20, "work directory too deep for the case")
        stem = "x" * (name_length - len(".rep"))
        return os.path.join(directory, stem + ".rep")

    def test_longest_path_converted(self):
        replay = self.make_replay(self.long_path(LONGEST_PATH))
        self.assertEqual(len(wine_session.windows_path(replay)), LONGEST_PATH)
        self.drop_one(replay, self.native_decks(replay))

    def test_longer_paths_skipped(self):
        for length in (LONGEST_PATH + 1, LONGEST_PATH + 7):
            with self.subTest(length=length):
                long_replay = self.long_path(length)
                # What the first 253 characters name: a replay that a truncating walk converts.
                truncated = long_replay[: len(long_replay) - (length - LONGEST_PATH)]
                for path in (long_replay, truncated):
                    self.make_replay(path, "--seed", str(length))
                self.assertEqual(len(wine_session.windows_path(long_replay)), length)
                before = self.make_replay("before_%d.rep" % length)
                after = self.make_replay("after_%d.rep" % length)
                expected = {path: self.native_decks(path) for path in (before, after)}

                self.drop(before, long_replay, after)
                self.wait_decks(before, expected[before])
                self.wait_drop_handled()
                self.assertEqual(decks_of(after), expected[after])
                self.assertEqual(decks_of(long_replay), {})
                self.assertEqual(decks_of(truncated), {})
                self.assertEqual(self.program.error_boxes(), [])
                os.remove(long_replay)
                os.remove(truncated)


class NamesTest(DropDialogCase):
    """Replay names as players give them, in one drop: those the ANSI code page holds are
    converted under those names. The others reach the program with Wine's default character "?"
    for each letter the code page lacks, which no file name can hold: nothing is written and
    nothing shown. (Windows may map such a letter to a look-alike, ö to o, instead.)"""

    NAMES = [
        # (what, replay name, held by code page 936); the first is converted last
        ("Chinese", "决赛 第一局.rep", True),
        ("Korean", "결승전.rep", False),
        ("Japanese", "デュエル録画.rep", True),
        ("o with diaeresis", "Köln.rep", False),
        ("e with acute, u with diaeresis", "café über.rep", True),
        ("n with tilde", "España.rep", False),
    ]
    # Files that a name the code page cannot hold might be taken for: its look-alike, and the
    # name with Wine's default character "?" in place of the letter.
    LOOK_ALIKES = ["Koln.rep", "K?ln.rep", "Espana.rep", "Espa?a.rep"]

    def test_one_drop(self):
        for what, name, held in self.NAMES:
            self.assertEqual(can_encode(name, "gbk"), held, what)
        replays = [
            self.make_replay(name, "--seed", str(seed))
            for seed, (_, name, _) in enumerate(self.NAMES)
        ]
        for name in self.LOOK_ALIKES:
            self.make_replay(name)
        expected = {
            replay: self.native_decks(replay) if held else {}
            for replay, (_, _, held) in zip(replays, self.NAMES)
        }
        listing = sorted(os.listdir(self.work))

        self.drop(*replays)
        for replay in replays:
            self.wait_decks(replay, expected[replay])
        shown = self.program.wait_responding()
        self.assertTrue(shown["responding"], "dialog responds")
        self.assertEqual(shown["ansi_code_page"], ANSI_CODE_PAGE)
        self.assertEqual(self.program.error_boxes(), [])
        for replay in replays:
            self.assertEqual(decks_of(replay), expected[replay], replay)
        new_entries = sorted(set(os.listdir(self.work)) - set(listing))
        self.assertEqual(
            new_entries,
            sorted(
                os.path.basename(replay) + suffix
                for replay in replays
                for suffix in expected[replay]
            ),
        )


class FolderTest(DropDialogCase):
    """A dropped folder writes nothing and shows nothing; the rest of the drop goes on."""

    def test_folder_among_replays(self):
        folder = os.path.join(self.work, "folder.rep")
        os.mkdir(folder)
        before = self.make_replay("before.rep", "--seed", "5")
        after = self.make_replay("after.rep", "--seed", "6")
        expected = {path: self.native_decks(path) for path in (before, after)}
        listing = sorted(os.listdir(self.work))

        self.drop(before, folder, after)
        # Had the folder raised a box, the walk would stop there until it was dismissed.
        self.wait_decks(before, expected[before])
        self.wait_drop_handled()
        self.assertEqual(self.program.error_boxes(), [])
        self.assertEqual(os.listdir(folder), [])
        new_entries = sorted(set(os.listdir(self.work)) - set(listing))
        self.assertEqual(
            new_entries,
            sorted(
                os.path.basename(path) + suffix
                for path in (before, after)
                for suffix in expected[path]
            ),
        )


class DialogWindowTest(DropDialogCase):
    """The dialog as Windows reports it at run time, and a screenshot of it."""

    def test_window(self):
        shown = self.session.inspect(self.program.dialog, self.session.program_path)
        self.assertEqual(shown["class"], "#32770")
        self.assertEqual(shown["caption"], wine_session.DIALOG_CAPTION)
        self.assertEqual(shown["ansi_code_page"], ANSI_CODE_PAGE)
        # Windows adds WS_CLIPSIBLINGS to every top-level window, and the extended styles
        # of a dialog frame; everything else comes from the template.
        self.assertEqual(hex(shown["style"] & ~WS_CLIPSIBLINGS), hex(DIALOG_STYLE))
        self.assertEqual(
            hex(shown["exstyle"] & ~(WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT)), hex(DIALOG_EXSTYLE)
        )
        self.assertEqual((shown["owner"], shown["enabled"], shown["visible"]), (0, 1, 1))
        left, top, right, bottom = shown["window_rect"]
        area_left, area_top, area_right, area_bottom = shown["work_area"]
        self.assertLessEqual(abs((left + right) - (area_left + area_right)), 2, "centred")
        self.assertLessEqual(abs((top + bottom) - (area_top + area_bottom)), 2, "centred")

        self.assertEqual(shown["program_icon_loaded"], 1)
        self.assertEqual(
            shown["caption_icons"]["program"]["differing"],
            0,
            "the caption shows the program's icon: %s" % shown["caption_icons"],
        )

        controls = shown["children"]
        self.assertEqual([control["class"] for control in controls], ["Static", "Static"])
        self.assertEqual([control["id"] for control in controls], [STATIC_CONTROL_ID] * 2)
        self.assertEqual(
            [hex(control["style"]) for control in controls],
            [hex(INSTRUCTION_STYLE), hex(ATTRIBUTION_STYLE)],
        )
        self.assertEqual(
            [control["exstyle"] & ~WS_EX_NOPARENTNOTIFY for control in controls], [0, 0]
        )
        self.assertEqual(controls[0]["text"], INSTRUCTION_TEXT)
        self.assertRegex(controls[1]["text"], r"^[^\r\n]+$", "a one-line attribution")

        picture = self.session.screenshot(
            self.program.dialog, os.path.join(CONFIG["artifacts_dir"], "dialog.png")
        )
        described = subprocess.run(
            [wine_session.IMAGEMAGICK_CONVERT, picture, "-format", "%w %h %k", "info:"],
            capture_output=True,
            check=True,
        )
        width, height, colours = (int(value) for value in described.stdout.split())
        self.assertEqual((width, height), (right - left, bottom - top))
        self.assertGreater(colours, 8, "the screenshot shows a drawn dialog")


def can_encode(text, encoding):
    try:
        text.encode(encoding)
    except UnicodeEncodeError:
        return False
    return True


def write_bytes(path, data):
    with open(path, "wb") as stream:
        stream.write(data)


if __name__ == "__main__":
    unittest.main(verbosity=2)
