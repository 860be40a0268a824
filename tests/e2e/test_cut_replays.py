#!/usr/bin/python3
"""Replays cut short, as an interrupted copy or download leaves them, on the real program: every
deck file written is byte for byte the deck of that number in the whole replay, and a cut that
leaves the body short shows the error box once.

    E2E_CONFIG=build/native/tests/e2e/e2e_config.json test_cut_replays.py [CLASS[.TEST]]
"""
import os
import unittest

from test_drop_dialog import DropDialogCase, decks_of

HEADER_SIZE = 32
BOTH_DECKS = ["1.ydk", "2.ydk"]
FIRST_DECK = ["1.ydk"]

# Two decks with nothing after their records, so that the last bytes of the stream carry the
# end of deck 2. Cuts of 100 bytes end the stream inside the second record.
CUTS = [
    # (encoder, stream bytes cut from the end, deck files written, error box shown)
    # Without an end marker, every byte of the stream is needed.
    ("sdk", 1, FIRST_DECK, True),
    ("sdk", 2, FIRST_DECK, True),
    ("sdk", 5, FIRST_DECK, True),
    ("sdk", 9, FIRST_DECK, True),
    ("sdk", 100, FIRST_DECK, True),
    # The end marker's bytes are not needed once the body is full: those cuts change nothing.
    ("liblzma", 1, BOTH_DECKS, False),
    ("liblzma", 2, BOTH_DECKS, False),
    ("liblzma", 5, BOTH_DECKS, False),
    ("liblzma", 9, FIRST_DECK, True),
    ("liblzma", 100, FIRST_DECK, True),
]

# Files holding only the first bytes of a real replay: its header and a few stream bytes.
FILE_LENGTHS = [33, 40]


class CutReplaysTest(DropDialogCase):
    """Each cut replay dropped on its own, and the program still converting afterwards."""

    def whole_replay(self, encoder):
        """A whole replay, the size of its stream, and the deck files it gives."""
        whole = self.make_replay("whole_%s.rep" % encoder, "--encoder", encoder)
        return whole, os.path.getsize(whole) - HEADER_SIZE, self.native_decks(whole)

    def test_cut_streams(self):
        wholes = {encoder: self.whole_replay(encoder) for encoder in ("sdk", "liblzma")}
        for encoder, cut, written, box in CUTS:
            with self.subTest(encoder=encoder, cut=cut):
                _, stream_bytes, original = wholes[encoder]
                replay = self.make_replay(
                    "%s_cut_%d.rep" % (encoder, cut),
                    "--encoder",
                    encoder,
                    "--truncate",
                    str(stream_bytes - cut),
                )
                expected = {suffix: original[suffix] for suffix in written}
                self.assertEqual(self.native_decks(replay), expected, "the native core")
                boxes = self.drop_counting_boxes(replay)
                self.assertEqual(decks_of(replay), expected)
                self.assertEqual(boxes, int(box), "error boxes")

    def test_first_bytes_only(self):
        directory = os.path.join(self.work, "first")
        os.mkdir(directory)
        for encoder in ("sdk", "liblzma"):
            for length in FILE_LENGTHS:
                with self.subTest(encoder=encoder, length=length):
                    name = os.path.join(directory, "%s_%d.rep" % (encoder, length))
                    replay = self.make_replay(
                        name, "--encoder", encoder, "--truncate", str(length - HEADER_SIZE)
                    )
                    self.assertEqual(os.path.getsize(replay), length)
                    listing = sorted(os.listdir(directory))
                    self.assertEqual(self.drop_counting_boxes(replay), 1, "error boxes")
                    self.assertEqual(sorted(os.listdir(directory)), listing, "nothing written")


if __name__ == "__main__":
    unittest.main(verbosity=2)
