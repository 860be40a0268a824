#!/usr/bin/python3
"""The command and the Windows program write the same deck files: each replay of the table is
dropped on the real program under Wine, and a copy of it is given to `pelmora`; their deck files
are compared byte for byte, and the error box shows exactly for the replays the command reports
damaged or not a replay.

    E2E_CONFIG=build/native/tests/e2e/e2e_config.json test_command_decks.py [CLASS[.TEST]]
"""
import json
import os
import shutil
import subprocess
import unittest

from test_drop_dialog import CONFIG, DropDialogCase, decks_of

HEADER_SIZE = 32
LONG_DECK = ",".join(str(10000000 + 7919 * i) for i in range(3000)) + "/" + "12345678"
# The outcomes of a body that could not be unpacked: the program shows its box for those.
UNPACK_FAILURES = ("damaged", "not-a-replay")

# Replays that both convert; the program's own limits (a body of 0xFFFFFFFF bytes, long paths,
# names outside its code page) are left to the cases that show them.
REPLAYS = [
    # (what, make_replay options, stream bytes cut from the end, deck files written)
    ("two decks, SDK encoder", ["--encoder", "sdk"], 0, 2),
    (
        "four decks after a 160-byte lead, liblzma encoder",
        ["--encoder", "liblzma", "--flags", "0x2", "--options", "0x20"],
        0,
        4,
    ),
    (
        "codes of every width, and an empty deck",
        ["--deck", "0,7,4294967295,1000000/12", "--deck", "/"],
        0,
        2,
    ),
    ("an end marker after turns data", ["--encoder", "liblzma", "--turns", "4000"], 0, 2),
    ("lc + lp > 4", ["--lc", "4", "--lp", "1"], 0, 2),
    ("a deck of 3000 codes", ["--deck", LONG_DECK, "--deck", "1/2"], 0, 2),
    ("cut 5 bytes short, SDK encoder", ["--encoder", "sdk"], 5, 1),
    ("cut 5 bytes short, end marker", ["--encoder", "liblzma"], 5, 2),
    ("cut 9 bytes short, end marker", ["--encoder", "liblzma"], 9, 1),
    ("cut inside the second record", ["--encoder", "sdk"], 100, 1),
    ("cut in half, after the records", ["--turns", "4000"], 800, 2),
    ("four decks cut inside the third", ["--options", "0x20", "--turns", "200"], 500, 2),
    ("only its first 40 bytes", ["--truncate", "8"], 0, 0),
    ("a body declared too short for deck 2", ["--body-size", "400"], 0, 1),
    ("a body declared empty", ["--body-size", "0"], 0, 0),
]


class CommandDecksTest(DropDialogCase):
    """The table's replays, each dropped alone; the command run once over all their copies."""

    def make_cut_replay(self, path, options, cut):
        """A replay made with `options`, its stream `cut` bytes short."""
        if not cut:
            return self.make_replay(path, *options)
        whole = self.make_replay(path + ".whole", *options)
        stream_bytes = os.path.getsize(whole) - HEADER_SIZE
        os.remove(whole)
        return self.make_replay(path, *options, "--truncate", str(stream_bytes - cut))

    def test_same_deck_files(self):
        dropped = os.path.join(self.work, "program")
        given = os.path.join(self.work, "command")
        os.mkdir(dropped)
        os.mkdir(given)
        replays = []
        for number, (_, options, cut, _) in enumerate(REPLAYS):
            replay = self.make_cut_replay(os.path.join(dropped, "%02d.rep" % number), options, cut)
            copy = os.path.join(given, os.path.basename(replay))
            shutil.copyfile(replay, copy)
            replays.append((replay, copy))

        ran = subprocess.run(
            [CONFIG["pelmora"], "--json", "-q", *(copy for _, copy in replays)],
            capture_output=True,
            timeout=60,
        )
        self.assertIn(ran.returncode, (0, 1), ran.stderr.decode(errors="replace"))
        outcomes = [json.loads(line)["outcome"] for line in ran.stdout.splitlines()]
        self.assertEqual(len(outcomes), len(replays), "one report a replay")

        for (what, _, _, count), (replay, copy), outcome in zip(REPLAYS, replays, outcomes):
            with self.subTest(what):
                boxes = self.drop_counting_boxes(replay)
                self.assertEqual(len(decks_of(copy)), count, "deck files of the command")
                self.assertEqual(decks_of(replay), decks_of(copy))
                self.assertEqual(
                    boxes,
                    int(outcome in UNPACK_FAILURES),
                    "error boxes for a replay the command finds " + outcome,
                )


if __name__ == "__main__":
    unittest.main(verbosity=2)
