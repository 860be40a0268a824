"""What the system refuses: a full disk (a file size limit, and a small tmpfs that fills in
the middle of a batch), and, run as an unprivileged user since the tests run as root, a file
that cannot be read, a folder where nothing can be written and a folder that cannot be
listed."""
import os
import resource
import shutil
import subprocess
import tempfile
import unittest

from pelmora_harness import (
    ScratchTestCase,
    decks_of,
    files_below,
    run_pelmora,
    temp_files_below,
    main,
)

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def limit_file_size(size):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


class FullDiskTest(ScratchTestCase):
    def test_a_file_size_limit(self):
        # The big replay's first deck needs about 6 KB, more than the limit; the rest fit.
        self.place({"a.rep": "two", "big.rep": "big", "z.rep": "two"})
        run = run_pelmora(
            ["a.rep", "big.rep", "z.rep"], self.scratch, preexec_fn=limit_file_size(4096)
        )
        self.assertEqual(run.status, 1, run.stderr)
        self.assertEqual(run.lines, ["pelmora: big.rep1.ydk: cannot be written: File too large"])
        self.assertEqual(run.counts(), (2, 5, 0, 0, 1))
        decks = dict(
            decks_of("a.rep", "two"), **decks_of("big.rep", "big", [2]), **decks_of("z.rep", "two")
        )
        self.assertEqual(
            files_below(self.scratch),
            {b"a.rep", b"big.rep", b"z.rep"} | set(map(os.fsencode, decks)),
        )
        self.assertDecks(decks)

    def test_a_filesystem_that_fills_up(self):
        disk = tempfile.mkdtemp(prefix="pelmora-disk-")
        self.addCleanup(shutil.rmtree, disk, ignore_errors=True)
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk], stderr=subprocess.DEVNULL
        )
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        self.addCleanup(subprocess.run, ["umount", disk])
        names = self.place_batch(40)
        run = run_pelmora(["-j", "4", "-o", disk] + names, self.scratch)
        self.assertEqual(run.status, 1)
        self.assertTrue(run.lines)
        for line in run.lines:
            self.assertRegex(
                line, r"^pelmora: .*\.ydk: cannot be written: No space left on device$"
            )
        converted, written, damaged, skipped, failed = run.counts()
        self.assertGreater(written, 0)
        self.assertEqual(converted + failed, len(names))
        self.assertEqual(temp_files_below(disk), [])
        present = files_below(disk)
        self.assertEqual(len(present), written)
        for path in present:
            number = int(path[-5:-4])
            with open(os.path.join(os.fsencode(disk), path), "rb") as stream:
                self.assertEqual(stream.read(), self.replays.deck("two", number))


class LargeBodyTest(ScratchTestCase):
    # Within the limit and the budget: the worst case of a 4 GiB body is 16 GiB, and about
    # 31 GiB with its codes kept for --json.
    NO_LIMITS = ["--max-body-size", "4G", "--memory", "64G"]

    def test_a_body_of_4_gib(self):
        """Reserved whole, only the decoded pages touched; the decks before the end written."""
        self.place({"huge.rep": "huge"})
        run = run_pelmora(self.NO_LIMITS + ["huge.rep"], self.scratch)
        self.assertEqual(run.status, 1)
        self.assertRegex(
            run.lines[0],
            r"^pelmora: huge\.rep: damaged: the body could not be "
            r"unpacked past byte \d+ of 4294967295; 2 of 2 decks written$",
        )
        self.assertDecks(decks_of("huge.rep", "huge"))

    @unittest.skipIf(
        os.environ.get("PELMORA_SANITIZED"),
        "a sanitizer reserves more address space than the limit leaves",
    )
    def test_no_memory_for_the_body(self):
        self.place({"huge.rep": "huge", "x.rep": "two"})
        run = run_pelmora(
            self.NO_LIMITS + ["--json", "huge.rep", "x.rep"],
            self.scratch,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30)),
        )
        self.assertEqual(run.status, 1)
        self.assertEqual(
            run.lines, ["pelmora: huge.rep: too large: no memory for a body of " "4294967295 bytes"]
        )
        self.assertIn(b'"outcome":"too-large"', run.stdout)
        self.assertEqual(
            files_below(self.scratch), {b"huge.rep", b"x.rep", b"x.rep1.ydk", b"x.rep2.ydk"}
        )


class UnprivilegedTest(ScratchTestCase):
    def run_as_nobody(self, arguments):
        return run_pelmora(arguments, self.scratch, prefix=NOBODY)

    def test_refusals(self):
        # (name, files, modes {path: mode}, arguments, status, lines, files there afterwards)
        cases = [
            (
                "a file that cannot be read",
                {"x.rep": "two", "y.rep": "two"},
                {"x.rep": 0o000},
                ["x.rep", "y.rep"],
                1,
                ["pelmora: x.rep: cannot be read: Permission denied"],
                decks_of("y.rep", "two"),
            ),
            (
                "a folder where nothing can be written",
                {"ro/x.rep": "two"},
                {"ro": 0o555},
                ["ro"],
                1,
                [
                    "pelmora: ro/x.rep1.ydk: cannot be written: Permission denied",
                    "pelmora: ro/x.rep2.ydk: cannot be written: Permission denied",
                ],
                {},
            ),
            (
                "an output folder that cannot be made",
                {"x.rep": "two", "ro/keep": b""},
                {"ro": 0o555},
                ["-o", "ro/out", "x.rep"],
                1,
                [
                    "pelmora: ro/out/x.rep1.ydk: cannot be written: Permission denied",
                    "pelmora: ro/out/x.rep2.ydk: cannot be written: Permission denied",
                ],
                {},
            ),
            (
                "a sub-folder that cannot be listed",
                {"in/a.rep": "two", "in/locked/b.rep": "two", "in/z.rep": "two"},
                {"in/locked": 0o000},
                ["in"],
                1,
                ["pelmora: in/locked: cannot be read: Permission denied"],
                dict(decks_of("in/a.rep", "two"), **decks_of("in/z.rep", "two")),
            ),
        ]
        for name, files, modes, arguments, status, lines, decks in cases:
            with self.subTest(name):
                self.setUp()
                try:
                    self.place(files)
                    for path in files:
                        os.chmod(os.path.join(self.scratch, path), 0o644)
                    for root, folders, _ in os.walk(self.scratch):
                        for folder in folders:
                            os.chmod(os.path.join(root, folder), 0o777)
                    for path, mode in modes.items():
                        os.chmod(os.path.join(self.scratch, path), mode)
                    run = self.run_as_nobody(arguments)
                    self.assertEqual(run.status, status, run.stderr)
                    self.assertEqual(run.lines, lines)
                    self.assertEqual(
                        files_below(self.scratch),
                        set(map(os.fsencode, files)) | set(map(os.fsencode, decks)),
                    )
                    self.assertDecks(decks)
                finally:
                    for root, folders, _ in os.walk(self.scratch):
                        for folder in folders:
                            os.chmod(os.path.join(root, folder), 0o777)
                    self.tearDown()


if __name__ == "__main__":
    main()
