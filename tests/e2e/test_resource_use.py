#!/usr/bin/python3
"""Resource use of the real program under Wine: after a drop of 500 replays, good and bad, it
holds no more handles and no more memory than after a first drop of 5, and a second drop of
the same 500 adds no handle and next to no memory.

The figures are read by win32_process_usage.exe, written to artifacts/resource_use.json and
printed. Handles are the entries of the system's handle list that the process owns (Wine's
GetProcessHandleCount gives 0); memory is the pagefile use (Wine leaves PrivateUsage 0) and
the working set.

    E2E_CONFIG=build/native/tests/e2e/e2e_config.json test_resource_use.py [CLASS[.TEST]]
"""
import concurrent.futures
import json
import os
import sys
import time
import unittest

from test_drop_dialog import CONFIG, CORRUPT_TURNS_BYTES, DropDialogCase, decks_of
from wine_session import poll

MANY_REPLAYS = 500
# Turns data after the records, so that every conversion takes and frees buffers of some size.
TURNS_BYTES = CORRUPT_TURNS_BYTES
# (kind, make_replay options beyond the seed, whether the box is shown)
KINDS = {
    "good": (["--turns", str(TURNS_BYTES)], False),
    # Unpacking fails after the deck records: the box, then the decks all the same.
    "cut stream": (["--turns", str(TURNS_BYTES), "--truncate", str(TURNS_BYTES // 4)], True),
    # The body ends inside the first record: nothing written, nothing shown.
    "body size short of the records": (["--turns", str(TURNS_BYTES), "--body-size", "100"], False),
}
# The first drop meets every kind once, so that what a first box or a first failure loads
# into the process is there before the figures are first read.
FIRST_DROP = ["good", "cut stream", "body size short of the records", "good", "good"]
CUT_EVERY = 100
SHORT_EVERY = 50
# Wine itself keeps what a drop of 500 long paths made it take (the URI list, the paths in
# its own forms, the drop's data): a drop of 500 folders, which the program only fails to
# open, raises its memory by about 320 KiB here, and a first drop of 500 replays by 340 to
# 440 KiB, from run to run. Leaking one load buffer per replay would add 850 KiB more.
DROP_OF_MANY_TOLERANCE_BYTES = 768 * 1024
# The same 500 again: at most a few pages, as the heaps' free lists settle (one page in some
# runs, none in most, and none in six drops more). A leak of 33 bytes a replay would show.
SAME_DROP_TOLERANCE_BYTES = 16 * 1024
MEMORY_COUNTERS = ("pagefile_usage", "working_set")
MANY_TIMEOUT = 120.0


def kind_in_many(index):
    """The kind of replay `index` of the large drop; the first-listed one, converted last, is
    good, so that its decks mark the end of the walk."""
    if index % CUT_EVERY == CUT_EVERY // 2:
        return "cut stream"
    if index % SHORT_EVERY == SHORT_EVERY // 4:
        return "body size short of the records"
    return "good"


class ResourceUseTest(DropDialogCase):
    """A drop of 5, then one of 500 and the same 500 again: all converted, and no growth in
    handles or memory."""

    def make_replays(self, directory, kinds, first_seed):
        """Replays of the given kinds in `directory`, each with the deck files the native core
        writes for it, made in parallel: {path: expected decks}."""
        os.makedirs(os.path.join(self.work, directory))

        def make(numbered):
            number, kind = numbered
            options, _ = KINDS[kind]
            path = self.make_replay(
                os.path.join(directory, "r%03d.rep" % number),
                "--seed",
                str(first_seed + number),
                *options,
            )
            return path, self.native_decks(path)

        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            return dict(pool.map(make, enumerate(kinds)))

    def drop_all(self, expected, timeout):
        """Drops the replays at once and dismisses each box, until the walk has reached the
        first-listed one and the drop is handled; gives the number of boxes shown."""
        paths = list(expected)
        self.drop(*paths)
        boxes = []

        def walk_done():
            for box in self.program.error_boxes():
                self.program.dismiss_error_box(box)
                boxes.append(box)
            return decks_of(paths[0]) == expected[paths[0]]

        poll(walk_done, timeout, "the walk to reach " + paths[0])
        self.wait_drop_handled()
        self.assertEqual(self.program.error_boxes(), [])
        for path, decks in expected.items():
            self.assertEqual(decks_of(path), decks, path)
        return len(boxes)

    def test_many_hold_no_more_than_few(self):
        few = self.make_replays("few", FIRST_DROP, 1000)
        many_kinds = [kind_in_many(index) for index in range(MANY_REPLAYS)]
        many = self.make_replays("many", many_kinds, 2000)
        self.assertEqual(
            sum(bool(decks) for decks in many.values()),
            many_kinds.count("good") + many_kinds.count("cut stream"),
        )

        seconds = {}
        usage = {}
        for label, replays, kinds in (
            ("drop_5", few, FIRST_DROP),
            ("drop_500", many, many_kinds),
            ("same_500_again", many, many_kinds),
        ):
            remove_decks(replays)
            started = time.monotonic()
            boxes = sum(KINDS[kind][1] for kind in kinds)
            self.assertEqual(self.drop_all(replays, MANY_TIMEOUT), boxes, label)
            seconds[label] = round(time.monotonic() - started, 2)
            usage[label] = self.session.process_usage(self.program.dialog)
        self.report(
            {
                "after": usage,
                "seconds": seconds,
                "kinds_in_500": {kind: many_kinds.count(kind) for kind in KINDS},
            }
        )

        few_usage, many_usage, again_usage = (usage[label] for label in seconds)
        self.assertEqual(
            {figures["process_id"] for figures in usage.values()}, {few_usage["process_id"]}
        )
        self.assertGreater(few_usage["listed_handles"], 0)
        self.assertLessEqual(many_usage["listed_handles"], few_usage["listed_handles"])
        self.assertLessEqual(again_usage["listed_handles"], many_usage["listed_handles"])
        for counter in MEMORY_COUNTERS:
            self.assertGreater(few_usage[counter], 0, counter)
            self.assertLessEqual(
                many_usage[counter], few_usage[counter] + DROP_OF_MANY_TOLERANCE_BYTES, counter
            )
            self.assertLessEqual(
                again_usage[counter], many_usage[counter] + SAME_DROP_TOLERANCE_BYTES, counter
            )

    def report(self, figures):
        os.makedirs(CONFIG["artifacts_dir"], exist_ok=True)
        with open(os.path.join(CONFIG["artifacts_dir"], "resource_use.json"), "w") as stream:
            json.dump(figures, stream, indent=1)
        sys.stderr.write(json.dumps(figures, indent=1) + "\n")


def remove_decks(replays):
    for replay in replays:
        for suffix in decks_of(replay):
            os.remove(replay + suffix)


if __name__ == "__main__":
    unittest.main(verbosity=2)
