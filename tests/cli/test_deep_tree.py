"""A folder tree deeper than PATH_MAX: walked, read and written by the real command, in place
and under -o, by name on standard input and keeping existing files. Made and read back here a
folder at a time (dir_fd), as no path to its bottom can be handed to the kernel whole."""
import os
import socket

from pelmora_harness import ScratchTestCase, run_pelmora, main

FOLDER = "d" * 200
DEPTH = 22  # 22 folders of 201 bytes: the bottom is 4,422 bytes down, past PATH_MAX (4,096)
MIDDLE = 10
DEEP = "/".join([FOLDER] * DEPTH)
HALFWAY = "/".join([FOLDER] * MIDDLE)


def open_folder(top, relative, make=False):
    """Opens the folder `relative` below `top` a piece at a time; gives its descriptor."""
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    for name in relative.split("/") if relative else []:
        if make:
            try:
                os.mkdir(name, dir_fd=fd)
            except FileExistsError:
                pass
        inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = inner
    return fd


def split(path):
    folder, _, name = path.rpartition("/")
    return folder, name


class DeepTreeTest(ScratchTestCase):
    def write(self, path, content):
        folder, name = split(path)
        fd = open_folder(self.scratch, folder, make=True)
        try:
            out = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=fd)
            os.write(out, self.replays.bytes[content] if isinstance(content, str) else content)
            os.close(out)
        finally:
            os.close(fd)

    def read_deep(self, path):
        folder, name = split(path)
        fd = open_folder(self.scratch, folder)
        try:
            with open(os.open(name, os.O_RDONLY, dir_fd=fd), "rb") as stream:
                return stream.read()
        finally:
            os.close(fd)

    def files(self):
        """Every file below the scratch folder, as paths relative to it."""
        found = set()
        for root, _, names, _ in os.fwalk(self.scratch):
            for name in names:
                found.add(os.path.relpath(os.path.join(root, name), self.scratch))
        return found

    OLD = b"an old deck file\r\n"
    REPLAYS = {"in/" + HALFWAY + "/mid.rep": "two", "in/" + DEEP + "/x.rep": "four"}

    # (name, arguments, standard input, files made besides the replays, deck files written:
    # {path: (fixture, N)}, files that must be as they were, summary counts)
    CASES = [
        (
            "walked in place",
            ["in"],
            None,
            {},
            dict(
                {"in/%s/mid.rep%d.ydk" % (HALFWAY, n): ("two", n) for n in (1, 2)},
                **{"in/%s/x.rep%d.ydk" % (DEEP, n): ("four", n) for n in (1, 2, 3, 4)},
            ),
            {},
            (2, 6, 0, 0, 0),
        ),
        (
            "walked into an output folder made as deep",
            ["-o", "out", "in"],
            None,
            {},
            dict(
                {"out/%s/mid.rep%d.ydk" % (HALFWAY, n): ("two", n) for n in (1, 2)},
                **{"out/%s/x.rep%d.ydk" % (DEEP, n): ("four", n) for n in (1, 2, 3, 4)},
            ),
            {},
            (2, 6, 0, 0, 0),
        ),
        (
            "given by name on standard input",
            ["-"],
            ("in/%s/x.rep\n" % DEEP).encode(),
            {},
            {"in/%s/x.rep%d.ydk" % (DEEP, n): ("four", n) for n in (1, 2, 3, 4)},
            {},
            (1, 4, 0, 0, 0),
        ),
        (
            "an existing deck file kept",
            ["-n", "in/%s/x.rep" % DEEP],
            None,
            {"in/%s/x.rep1.ydk" % DEEP: OLD},
            {"in/%s/x.rep%d.ydk" % (DEEP, n): ("four", n) for n in (2, 3, 4)},
            {"in/%s/x.rep1.ydk" % DEEP: OLD},
            (1, 3, 0, 0, 0),
        ),
    ]

    def test_a_tree_deeper_than_path_max(self):
        for name, arguments, stdin, extra, decks, kept, counts in self.CASES:
            with self.subTest(name):
                self.setUp()
                try:
                    for path, content in dict(self.REPLAYS, **extra).items():
                        self.write(path, content)
                    run = run_pelmora(arguments, self.scratch, stdin=stdin)
                    self.assertEqual(run.status, 0, run.stderr[:1000])
                    self.assertEqual(run.lines, [])
                    self.assertEqual(run.counts(), counts)
                    self.assertEqual(self.files(), set(self.REPLAYS) | set(extra) | set(decks))
                    for path, (fixture, number) in decks.items():
                        self.assertEqual(self.read_deep(path), self.replays.deck(fixture, number))
                    for path, content in kept.items():
                        self.assertEqual(self.read_deep(path), content)
                finally:
                    self.tearDown()

    def test_a_link_to_the_deep_folder_is_the_same_folder(self):
        for path, content in self.REPLAYS.items():
            self.write(path, content)
        # A link holds at most PATH_MAX bytes: to the middle, and the rest from there.
        os.symlink(HALFWAY, os.path.join(self.scratch, "in", "short"))
        rest = "/".join([FOLDER] * (DEPTH - MIDDLE))
        run = run_pelmora(["in/%s/x.rep" % DEEP, "in/short/%s/x.rep" % rest], self.scratch)
        self.assertEqual(run.status, 1, run.stderr[:1000])
        self.assertEqual(
            run.lines,
            [
                "pelmora: in/short/%s/x.rep: name clash: in/short/%s/x.rep1.ydk"
                " is also the deck file of in/%s/x.rep" % (rest, rest, DEEP)
            ],
        )
        self.assertEqual(run.counts(), (1, 4, 0, 0, 1))

    def test_a_socket_past_path_max_is_not_a_regular_file(self):
        fd = open_folder(self.scratch, "in/" + DEEP, make=True)
        cwd = os.getcwd()
        try:
            # A socket's own address holds 108 bytes: it is bound from inside its folder.
            os.fchdir(fd)
            bound = socket.socket(socket.AF_UNIX)
            bound.bind("s.rep")
            bound.close()
        finally:
            os.chdir(cwd)
            os.close(fd)
        run = run_pelmora(["in/%s/s.rep" % DEEP], self.scratch)
        self.assertEqual(run.status, 1, run.stderr[:1000])
        self.assertEqual(
            run.lines, ["pelmora: in/%s/s.rep: cannot be read: not a regular file" % DEEP]
        )

    def test_the_json_report_names_the_deep_paths(self):
        for path, content in self.REPLAYS.items():
            self.write(path, content)
        run = run_pelmora(["--json", "--dry-run", "in"], self.scratch)
        self.assertEqual(run.status, 0, run.stderr[:1000])
        lines = run.stdout.decode().splitlines()
        # A folder's entries go in name order: the folder below before mid.rep.
        self.assertEqual(len(lines), 2)
        self.assertTrue(
            lines[0].startswith('{"path":{"text":"in/%s/x.rep"},"outcome":"converted"' % DEEP)
        )


if __name__ == "__main__":
    main()
