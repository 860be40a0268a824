"""The --json report: one object a replay on standard output, in the given order whatever
the number of workers, with paths that are not UTF-8 given as base64."""
import base64
import json
import os

from pelmora_harness import REPLAYS, ScratchTestCase, files_below, run_pelmora, main

NOT_UTF8_NAME = b"caf\xe9.rep"  # Latin-1, not UTF-8

TREE = {
    "in/a.rep": "two",
    "in/b/c.rep": "four",
    "in/b/damaged.rep": "damaged",
    "in/b/text.txt": "not_replay",
    "in/short.rep": "short",
    "in/z.rep": "two",
    "other/z.rep": "four",  # clashes with in/z.rep under -o when walked
}


class JsonTest(ScratchTestCase):
    def json_lines(self, arguments, stdin=None):
        run = run_pelmora(["--json"] + arguments, self.scratch, stdin=stdin)
        return run, [json.loads(line) for line in run.stdout.decode().splitlines()]

    def test_objects_of_a_walk(self):
        self.place(TREE)
        run, objects = self.json_lines(["-o", "out", "in", "other", "missing.rep"])
        self.assertEqual(run.status, 1)
        paths = [item["path"]["text"] for item in objects]
        self.assertEqual(
            paths,
            [
                "in/a.rep",
                "in/b/c.rep",
                "in/b/damaged.rep",
                "in/b/text.txt",
                "in/short.rep",
                "in/z.rep",
                "other/z.rep",
                "missing.rep",
            ],
        )
        outcomes = [item["outcome"] for item in objects]
        self.assertEqual(
            outcomes,
            [
                "converted",
                "converted",
                "damaged",
                "skipped",
                "short-body",
                "converted",
                "name-clash",
                "unreadable",
            ],
        )

        converted = objects[1]
        self.assertEqual(converted["declared_decks"], 4)
        self.assertEqual(converted["declared_body_bytes"], converted["unpacked_body_bytes"])
        self.assertIsNone(converted["message"])
        self.assertEqual([deck["number"] for deck in converted["decks"]], [1, 2, 3, 4])
        for deck, (main_codes, extra) in zip(converted["decks"], REPLAYS["four"][1]):
            self.assertEqual(deck["path"], {"text": "out/b/c.rep%d.ydk" % deck["number"]})
            self.assertEqual(
                (deck["state"], deck["main"], deck["extra"]), ("written", main_codes, extra)
            )
            self.assertIsNone(deck["message"])

        damaged = objects[2]
        self.assertLess(damaged["unpacked_body_bytes"], damaged["declared_body_bytes"])
        self.assertRegex(damaged["message"], r"^damaged: .*; 2 of 2 decks written$")

        skipped = objects[3]
        self.assertEqual((skipped["decks"], skipped["message"]), ([], None))

        short = objects[4]
        self.assertEqual([deck["state"] for deck in short["decks"]], ["written"])

        clash = objects[6]
        self.assertEqual([deck["state"] for deck in clash["decks"]], ["name-clash"] * 4)
        self.assertEqual(
            clash["message"], "name clash: out/z.rep1.ydk is also the deck file of in/z.rep"
        )

        missing = objects[7]
        self.assertEqual(missing["message"], "cannot be read: No such file or directory")
        for field in ("declared_body_bytes", "unpacked_body_bytes", "declared_decks"):
            self.assertIsNone(missing[field])

    def test_the_same_for_every_number_of_workers(self):
        self.place(TREE)
        self.place({NOT_UTF8_NAME.decode("latin-1"): "two"})
        outputs = {}
        for jobs in ("1", "16"):
            with self.subTest(jobs=jobs):
                out = "out-" + jobs
                run = run_pelmora(
                    ["--json", "-j", jobs, "-o", out, "in", "other", "."], self.scratch
                )
                self.assertEqual(run.status, 1)
                deck_files = {
                    path: self.read(path)
                    for path in files_below(self.scratch)
                    if path.startswith(out.encode() + b"/")
                }
                outputs[jobs] = (
                    run.stdout.replace(out.encode(), b"OUT"),
                    [line.replace(out, "OUT") for line in run.lines],
                    {
                        path.replace(out.encode(), b"OUT"): content
                        for path, content in deck_files.items()
                    },
                )
        self.assertEqual(outputs["1"], outputs["16"])

    def test_a_path_that_is_not_utf8(self):
        with open(os.path.join(os.fsencode(self.scratch), NOT_UTF8_NAME), "wb") as stream:
            stream.write(self.replays.bytes["two"])
        run, objects = self.json_lines(["-"], stdin=NOT_UTF8_NAME + b"\n")
        self.assertEqual(run.status, 0)
        (item,) = objects
        self.assertEqual(base64.b64decode(item["path"]["bytes"]), NOT_UTF8_NAME)
        self.assertEqual(
            base64.b64decode(item["decks"][0]["path"]["bytes"]), NOT_UTF8_NAME + b"1.ydk"
        )
        self.assertEqual(item["outcome"], "converted")

    def test_a_dry_run_reads_decks_and_writes_nothing(self):
        self.place({"x.rep": "two", "x.rep1.ydk": b"old", "d.rep": "damaged"})
        for arguments, states in (
            (["--dry-run"], ["not-written"] * 2),
            (["--dry-run", "-n"], ["kept", "not-written"]),
        ):
            with self.subTest(arguments=arguments):
                run, objects = self.json_lines(arguments + ["x.rep", "d.rep"])
                self.assertEqual(run.status, 1)
                self.assertEqual([deck["state"] for deck in objects[0]["decks"]], states)
                self.assertEqual(
                    [deck["main"] for deck in objects[0]["decks"]],
                    [main for main, _ in REPLAYS["two"][1]],
                )
                self.assertRegex(objects[1]["message"], r"; 2 of 2 decks read$")
                self.assertEqual(files_below(self.scratch), {b"x.rep", b"x.rep1.ydk", b"d.rep"})
                self.assertEqual(self.read("x.rep1.ydk"), b"old")


if __name__ == "__main__":
    main()
