"""pelmora through its real executable: a table of invocations against the exit status, the
lines on standard error, the summary's counts and the files on disk afterwards."""
import os
import re
import subprocess
import time

from pelmora_harness import (
    FIFO,
    PELMORA,
    Case,
    ScratchTestCase,
    decks_of,
    run_pelmora,
    version_text,
    main,
    table,
)


OLD = b"an old deck file\r\n"
LONG_FOLDER = "/".join(["f" * 60] * 5)  # 304 characters
LONG_NAME = "n" * 246 + ".rep"  # 250: its deck files' names take 255 bytes

CASES = [
    Case(
        "a file",
        {"x.rep": "two"},
        ["x.rep"],
        0,
        counts=(1, 2, 0, 0, 0),
        decks=decks_of("x.rep", "two"),
    ),
    Case(
        "a file of four decks",
        {"x": "four"},
        ["x"],
        0,
        counts=(1, 4, 0, 0, 0),
        decks=decks_of("x", "four"),
    ),
    Case(
        "a file of any name is tried",
        {"notes.txt": "two"},
        ["notes.txt"],
        0,
        counts=(1, 2, 0, 0, 0),
        decks=decks_of("notes.txt", "two"),
    ),
    Case(
        "a folder tree with deck files and other files in it",
        {
            "in/a.rep": "two",
            "in/sub/b.rep": "four",
            "in/sub/readme.txt": "not_replay",
            "in/sub/deeper/cut.rep": "cut",
            "in/old.rep1.ydk": OLD,
            "in/hidden.ydk": "two",
        },
        ["in"],
        0,
        counts=(2, 6, 0, 2, 0),
        decks=dict(decks_of("in/a.rep", "two"), **decks_of("in/sub/b.rep", "four")),
        kept={"in/old.rep1.ydk": OLD},
    ),
    Case(
        "paths on standard input, one a line",
        {"a.rep": "two", "b.rep": "four"},
        ["-"],
        0,
        stdin=b"a.rep\n\nb.rep",
        counts=(2, 6, 0, 0, 0),
        decks=dict(decks_of("a.rep", "two"), **decks_of("b.rep", "four")),
    ),
    Case(
        "paths on standard input, NUL-separated, one holding a new line",
        {"a\nb.rep": "two", "c.rep": "two"},
        ["-0", "-"],
        0,
        stdin=b"a\nb.rep\0c.rep\0",
        counts=(2, 4, 0, 0, 0),
        decks=dict(decks_of("a\nb.rep", "two"), **decks_of("c.rep", "two")),
    ),
    Case(
        "a folder named on standard input is walked",
        {"in/a.rep": "two"},
        ["-"],
        0,
        stdin=b"in\n",
        counts=(1, 2, 0, 0, 0),
        decks=decks_of("in/a.rep", "two"),
    ),
    Case(
        "an output folder keeps the sub-folders of a walked folder",
        {"in/a/x.rep": "two", "in/b/y.rep": "four", "z.rep": "two"},
        ["-o", "out/new", "in", "z.rep"],
        0,
        counts=(3, 8, 0, 0, 0),
        decks=dict(
            decks_of("out/new/a/x.rep", "two"),
            **decks_of("out/new/b/y.rep", "four"),
            **decks_of("out/new/z.rep", "two"),
        ),
    ),
    Case(
        "an existing deck file is replaced",
        {"x.rep": "two", "x.rep1.ydk": OLD},
        ["x.rep"],
        0,
        counts=(1, 2, 0, 0, 0),
        decks=decks_of("x.rep", "two"),
    ),
    Case(
        "--no-clobber keeps an existing deck file",
        {"x.rep": "two", "x.rep1.ydk": OLD},
        ["-n", "x.rep"],
        0,
        counts=(1, 1, 0, 0, 0),
        decks=decks_of("x.rep", "two", [2]),
        kept={"x.rep1.ydk": OLD},
    ),
    Case(
        "--no-clobber with every deck file there: kept, counted as skipped",
        {"x.rep": "two", "x.rep1.ydk": OLD, "x.rep2.ydk": OLD},
        ["--no-clobber", "x.rep"],
        0,
        counts=(0, 0, 0, 1, 0),
        kept={"x.rep1.ydk": OLD, "x.rep2.ydk": OLD},
    ),
    Case(
        "a damaged replay: the decks before the damage are written",
        {"d.rep": "damaged"},
        ["d.rep"],
        1,
        [
            re.compile(
                r"pelmora: d\.rep: damaged: the body could not be unpacked past byte "
                r"\d+ of \d+; 2 of 2 decks written$"
            )
        ],
        counts=(0, 2, 1, 0, 0),
        decks=decks_of("d.rep", "damaged"),
    ),
    Case(
        "a stream cut inside the second deck",
        {"d.rep": "damaged_one"},
        ["d.rep"],
        1,
        [
            re.compile(
                r"pelmora: d\.rep: damaged: the body could not be unpacked past byte "
                r"\d+ of \d+; 1 of 2 decks written$"
            )
        ],
        counts=(0, 1, 1, 0, 0),
        decks=decks_of("d.rep", "damaged_one", [1]),
    ),
    Case(
        "a body shorter than its records",
        {"s.rep": "short"},
        ["s.rep"],
        1,
        ["pelmora: s.rep: the body ends before its decks; 1 of 2 decks written"],
        counts=(0, 1, 1, 0, 0),
        decks=decks_of("s.rep", "short", [1]),
    ),
    Case(
        "a file cut inside its header, given by name",
        {"c.rep": "cut"},
        ["c.rep"],
        1,
        ["pelmora: c.rep: not a replay"],
        counts=(0, 0, 0, 0, 1),
    ),
    Case(
        "a file that is not a replay, given by name",
        {"n.txt": "not_replay"},
        ["n.txt"],
        1,
        ["pelmora: n.txt: not a replay"],
        counts=(0, 0, 0, 0, 1),
    ),
    Case(
        "a missing file",
        {},
        ["nope.rep"],
        1,
        ["pelmora: nope.rep: cannot be read: No such file or directory"],
        counts=(0, 0, 0, 0, 1),
    ),
    Case(
        "a FIFO is not read",
        {},
        ["pipe"],
        1,
        ["pelmora: pipe: cannot be read: not a regular file"],
        counts=(0, 0, 0, 0, 1),
        special={"pipe": FIFO},
    ),
    Case(
        "a FIFO in the way of a deck file is left as it is",
        {"x.rep": "two"},
        ["x.rep"],
        1,
        ["pelmora: x.rep1.ydk: cannot be written: not a regular file"],
        counts=(0, 1, 0, 0, 1),
        decks=decks_of("x.rep", "two", [2]),
        special={"x.rep1.ydk": FIFO},
    ),
    Case(
        "a bad replay does not stop the run, and problems come in the given order",
        {"n.txt": "not_replay", "x.rep": "two", "d.rep": "damaged"},
        ["nope", "n.txt", "x.rep", "d.rep"],
        1,
        [
            "pelmora: nope: cannot be read: No such file or directory",
            "pelmora: n.txt: not a replay",
            re.compile(r"pelmora: d\.rep: damaged: .*; 2 of 2 decks written$"),
        ],
        counts=(1, 4, 1, 0, 2),
        decks=dict(decks_of("x.rep", "two"), **decks_of("d.rep", "damaged")),
    ),
    Case(
        "replays given by name keep their folders under an output folder",
        {"a/x.rep": "two", "b/x.rep": "four"},
        ["-o", "out", "a/x.rep", "./b//x.rep"],
        0,
        counts=(2, 6, 0, 0, 0),
        decks=dict(decks_of("out/a/x.rep", "two"), **decks_of("out/b/x.rep", "four")),
    ),
    Case(
        "a path that goes up is refused under an output folder",
        {"a/x.rep": "two", "b/y.rep": "two"},
        ["-o", "a/out", "a/../b/y.rep", "a/x.rep"],
        1,
        [
            "pelmora: a/../b/y.rep: cannot be written under the output folder: its path goes up "
            "a folder ('..')"
        ],
        counts=(1, 2, 0, 0, 1),
        decks=decks_of("a/out/a/x.rep", "two"),
    ),
    Case(
        "one replay given twice, by two spellings, is a name clash under an output folder",
        {"a/x.rep": "two"},
        ["-o", "out", "a/x.rep", "./a/x.rep"],
        1,
        ["pelmora: ./a/x.rep: name clash: out/a/x.rep1.ydk is also the deck file of a/x.rep"],
        counts=(1, 2, 0, 0, 1),
        decks=decks_of("out/a/x.rep", "two"),
    ),
    Case(
        "a name clash between two walked folders",
        {"a/x.rep": "four", "b/x.rep": "two"},
        ["-o", "out", "a", "b"],
        1,
        ["pelmora: b/x.rep: name clash: out/x.rep1.ydk is also the deck file of a/x.rep"],
        counts=(1, 4, 0, 0, 1),
        decks=decks_of("out/x.rep", "four"),
    ),
    Case(
        "no clash with an earlier file that had no decks",
        {"a/x.rep": "not_replay", "b/x.rep": "two"},
        ["-o", "out", "a", "b"],
        0,
        counts=(1, 2, 0, 1, 0),
        decks=decks_of("out/x.rep", "two"),
    ),
    Case(
        "an output folder that is a file is said once, before the run",
        {"x.rep": "two", "y.rep": "four", "afile": OLD},
        ["-o", "afile", "x.rep", "y.rep"],
        1,
        errors=["pelmora: afile: cannot be the output folder: Not a directory"],
        kept={"afile": OLD},
    ),
    Case(
        "--dry-run writes nothing, not even the output folder",
        {"x.rep": "two"},
        ["--dry-run", "-o", "out", "x.rep"],
        0,
        counts=(1, 0, 0, 0, 0),
    ),
    Case(
        "a path of more than 253 characters",
        {LONG_FOLDER + "/" + LONG_NAME: "two"},
        [LONG_FOLDER + "/" + LONG_NAME],
        0,
        counts=(1, 2, 0, 0, 0),
        decks=decks_of(LONG_FOLDER + "/" + LONG_NAME, "two"),
    ),
    Case(
        "-q leaves out the summary",
        {"x.rep": "two"},
        ["-q", "x.rep"],
        0,
        decks=decks_of("x.rep", "two"),
    ),
]


class InvocationTest(ScratchTestCase):
    @table(CASES)
    def test_invocations(self):
        self.check_cases(CASES)


class UsageTest(ScratchTestCase):
    """How the command answers what the parser found; the parser's own cases are in
    tests/test_cli_options.cpp."""

    SHORT_USAGE = "usage: pelmora [OPTION]... PATH...\nTry 'pelmora --help' for more information.\n"
    USAGE_ERRORS = [
        ([], "pelmora: no PATH given"),
        (["--bogus", "x"], "pelmora: unknown option '--bogus'"),
    ]

    def test_usage_errors(self):
        for arguments, first_line in self.USAGE_ERRORS:
            with self.subTest(arguments=arguments):
                run = run_pelmora(arguments, self.scratch)
                self.assertEqual(run.status, 2)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.stderr, first_line + "\n" + self.SHORT_USAGE)
                self.assertEqual(os.listdir(self.scratch), [])

    def test_help_lists_every_option(self):
        run = run_pelmora(["--help"], self.scratch)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stderr, "")
        text = run.stdout.decode()
        self.assertTrue(text.startswith("usage: pelmora [OPTION]... PATH...\n"))
        for option in (
            "--output-dir",
            "--no-clobber",
            "--jobs",
            "--null",
            "--json",
            "--dry-run",
            "--quiet",
            "--help",
            "--version",
        ):
            self.assertIn(option, text)
        self.assertEqual(os.listdir(self.scratch), [])

    def test_version_is_the_version_block(self):
        run = run_pelmora(["--version"], self.scratch)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout.decode(), "pelmora %s\n" % version_text())


class UnreadableStandardInputTest(ScratchTestCase):
    # (how standard input is given, the line it gives)
    CASES = [
        ("closed", "<&-", "pelmora: -: cannot be read: Bad file descriptor"),
        ("a folder", "<.", "pelmora: -: cannot be read: Is a directory"),
    ]

    def test_is_reported(self):
        self.place({"x.rep": "two"})
        for name, redirection, line in self.CASES:
            with self.subTest(name):
                shell = ["/bin/sh", "-c", 'exec "$0" "$@" ' + redirection]
                run = run_pelmora(["x.rep", "-"], self.scratch, prefix=shell)
                self.assertEqual(run.status, 1, run.stderr)
                self.assertEqual(run.lines, [line])
                self.assertEqual(run.counts(), (1, 2, 0, 0, 1))
                self.assertDecks(decks_of("x.rep", "two"))


class ClosedStandardOutputTest(ScratchTestCase):
    def test_keeps_the_report_out_of_the_deck_files(self):
        """A closed standard output's number is not handed to a deck file being written."""
        self.place({name: "four" for name in ("a.rep", "b.rep", "c.rep", "d.rep")})
        shell = ["/bin/sh", "-c", 'exec "$0" "$@" >&-']
        run = run_pelmora(
            ["--json", "-j", "4", "a.rep", "b.rep", "c.rep", "d.rep"], self.scratch, prefix=shell
        )
        self.assertEqual(run.status, 1, run.stderr)
        self.assertIn("pelmora: standard output: cannot be written: Bad file descriptor", run.lines)
        for name in ("a.rep", "b.rep", "c.rep", "d.rep"):
            self.assertDecks(decks_of(name, "four"))


class DefaultJobsTest(ScratchTestCase):
    def thread_count(self, arguments, cpus):
        """The threads of a run waiting on standard input, within the processors `cpus`."""
        self.place({"x.rep": "two"})
        deck = os.path.join(self.scratch, "x.rep2.ydk")
        if os.path.exists(deck):
            os.remove(deck)
        process = subprocess.Popen(
            [PELMORA, "-q"] + arguments + ["-"],
            cwd=self.scratch,
            stdin=subprocess.PIPE,
            preexec_fn=lambda: os.sched_setaffinity(0, cpus),
        )
        try:
            # A deck file written means the workers are started, however slowly the process
            # came up (a sanitized build on a busy machine takes a while).
            process.stdin.write(b"x.rep\n")
            process.stdin.flush()
            while not os.path.exists(deck):
                self.assertIsNone(process.poll())
                time.sleep(0.05)
            counts = []
            # Settled once two readings a tenth of a second apart agree.
            while len(counts) < 2 or counts[-1] != counts[-2]:
                time.sleep(0.1)
                counts.append(len(os.listdir("/proc/%d/task" % process.pid)))
            return counts[-1]
        finally:
            process.stdin.close()
            process.wait(timeout=60)

    def test_one_worker_a_usable_processor(self):
        usable = sorted(os.sched_getaffinity(0))
        if len(usable) < 2:
            self.skipTest("one processor")
        one = self.thread_count(["-j", "1"], usable[:2])
        self.assertEqual(self.thread_count([], usable[:2]), one + 1)
        self.assertEqual(self.thread_count(["-j", "5"], usable[:1]), one + 4)


if __name__ == "__main__":
    main()
