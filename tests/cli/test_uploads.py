"""The command over strangers' uploads: the upload pipeline under an output folder, in two
runs; links in a walk, not followed unless asked; and a tiny replay whose deck text would fill
a disk, held to the deck size cap."""
import json
import os
import subprocess

from pelmora_harness import (
    PELMORA,
    ScratchTestCase,
    decks_of,
    files_below,
    make_zero_deck_replay,
    run_pelmora,
    main,
)

# Two million codes of 0: a body of 8 MB that packs to a few kilobytes, and 6 MB of deck text.
BOMB_CODES = 2 << 20


class UploadTest(ScratchTestCase):
    def pipeline(self):
        """find . -print0 in the uploads folder, into pelmora -0 -o ../decks -."""
        uploads = os.path.join(self.scratch, "up")
        listing = subprocess.run(
            ["find", ".", "-type", "f", "-name", "*.rep", "-print0"],
            cwd=uploads,
            stdout=subprocess.PIPE,
            check=True,
        ).stdout
        return run_pelmora(["-0", "-o", "../decks", "-"], uploads, stdin=listing)

    def test_two_uploaders_final_rep_in_two_runs(self):
        self.place({"up/alice/final.rep": "two", "up/bob/final.rep": "four"})
        run = self.pipeline()
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.counts(), (2, 6, 0, 0, 0))
        first = dict(
            decks_of("decks/alice/final.rep", "two"), **decks_of("decks/bob/final.rep", "four")
        )
        self.assertDecks(first)

        self.place({"up/carol/final.rep": "big"})
        os.remove(os.path.join(self.scratch, "up/alice/final.rep"))
        os.remove(os.path.join(self.scratch, "up/bob/final.rep"))
        run = self.pipeline()
        self.assertEqual(run.status, 0, run.stderr)
        self.assertDecks(dict(first, **decks_of("decks/carol/final.rep", "big")))

    def test_an_absolute_path_keeps_its_folders_without_its_slash(self):
        self.place({"a/x.rep": "two"})
        path = os.path.join(self.scratch, "a/x.rep")
        run = run_pelmora(["-o", "out", path], self.scratch)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertDecks(decks_of("out" + path, "two"))

    def test_links_in_a_walk(self):
        # (name, arguments, status, counts, the deck files written)
        cases = [
            (
                "not followed",
                ["up/mallory"],
                0,
                (1, 2, 0, 2, 0),
                decks_of("up/mallory/own.rep", "two"),
            ),
            (
                "followed with -L",
                ["-L", "up/mallory"],
                0,
                (3, 8, 0, 0, 0),
                dict(
                    decks_of("up/mallory/own.rep", "two"),
                    **decks_of("up/mallory/shadow.rep", "two"),
                    **decks_of("up/mallory/steal.rep", "four"),
                ),
            ),
        ]
        for name, arguments, status, counts, decks in cases:
            with self.subTest(name):
                self.setUp()
                try:
                    self.place(
                        {
                            "up/mallory/own.rep": "two",
                            "up/victim/secret.rep": "four",
                            "outside/shadow": "two",
                        }
                    )
                    os.symlink(
                        "../victim/secret.rep", os.path.join(self.scratch, "up/mallory/steal.rep")
                    )
                    os.symlink(
                        os.path.join(self.scratch, "outside/shadow"),
                        os.path.join(self.scratch, "up/mallory/shadow.rep"),
                    )
                    run = run_pelmora(arguments, self.scratch)
                    self.assertEqual(run.status, status, run.stderr)
                    self.assertEqual(run.lines, [])
                    self.assertEqual(run.counts(), counts)
                    made = {
                        "up/mallory/own.rep",
                        "up/victim/secret.rep",
                        "outside/shadow",
                        "up/mallory/steal.rep",
                        "up/mallory/shadow.rep",
                    } | set(decks)
                    self.assertEqual(files_below(self.scratch), set(map(os.fsencode, made)))
                    self.assertDecks(decks)
                finally:
                    self.tearDown()

    def test_a_link_not_followed_tells_nothing_of_its_target(self):
        self.place({"secret.rep": "four", "up/mallory/own.rep": "two"})
        os.symlink(
            os.path.join(self.scratch, "secret.rep"),
            os.path.join(self.scratch, "up/mallory/shadow.rep"),
        )
        run = run_pelmora(["--json", "--dry-run", "up"], self.scratch)
        self.assertEqual(run.status, 0, run.stderr)
        lines = [json.loads(line) for line in run.stdout.decode().splitlines()]
        self.assertEqual([line["outcome"] for line in lines], ["converted", "skipped"])
        for field in ("declared_body_bytes", "unpacked_body_bytes", "declared_decks"):
            self.assertIsNone(lines[1][field])

    def test_a_link_to_a_folder_above_loops_when_followed(self):
        self.place({"up/a/x.rep": "two"})
        os.symlink("..", os.path.join(self.scratch, "up/a/back"))
        run = run_pelmora(["-L", "up"], self.scratch)
        self.assertEqual(run.status, 1, run.stderr)
        self.assertEqual(
            run.lines, ["pelmora: up/a/back: cannot be read: Too many levels of symbolic links"]
        )
        self.assertDecks(decks_of("up/a/x.rep", "two"))

    def test_a_tiny_replay_whose_decks_would_fill_a_disk(self):
        make_zero_deck_replay(os.path.join(self.scratch, "bomb.rep"), BOMB_CODES)
        self.assertLess(os.path.getsize(os.path.join(self.scratch, "bomb.rep")), 64 << 10)
        cap = (
            "pelmora: bomb.rep: too large: the text of its decks is over the limit of "
            "%s (--max-deck-size)"
        )
        # (arguments, line): the default cap, and one lowered for an upload server
        for arguments, line in (
            (["bomb.rep"], cap % "4 MiB"),
            (["--max-deck-size", "64K", "bomb.rep"], cap % "64 KiB"),
        ):
            with self.subTest(arguments=arguments):
                run = run_pelmora(arguments, self.scratch)
                self.assertEqual(run.status, 1, run.stderr)
                self.assertEqual(run.lines, [line])
                self.assertEqual(files_below(self.scratch), {b"bomb.rep"})
        run = subprocess.run(
            [PELMORA, "--json", "--dry-run", "bomb.rep"],
            cwd=self.scratch,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        self.assertLess(len(run.stdout), 4096, "no codes in its JSON line")
        self.assertEqual(json.loads(run.stdout)["decks"], [])


if __name__ == "__main__":
    main()
