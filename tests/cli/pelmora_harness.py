"""Shared by the tests of the pelmora command: replays made by make_replay (the LZMA SDK's
encoder), the deck texts they must give, and one way to run the command and look at what it
left on disk.

The build passes the programs' paths in PELMORA and MAKE_REPLAY, and the version header's in
VERSION_HEADER. It runs each test method, and each row of a method's table, as a test of its
own (ctest_rows, whose table, rows_to_run and main the tests take from here).
"""
import os
import random
import re
import shutil
import socket
import subprocess
import tempfile
import unittest

import ctest_rows

# The tests take the listing and the tables' rows from here with the rest of the harness.
main = ctest_rows.main
rows_to_run = ctest_rows.rows_to_run
table = ctest_rows.table

PELMORA = os.environ["PELMORA"]
MAKE_REPLAY = os.environ["MAKE_REPLAY"]
VERSION_HEADER = os.environ["VERSION_HEADER"]

SUMMARY = re.compile(
    r"pelmora: (stopped; )?(\d+) converted, (\d+) deck files written, "
    r"(\d+) damaged, (\d+) skipped, (\d+) failed, in \d+\.\d\d s( \(dry run\))?"
    r"(; removed (\d+) temporary files that ended runs left)?$"
)
TEMP_FILE = re.compile(rb"^\.pelmora-.*\.ydk$")


def random_codes(count, seed):
    generator = random.Random(seed)
    return [generator.randrange(10000000, 99999999) for _ in range(count)]


def deck_arguments(decks):
    arguments = []
    for main, extra in decks:
        arguments += ["--deck", ",".join(map(str, main)) + "/" + ",".join(map(str, extra))]
    return arguments


TWO_DECKS = [([1001, 1002, 1003], [2001, 2002]), ([1004, 1005], [2003])]
FOUR_DECKS = [([11, 12], [13]), ([21], [22, 23]), ([31, 32, 33], []), ([41], [42])]
# The first deck's text takes about 6 KB; the second's under 100 bytes.
BIG_DECKS = [(random_codes(600, 1), []), ([7], [8])]
# The second deck is long enough that a cut stream loses it.
LONG_SECOND_DECKS = [([5, 6], [7]), (random_codes(3000, 2), [])]

# name: (make_replay options, the decks its records hold)
REPLAYS = {
    "two": ([], TWO_DECKS),
    "four": (["--options", "0x20"], FOUR_DECKS),
    "big": ([], BIG_DECKS),
    # Filler turns data after the records, so that a cut leaves the decks whole.
    "damaged": (["--turns", "30000", "--truncate", "3000"], TWO_DECKS),
    "damaged_one": (["--truncate", "1500"], LONG_SECOND_DECKS),
    # The lead block (80 bytes), the options word and the first record (28 bytes) end at
    # byte 124: a body of 130 bytes holds the first deck only.
    "short": (["--body-size", "130"], TWO_DECKS),
    # A body of 4 GiB - 1 declared: the stream, without an end marker, runs out long before,
    # but only after the 64 KiB that tell a body over the limit from bytes that are no replay.
    "huge": (["--turns", "70000", "--body-size", "0xFFFFFFFF"], TWO_DECKS),
    # The widest literal context: the decoder's table and its snapshot take 6.3 MB each.
    "wide_context": (["--lc", "8", "--lp", "4"], TWO_DECKS),
    # An end marker, and a header that claims 4 GiB - 1 bytes.
    "lying": (["--encoder", "liblzma", "--body-size", "0xFFFFFFFF"], TWO_DECKS),
}


def make_zero_deck_replay(path, codes):
    """A body bomb: a first deck of `codes` codes of 0 (4 body bytes a code, which pack to
    almost nothing, and 3 bytes of deck text), then a deck of one code."""
    subprocess.run([MAKE_REPLAY, "--zero-deck", str(codes), "--deck", "7/8", path], check=True)


def deck_text(main, extra):
    lines = ["#created by Pelmora(Lunzetta)", "#main"] + [str(code) for code in main]
    lines += ["#extra"] + [str(code) for code in extra]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


class Replays:
    """The fixture replays, made once per test program."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="pelmora-fixtures-")
        self.bytes = {}
        for name, (options, decks) in REPLAYS.items():
            path = os.path.join(self.folder, name + ".rep")
            subprocess.run([MAKE_REPLAY] + options + deck_arguments(decks) + [path], check=True)
            with open(path, "rb") as stream:
                self.bytes[name] = stream.read()
        self.bytes["not_replay"] = b"plain text, not a replay\n" * 8
        # A replay cut inside its header.
        self.bytes["cut"] = self.bytes["two"][:10]

    def deck(self, name, number):
        main, extra = REPLAYS[name][1][number - 1]
        return deck_text(main, extra)

    def remove(self):
        shutil.rmtree(self.folder)


def decks_of(base, name, numbers=None):
    """The deck files `base`N.ydk that the replay `name` gives: {path: (name, N)}."""
    count = len(REPLAYS[name][1])
    return {"%s%d.ydk" % (base, n): (name, n) for n in (numbers or range(1, count + 1))}


def version_text():
    with open(VERSION_HEADER) as header:
        numbers = re.search(r"#define PELMORA_VERSION_NUMBERS (.*)", header.read()).group(1)
    return ".".join(part.strip() for part in numbers.split(","))


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr.decode("utf-8", "surrogateescape")
        lines = self.stderr.splitlines()
        self.summary = SUMMARY.match(lines[-1]) if lines else None
        self.lines = lines[:-1] if self.summary else lines

    def counts(self):
        """converted, written, damaged, skipped, failed"""
        return tuple(int(self.summary.group(i)) for i in range(2, 7))


def run_pelmora(arguments, cwd, stdin=None, prefix=(), locale="C.UTF-8", **options):
    """Runs the command under LC_ALL=`locale`, which decides what names are quoted."""
    completed = subprocess.run(
        list(prefix) + [PELMORA] + list(arguments),
        cwd=cwd,
        input=stdin,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        timeout=120,
        env=dict(os.environ, LC_ALL=locale),
        **options,
    )
    return Run(completed)


def files_below(folder):
    """Every file below `folder`, as paths relative to it, in bytes."""
    found = set()
    for root, _, names in os.walk(os.fsencode(folder)):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), os.fsencode(folder)))
    return found


def temp_files_below(folder):
    return [path for path in files_below(folder) if TEMP_FILE.match(os.path.basename(path))]


FIFO = "a FIFO"
SOCKET = "a socket"


class Case:
    """One invocation of the command and what it must leave."""

    def __init__(
        self,
        name,
        files,
        arguments,
        status,
        errors=(),
        counts=None,
        decks=None,
        kept=None,
        stdin=None,
        special=None,
        links=None,
        locale="C.UTF-8",
    ):
        self.name = name
        self.files = files  # {path: fixture name or bytes} made before the run
        self.arguments = arguments
        self.status = status
        self.errors = errors  # the lines before the summary: text, bytes or re.Pattern
        self.counts = counts  # converted, written, damaged, skipped, failed
        self.decks = decks or {}  # the deck files that must exist: {path: (fixture, N)}
        self.kept = kept or {}  # files that must hold these bytes still: {path: bytes}
        self.stdin = stdin
        self.special = special or {}  # {path: FIFO or SOCKET} made before the run
        self.links = links or {}  # symbolic links {path: target} made before the run
        self.locale = locale


class ScratchTestCase(unittest.TestCase):
    """A test with a fresh folder, which unprivileged runs may also use."""

    @classmethod
    def setUpClass(cls):
        cls.replays = Replays()

    @classmethod
    def tearDownClass(cls):
        cls.replays.remove()

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pelmora-test-")
        os.chmod(self.scratch, 0o777)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def place(self, files):
        """Makes the files {relative path: fixture name, or bytes}."""
        for relative, content in files.items():
            path = os.path.join(os.fsencode(self.scratch), os.fsencode(relative))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as stream:
                stream.write(self.replays.bytes[content] if isinstance(content, str) else content)

    def place_batch(self, count):
        """Makes `count` copies of the two-deck replay; gives their names, in name order."""
        names = ["r%0*d.rep" % (len(str(count - 1)), i) for i in range(count)]
        self.place({name: "two" for name in names})
        return names

    def read(self, relative):
        with open(os.path.join(os.fsencode(self.scratch), os.fsencode(relative)), "rb") as stream:
            return stream.read()

    def assertDecks(self, decks):
        """Each deck file {path: (fixture, N)} holds deck N of that fixture's records."""
        for relative, (name, number) in decks.items():
            with self.subTest(deck=relative):
                self.assertEqual(self.read(relative), self.replays.deck(name, number))

    def make_special(self, relative, kind):
        path = os.path.join(os.fsencode(self.scratch), os.fsencode(relative))
        if kind == FIFO:
            os.mkfifo(path)
        else:
            bound = socket.socket(socket.AF_UNIX)
            bound.bind(path)
            bound.close()

    def check_case(self, case):
        """Runs `case` in the scratch folder and checks everything it names."""
        self.place(case.files)
        for relative, kind in case.special.items():
            self.make_special(relative, kind)
        for relative, target in case.links.items():
            path = os.path.join(os.fsencode(self.scratch), os.fsencode(relative))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(os.fsencode(target), path)
        run = run_pelmora(case.arguments, self.scratch, stdin=case.stdin, locale=case.locale)
        self.assertEqual(run.status, case.status, run.stderr)
        self.assertEqual(run.stdout, b"")
        self.assertNotIn("\033", run.stderr)
        self.assertEqual(len(run.lines), len(case.errors), run.stderr)
        for line, expected in zip(run.lines, case.errors):
            if isinstance(expected, bytes):
                self.assertEqual(line.encode("utf-8", "surrogateescape"), expected)
            elif isinstance(expected, str):
                self.assertEqual(line, expected)
            else:
                self.assertRegex(line, expected)
        if case.counts is None:
            self.assertIsNone(run.summary, run.stderr)
        else:
            self.assertIsNotNone(run.summary, run.stderr)
            self.assertEqual(run.counts(), case.counts)
        # os.walk lists a link to a folder among the folders, any other link among the files.
        links = {path for path in case.links if not os.path.isdir(os.path.join(self.scratch, path))}
        made = set(case.files) | set(case.special) | links | set(case.decks)
        self.assertEqual(files_below(self.scratch), set(map(os.fsencode, made)))
        self.assertDecks(case.decks)
        for relative, content in case.kept.items():
            self.assertEqual(self.read(relative), content)

    def check_cases(self, cases):
        for case in rows_to_run(cases):
            with self.subTest(case.name):
                self.setUp()
                try:
                    self.check_case(case)
                finally:
                    self.tearDown()
