"""Input a stranger controls, through the real command: names that would act on a terminal or
forge a line, paths that reach one deck file by other spellings, and whatever stands where a
deck file or a replay should be."""
import json
import os
import subprocess

from pelmora_harness import (
    FIFO,
    PELMORA,
    SOCKET,
    Case,
    ScratchTestCase,
    decks_of,
    run_pelmora,
    main,
)

OLD = b"an old deck file\r\n"
# Clears the terminal, retitles it and forges a line of its own.
FORGING_NAME = "e\033]0;owned\a\033[2Jx.rep: not a replay\npelmora: all.rep"
FORGING_QUOTED = (
    "'e'$'\\033'']0;owned'$'\\a\\033''[2Jx.rep: not a replay'$'\\n''pelmora: " "all.rep'"
)

HOSTILE_CASES = [
    Case(
        "a name with a terminal's escapes and a line break is quoted, on one line",
        {FORGING_NAME: "not_replay"},
        ["--", FORGING_NAME],
        1,
        ["pelmora: %s: not a replay" % FORGING_QUOTED],
        counts=(0, 0, 0, 0, 1),
    ),
    Case(
        "both names of a clash are quoted",
        {"a/x\ny.rep": "two", "b/x\ny.rep": "four"},
        ["-o", "out", "a", "b"],
        1,
        [
            "pelmora: 'b/x'$'\\n''y.rep': name clash: 'out/x'$'\\n''y.rep1.ydk' is also the "
            "deck file of 'a/x'$'\\n''y.rep'"
        ],
        counts=(1, 2, 0, 0, 1),
        decks=decks_of("out/x\ny.rep", "two"),
    ),
    Case(
        "a carriage return ending a line of standard input stays in the name, shown",
        {"x.rep": "two"},
        ["-"],
        1,
        ["pelmora: 'x.rep'$'\\r': cannot be read: No such file or directory"],
        stdin=b"x.rep\r\n",
        counts=(0, 0, 0, 0, 1),
    ),
    Case(
        "UTF-8 names are readable in a UTF-8 locale",
        {"caf\u00e9.txt": "not_replay"},
        ["caf\u00e9.txt"],
        1,
        ["pelmora: caf\u00e9.txt: not a replay"],
        counts=(0, 0, 0, 0, 1),
    ),
    Case(
        "UTF-8 names are quoted in the C locale",
        {"caf\u00e9.txt": "not_replay"},
        ["caf\u00e9.txt"],
        1,
        ["pelmora: 'caf'$'\\303\\251''.txt': not a replay"],
        counts=(0, 0, 0, 0, 1),
        locale="C",
    ),
    Case(
        "spaces and quote marks are printed as they are",
        {'it\'s "a" b.txt': "not_replay"},
        ['it\'s "a" b.txt'],
        1,
        ['pelmora: it\'s "a" b.txt: not a replay'],
        counts=(0, 0, 0, 0, 1),
    ),
    Case(
        "a link in the output tree leads a later replay into an earlier one's deck files",
        {"in/A/x.rep": "two", "in/B/x.rep": "four", "out/A/keep": b""},
        ["-o", "out", "in"],
        1,
        [
            "pelmora: in/B/x.rep: name clash: out/B/x.rep1.ydk is also the deck file of "
            "in/A/x.rep"
        ],
        counts=(1, 2, 0, 0, 1),
        decks=decks_of("out/A/x.rep", "two"),
        links={"out/B": "A"},
    ),
    Case(
        "a link in the output tree to a folder the run makes",
        {"in/A/x.rep": "two", "in/B/x.rep": "four"},
        ["-o", "out", "in"],
        1,
        [
            "pelmora: in/B/x.rep: name clash: out/B/x.rep1.ydk is also the deck file of "
            "in/A/x.rep"
        ],
        counts=(1, 2, 0, 0, 1),
        decks=decks_of("out/A/x.rep", "two"),
        links={"out/B": "A"},
    ),
    Case(
        "one replay named through a link and through '..'",
        {"in/x.rep": "two"},
        ["in/x.rep", "l/x.rep", "in/../in/x.rep"],
        1,
        [
            "pelmora: l/x.rep: name clash: l/x.rep1.ydk is also the deck file of in/x.rep",
            "pelmora: in/../in/x.rep: name clash: in/../in/x.rep1.ydk is also the deck file of "
            "in/x.rep",
        ],
        counts=(1, 2, 0, 0, 2),
        decks=decks_of("in/x.rep", "two"),
        links={"l": "in"},
    ),
    Case(
        "a socket given by name",
        {},
        ["sock"],
        1,
        ["pelmora: sock: cannot be read: not a regular file"],
        counts=(0, 0, 0, 0, 1),
        special={"sock": SOCKET},
    ),
    Case(
        "-n keeps a link to a regular file",
        {"x.rep": "two", "old": OLD},
        ["-n", "x.rep"],
        0,
        counts=(0, 0, 0, 1, 0),
        links={"x.rep1.ydk": "old", "x.rep2.ydk": "old"},
        kept={"old": OLD},
    ),
    Case(
        "-n over a folder",
        {"x.rep": "two", "x.rep1.ydk/keep": b""},
        ["-n", "x.rep"],
        1,
        ["pelmora: x.rep1.ydk: cannot be written: Is a directory"],
        counts=(0, 1, 0, 0, 1),
        decks=decks_of("x.rep", "two", [2]),
    ),
    Case(
        "-n over a link to a folder",
        {"x.rep": "two", "sub/keep": b""},
        ["-n", "x.rep"],
        1,
        ["pelmora: x.rep1.ydk: cannot be written: Is a directory"],
        counts=(0, 1, 0, 0, 1),
        decks=decks_of("x.rep", "two", [2]),
        links={"x.rep1.ydk": "sub"},
    ),
    Case(
        "-n over a FIFO",
        {"x.rep": "two"},
        ["-n", "x.rep"],
        1,
        ["pelmora: x.rep1.ydk: cannot be written: not a regular file"],
        counts=(0, 1, 0, 0, 1),
        decks=decks_of("x.rep", "two", [2]),
        special={"x.rep1.ydk": FIFO},
    ),
    Case(
        "-n over a socket",
        {"x.rep": "two"},
        ["-n", "x.rep"],
        1,
        ["pelmora: x.rep2.ydk: cannot be written: not a regular file"],
        counts=(0, 1, 0, 0, 1),
        decks=decks_of("x.rep", "two", [1]),
        special={"x.rep2.ydk": SOCKET},
    ),
    Case(
        "-n over a link that leads nowhere",
        {"x.rep": "two"},
        ["-n", "x.rep"],
        1,
        ["pelmora: x.rep1.ydk: cannot be written: File exists"],
        counts=(0, 1, 0, 0, 1),
        decks=decks_of("x.rep", "two", [2]),
        links={"x.rep1.ydk": "nowhere"},
    ),
]


class HostileTest(ScratchTestCase):
    def test_hostile_cases(self):
        self.check_cases(HOSTILE_CASES)


class JsonMessageTest(ScratchTestCase):
    def test_the_message_is_the_line_as_printed(self):
        """The message quotes names as standard error does; the paths stay JSON strings."""
        self.place({"a/x\ny.rep": "two", "b/x\ny.rep": "four"})
        run = run_pelmora(["--json", "-o", "out", "a", "b"], self.scratch)
        objects = [json.loads(line) for line in run.stdout.splitlines()]
        self.assertEqual(objects[1]["path"], {"text": "b/x\ny.rep"})
        self.assertEqual(
            objects[1]["message"],
            "name clash: 'out/x'$'\\n''y.rep1.ydk' is also " "the deck file of 'a/x'$'\\n''y.rep'",
        )
        self.assertEqual(run.lines, ["pelmora: 'b/x'$'\\n''y.rep': " + objects[1]["message"]])


class DryRunTest(ScratchTestCase):
    def test_no_clobber_keeps_only_what_it_would_keep(self):
        """A folder in the way is not kept: the run would fail to write there."""
        self.place({"x.rep": "two", "x.rep1.ydk/keep": b"", "old": OLD})
        os.symlink("old", os.path.join(self.scratch, "x.rep2.ydk"))
        run = run_pelmora(["--json", "--dry-run", "-n", "x.rep"], self.scratch)
        (item,) = [json.loads(line) for line in run.stdout.splitlines()]
        self.assertEqual([deck["state"] for deck in item["decks"]], ["not-written", "kept"])


class SharedLogTest(ScratchTestCase):
    REPLAY_COUNT = 1000  # about 400 KB of JSON, so that the output is written many times

    def test_every_line_whole_in_a_log_both_outputs_share(self):
        """`> log 2>&1`: every line is a JSON object or one of the command's own lines."""
        names = ["r%04d.rep" % i for i in range(self.REPLAY_COUNT)]
        # Every other replay damaged, for a line on standard error between JSON lines.
        self.place({name: ("damaged" if i % 2 else "two") for i, name in enumerate(names)})
        log_path = os.path.join(self.scratch, "log")
        with open(log_path, "wb") as log:
            completed = subprocess.run(
                [PELMORA, "--json", "--dry-run", "-"],
                cwd=self.scratch,
                input="".join(n + "\n" for n in names).encode(),
                stdout=log,
                stderr=log,
                timeout=120,
            )
        self.assertEqual(completed.returncode, 1)
        with open(log_path, "rb") as log:
            lines = log.read().decode().splitlines()
        objects = []
        for line in lines:
            if line.startswith("pelmora: "):
                self.assertRegex(
                    line,
                    r"^pelmora: (r\d{4}\.rep: damaged: .*; 2 of 2 decks read"
                    r"|\d+ converted, .* \(dry run\))$",
                )
            else:
                objects.append(json.loads(line))
        self.assertEqual([item["path"]["text"] for item in objects], names)


class UnwritableHelpTest(ScratchTestCase):
    def test_help_and_version_on_a_full_device(self):
        for option in ("--help", "--version"):
            with self.subTest(option):
                with open("/dev/full", "wb") as full:
                    completed = subprocess.run(
                        [PELMORA, option], stdout=full, stderr=subprocess.PIPE, timeout=60
                    )
                self.assertEqual(completed.returncode, 1)
                self.assertEqual(
                    completed.stderr,
                    b"pelmora: standard output: cannot be " b"written: No space left on device\n",
                )


if __name__ == "__main__":
    main()
