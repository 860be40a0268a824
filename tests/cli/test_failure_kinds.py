"""Each failure reported as what it is: a decoder that gets no memory makes a replay too large,
never skipped or not a replay, and a body over the limit is too large by its header alone,
whatever its stream holds; a stream that runs out inside the probe stays damaged."""
import os
import re
import resource
import subprocess
import time
import unittest

from pelmora_harness import PELMORA, ScratchTestCase, decks_of, files_below, run_pelmora, main

SANITIZED = bool(os.environ.get("PELMORA_SANITIZED"))
MIB = 1 << 20


def set_address_space(size):
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (size, size))


def idle_address_space():
    """The address space of `pelmora -j 1` waiting for its first path, under a limit, as the
    process then keeps one allocator arena."""
    process = subprocess.Popen(
        [PELMORA, "-j", "1", "--dry-run", "-"],
        stdin=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        preexec_fn=set_address_space(1 << 30),
    )
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open("/proc/%d/status" % process.pid) as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
            if int(fields["Threads"]) >= 4:
                return int(fields["VmSize"].split()[0]) * 1024
            time.sleep(0.01)
        raise AssertionError("pelmora did not start its worker")
    finally:
        process.stdin.close()
        process.wait(timeout=30)


class FailureKindTest(ScratchTestCase):
    def check(self, files, arguments, status, lines, decks, preexec_fn=None):
        self.place(files)
        run = run_pelmora(arguments, self.scratch, preexec_fn=preexec_fn)
        self.assertEqual(run.status, status, run.stderr)
        self.assertEqual(len(run.lines), len(lines), run.stderr)
        for line, expected in zip(run.lines, lines):
            if isinstance(expected, str):
                self.assertEqual(line, expected)
            else:
                self.assertRegex(line, expected)
        self.assertEqual(
            files_below(self.scratch), set(map(os.fsencode, list(files) + list(decks)))
        )
        self.assertDecks(decks)
        return run

    @unittest.skipIf(SANITIZED, "a sanitizer reserves more address space than the limit leaves")
    def test_the_decoder_out_of_memory(self):
        # (name, arguments, files): by name, and met in a folder walk before and after a good
        # replay, with a budget that admits the replay so that the decoder itself runs out.
        wide = {"in/wide.rep": "wide_context"}
        cases = [
            ("by name", ["in/wide.rep"], wide),
            ("in a folder", ["in"], wide),
            ("in a folder after a good replay", ["in"], dict(wide, **{"in/a.rep": "two"})),
            ("in a folder before a good replay", ["in"], dict(wide, **{"in/z.rep": "two"})),
        ]
        # Room for the process and a replay, not for the decoder's table of 6.3 MB.
        limit = set_address_space(idle_address_space() + 4 * MIB)
        for name, arguments, files in cases:
            with self.subTest(name):
                self.setUp()
                try:
                    arguments = ["-j", "1", "--memory", "64M"] + arguments
                    decks = {}
                    for good in {"in/a.rep", "in/z.rep"} & set(files):
                        decks.update(decks_of(good, "two"))
                    run = self.check(
                        files,
                        arguments,
                        1,
                        [
                            re.compile(
                                r"^pelmora: in/wide\.rep: too large: memory ran out unpacking a body of "
                                r"\d+ bytes$"
                            )
                        ],
                        decks,
                        limit,
                    )
                    self.assertEqual(run.counts()[3:], (0, 1), "failed, never skipped")
                finally:
                    self.tearDown()

    def test_the_body_limit_by_the_header(self):
        over = (
            "pelmora: %s: too large: a body of %d bytes is over the limit of 1000 bytes "
            "(--max-body-size)"
        )
        declared = int.from_bytes(self.replays.bytes["big"][16:20], "little")
        cases = [
            # (name, fixture, lines, decks)
            ("an honest header", "big", [over % ("r.rep", declared)], {}),
            ("a lying header and an end marker", "lying", [over % ("r.rep", 0xFFFFFFFF)], {}),
        ]
        for name, fixture, lines, decks in cases:
            with self.subTest(name):
                self.setUp()
                try:
                    self.check(
                        {"r.rep": fixture}, ["--max-body-size", "1000", "r.rep"], 1, lines, decks
                    )
                finally:
                    self.tearDown()

    def test_a_stream_that_runs_out_inside_the_probe(self):
        self.place({"r.rep": "damaged"})
        run = run_pelmora(["--max-body-size", "1000", "r.rep"], self.scratch)
        self.assertEqual(run.status, 1, run.stderr)
        self.assertEqual(len(run.lines), 1)
        self.assertRegex(
            run.lines[0],
            r"^pelmora: r\.rep: damaged: the body could not be unpacked "
            r"past byte \d+ of \d+; 2 of 2 decks written$",
        )
        self.assertDecks(decks_of("r.rep", "damaged"))


if __name__ == "__main__":
    main()
