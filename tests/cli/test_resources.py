"""Hostile input against the machine's resources: bodies over --max-body-size, body bombs under
a memory budget (the budget given, or the default read from a faked /proc and /sys), an address
space too small for every worker, and a million paths of files that are not there. One table;
each case is run through the real command, its peak memory read from the kernel by GNU time
(not by this test, whose child would count this test's own pages at the fork), except in the
sanitizer builds."""
import json
import os
import re
import resource
import shutil
import subprocess
import tempfile
import unittest

from pelmora_harness import (
    PELMORA,
    SUMMARY,
    ScratchTestCase,
    files_below,
    make_zero_deck_replay,
    main,
    rows_to_run,
    table,
)

SANITIZED = bool(os.environ.get("PELMORA_SANITIZED"))
MIB = 1 << 20
# A bomb's body: 32 MiB of zero codes behind the first record (4 MiB in the sanitizer builds,
# whose encoder is slow). Its deck text takes 3 bytes a code, its worst case (4 bytes of body
# and 12 of text a code) a little over 4 times the body, and about 8 times keeping the codes
# for --json. The budgets are in bodies.
BOMB_MIB = 4 if SANITIZED else 32
BOMB_CODES = (BOMB_MIB * MIB - 200) // 4
BOMB_DECK_SIZE = 46 + 3 * BOMB_CODES
# Within the test's own time limit, which tests/cli/CMakeLists.txt raises to 600 s.
MILLION_PATHS_GUARD = 560


def bodies(count):
    """A budget of `count` bomb bodies, as --memory takes it."""
    return "%dM" % round(count * BOMB_MIB)


def address_space(size, stack=None):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
        if stack:
            resource.setrlimit(resource.RLIMIT_STACK, (stack, stack))

    return limit


class Case:
    def __init__(
        self,
        name,
        files,
        arguments,
        status,
        lines,
        counts,
        written=None,
        limit=None,
        root=None,
        peak=None,
        stdin=b"",
        only_peak=False,
    ):
        self.name = name
        self.files = files  # {path: fixture name, or "bomb"}
        self.arguments = arguments
        self.status = status
        self.lines = lines  # before the summary: text or re.Pattern, or their number
        self.counts = counts  # converted, written, damaged, skipped, failed
        self.written = (
            written or {}
        )  # the deck files that must exist, and no other: {path: fixture}
        self.limit = limit  # a preexec_fn setting resource limits
        self.root = root  # {path: text} of a faked system root, PELMORA_SYSTEM_ROOT
        self.peak = peak  # the most peak memory the run may take, in bytes
        self.stdin = stdin
        self.only_peak = only_peak  # the peak is the point: not run in the sanitizer builds


def decks(base, fixture):
    """The two deck files `base`N.ydk that a replay of two decks gives."""
    return {base + "1.ydk": fixture, base + "2.ydk": fixture}


def too_large_over_budget(path, budget):
    return re.compile(
        r"pelmora: %s: too large: it may need \d+ bytes of memory, over the "
        r"budget of %s \(--memory\)$" % (re.escape(path), re.escape(budget))
    )


def as_nobody_with_threads(count, user):
    """Runs as a user of its own, `user`, no other test's (root is not held to RLIMIT_NPROC),
    with room for `count` processes and threads of that user: the command and count - 1
    threads of its own."""

    def limit():
        os.setgid(user)
        os.setuid(user)
        resource.setrlimit(resource.RLIMIT_NPROC, (count, count))

    return limit


def meminfo(available_kib):
    return "MemTotal:       99999999 kB\nMemAvailable:   %d kB\nCached:  1 kB\n" % available_kib


BOMBS = {"b%d.rep" % i: "bomb" for i in range(8)}
MISSING = 1000000
# One worker: the default budget is half of what is left once its stack, the other three
# threads' and the process's own 16 MiB are set aside (1 MiB a stack).
WITHIN_4G = ["-j", "1", "--max-body-size", "4G", "h.rep"]
BOMB_DECKS = {deck: "bomb" for name in BOMBS for deck in decks(name, "bomb")}
# The bombs' deck texts are over the default cap; these rows are about the budget.
NO_DECK_LIMIT = ["--max-deck-size", "1G"]

CASES = [
    Case(
        "a body declared over the default limit",
        {"huge.rep": "huge", "x.rep": "two"},
        ["huge.rep", "x.rep"],
        1,
        [
            "pelmora: huge.rep: too large: a body of 4294967295 bytes is over the limit of "
            "256 MiB (--max-body-size)"
        ],
        (1, 2, 0, 0, 1),
        decks("x.rep", "two"),
    ),
    Case(
        "a body over a limit in K, and one under it",
        {"big.rep": "big", "x.rep": "two"},
        ["--max-body-size", "1K", "big.rep", "x.rep"],
        1,
        [
            re.compile(
                r"pelmora: big\.rep: too large: a body of \d+ bytes is over the limit of "
                r"1 KiB \(--max-body-size\)$"
            )
        ],
        (1, 2, 0, 0, 1),
        decks("x.rep", "two"),
    ),
    # Random bytes declare a random body, nearly always over the limit: the probe tells them.
    Case(
        "random bytes given by name are not a replay",
        {"noise": "noise"},
        ["noise"],
        1,
        ["pelmora: noise: not a replay"],
        (0, 0, 0, 0, 1),
    ),
    Case(
        "random bytes in a folder are skipped",
        {"in/noise": "noise"},
        ["in"],
        0,
        [],
        (0, 0, 0, 1, 0),
    ),
    Case(
        "eight bombs at once under a budget that holds one",
        BOMBS,
        ["-j", "8", "--memory", bodies(4.4)] + NO_DECK_LIMIT + sorted(BOMBS),
        0,
        [],
        (8, 16, 0, 0, 0),
        BOMB_DECKS,
        peak=(4.4 * BOMB_MIB + 64) * MIB,
        only_peak=True,
    ),
    # Each keeps its codes and the deck texts it may not write until the report decides: the
    # replay the report waits for must not wait for them, nor for the replays its worker did.
    Case(
        "bombs with one deck file name, with --json, under a budget that holds one",
        {"a/b.rep": "bomb", "c/b.rep": "bomb", "d/b.rep": "bomb"},
        ["--json", "-j", "3", "--memory", bodies(9.4), "-o", "out"]
        + NO_DECK_LIMIT
        + ["a", "c", "d"],
        1,
        [
            "pelmora: c/b.rep: name clash: out/b.rep1.ydk is also the deck file of a/b.rep",
            "pelmora: d/b.rep: name clash: out/b.rep1.ydk is also the deck file of a/b.rep",
        ],
        (1, 2, 0, 0, 2),
        decks("out/b.rep", "bomb"),
        peak=(9.4 * BOMB_MIB + 64) * MIB,
    ),
    Case(
        "a bomb over the whole budget",
        {"b.rep": "bomb", "x.rep": "two"},
        ["--memory", bodies(2)] + NO_DECK_LIMIT + ["b.rep", "x.rep"],
        1,
        [too_large_over_budget("b.rep", "%d MiB" % (2 * BOMB_MIB))],
        (1, 2, 0, 0, 1),
        decks("x.rep", "two"),
        peak=2 * BOMB_MIB * MIB,
    ),
    # A body of 4 GiB within the limit has a worst case of 16 GiB, over any budget here.
    Case(
        "the default budget: half of MemAvailable, less the process's room",
        {"h.rep": "huge"},
        WITHIN_4G,
        1,
        [too_large_over_budget("h.rep", "40 MiB")],
        (0, 0, 0, 0, 1),
        root={"proc/meminfo": meminfo(100 * 1024), "proc/self/cgroup": "0::/\n"},
    ),
    Case(
        "the default budget: a cgroup v1 group and the group above it",
        {"h.rep": "huge"},
        WITHIN_4G,
        1,
        [too_large_over_budget("h.rep", "30 MiB")],
        (0, 0, 0, 0, 1),
        root={
            "proc/meminfo": meminfo(10 << 20),
            "proc/self/cgroup": "5:cpu,cpuacct:/a/b\n4:memory:/a/b\n0::/\n",
            "sys/fs/cgroup/memory/a/b/memory.limit_in_bytes": "9223372036854771712\n",
            "sys/fs/cgroup/memory/a/b/memory.usage_in_bytes": "1000\n",
            "sys/fs/cgroup/memory/a/memory.limit_in_bytes": "%d\n" % (100 * MIB),
            "sys/fs/cgroup/memory/a/memory.usage_in_bytes": "%d\n" % (20 * MIB),
        },
    ),
    Case(
        "the default budget: cgroup v2 memory.max less memory.current, up the hierarchy",
        {"h.rep": "huge"},
        WITHIN_4G,
        1,
        [too_large_over_budget("h.rep", "20 MiB")],
        (0, 0, 0, 0, 1),
        root={
            "proc/meminfo": meminfo(10 << 20),
            "proc/self/cgroup": "0::/a/b\n",
            "sys/fs/cgroup/a/b/memory.max": "max\n",
            "sys/fs/cgroup/a/b/memory.current": "%d\n" % (5 * MIB),
            "sys/fs/cgroup/a/memory.max": "%d\n" % (70 * MIB),
            "sys/fs/cgroup/a/memory.current": "%d\n" % (10 * MIB),
        },
    ),
    Case(
        "the default budget: half of RLIMIT_AS",
        {"h.rep": "huge"},
        WITHIN_4G,
        1,
        [too_large_over_budget("h.rep", "1014 MiB")],
        (0, 0, 0, 0, 1),
        limit=address_space(2 << 30),
    ),
    # A quarter of 256 MiB holds the stacks of 64 threads: 61 workers and the other three.
    Case(
        "a small address space holds fewer workers than asked for",
        {"r%02d.rep" % i: "two" for i in range(40)},
        ["-j", "200"] + ["r%02d.rep" % i for i in range(40)],
        0,
        [
            "pelmora: 61 workers rather than 200: the memory this process may use holds no more "
            "of their stacks"
        ],
        (40, 80, 0, 0, 0),
        {deck: "two" for i in range(40) for deck in decks("r%02d.rep" % i, "two")},
        limit=address_space(256 * MIB),
    ),
    Case(
        "a million paths of missing files on standard input",
        {},
        ["-j", "16", "-"],
        1,
        MISSING,
        (0, 0, 0, 0, MISSING),
        stdin=b"".join(b"missing-%07d.rep\n" % i for i in range(MISSING)),
        peak=32 * MIB,
        only_peak=True,
    ),
    Case(
        "a process limit that holds no thread",
        {"x.rep": "two"},
        ["x.rep"],
        1,
        ["pelmora: no worker could be started: Resource temporarily unavailable"],
        None,
        limit=as_nobody_with_threads(1, 64002),
    ),
]


class ResourceTest(ScratchTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        make_zero_deck_replay(os.path.join(cls.replays.folder, "bomb.rep"), BOMB_CODES)
        with open(os.path.join(cls.replays.folder, "bomb.rep"), "rb") as stream:
            cls.replays.bytes["bomb"] = stream.read()
        cls.replays.bytes["noise"] = os.urandom(4096)

    def run_measured(self, case):
        """Runs `case`; gives the run's status, its standard error and its peak resident bytes."""
        env = dict(os.environ, LC_ALL="C.UTF-8")
        if case.root is not None:
            root = tempfile.mkdtemp(prefix="pelmora-root-")
            self.addCleanup(shutil.rmtree, root)
            for relative, text in case.root.items():
                os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
                with open(os.path.join(root, relative), "w") as stream:
                    stream.write(text)
            env["PELMORA_SYSTEM_ROOT"] = root
        # Files rather than pipes, so that neither end waits for the other.
        with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as stderr, tempfile.NamedTemporaryFile(
            "r"
        ) as peak:
            stdin.write(case.stdin)
            stdin.seek(0)
            # Measured only where a peak is held to a bound: GNU time in between would take a
            # place of a process limit's own.
            timer = ["/usr/bin/time", "-f", "%M", "-o", peak.name] if case.peak else []
            status = subprocess.run(
                timer + [PELMORA] + case.arguments,
                cwd=self.scratch,
                env=env,
                stdin=stdin,
                stdout=subprocess.DEVNULL,
                stderr=stderr,
                preexec_fn=case.limit,
                # A hang guard only: a million paths take 20 s on 15 cores, and 290 s on two
                # cores loaded with every other test.
                timeout=MILLION_PATHS_GUARD,
            ).returncode
            stderr.seek(0)
            measured = int(peak.read().split()[-1]) * 1024 if case.peak else 0
            return status, stderr.read().decode(), measured

    def check(self, case):
        self.place({path: name for path, name in case.files.items()})
        status, stderr, peak = self.run_measured(case)
        self.assertEqual(status, case.status, stderr)
        lines = stderr.splitlines()
        summary = SUMMARY.match(lines[-1]) if lines else None
        if case.counts is None:
            self.assertIsNone(summary, stderr)
        else:
            self.assertIsNotNone(summary, stderr)
            self.assertEqual(tuple(int(summary.group(i)) for i in range(2, 7)), case.counts)
            lines = lines[:-1]
        if isinstance(case.lines, int):
            self.assertEqual(len(lines), case.lines)
            return self.assertPeak(case, peak)
        self.assertEqual(len(lines), len(case.lines), stderr)
        for line, expected in zip(lines, case.lines):
            if isinstance(expected, str):
                self.assertEqual(line, expected)
            else:
                self.assertRegex(line, expected)
        self.assertEqual(
            files_below(self.scratch), set(map(os.fsencode, list(case.files) + list(case.written)))
        )
        for deck, fixture in case.written.items():
            if fixture == "bomb":
                self.assertEqual(
                    os.path.getsize(os.path.join(self.scratch, deck)),
                    BOMB_DECK_SIZE if deck.endswith("1.ydk") else 52,
                )
            else:
                self.assertEqual(self.read(deck), self.replays.deck(fixture, int(deck[-5])))
        self.assertPeak(case, peak)

    def assertPeak(self, case, peak):
        if case.peak and not SANITIZED:
            self.assertLess(peak, case.peak)

    @unittest.skipIf(SANITIZED, "a sanitizer reserves more address space than the limit leaves")
    def test_every_good_replay_converts_under_an_address_space_limit(self):
        names = self.place_batch(200)
        for limit in (256 * MIB, 64 * MIB, 32 * MIB):
            with self.subTest(limit=limit):
                run = subprocess.run(
                    [PELMORA, "-j", "32", "--json", "--dry-run"] + names,
                    cwd=self.scratch,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    preexec_fn=address_space(limit),
                )
                self.assertEqual(run.returncode, 0, run.stderr.decode()[-2000:])
                outcomes = {json.loads(line)["outcome"] for line in run.stdout.splitlines()}
                self.assertEqual(outcomes, {"converted"})

    @table(CASES)
    def test_hostile_cases(self):
        for case in rows_to_run(CASES):
            with self.subTest(case.name):
                if case.limit and SANITIZED:
                    self.skipTest("a sanitizer reserves more address space than the limit leaves")
                if case.only_peak and SANITIZED:
                    self.skipTest("the peak memory is not looked at here")
                self.setUp()
                try:
                    self.check(case)
                finally:
                    self.tearDown()


if __name__ == "__main__":
    main()
