"""The WebAssembly core against the native core on the whole fixture table: the table's folder
through the page's folder picker, every row's outcome and sizes against the native core's
report under the same body limit, every deck file it offers, saved through its link and in the
zip, against the deck files the native converter writes; and the rows only the page has to get
right: sizes past 2^31 shown unsigned, a direction override shown and isolated, names too long
to save shortened, and one name in two folders saved under two."""
import json
import shutil
import tempfile
from pathlib import Path

from ctest_rows import main
from page_session import CONFIG, PageTestCase, convert_natively, deck_files_beside, run

SAVED_NAME_BYTES = 244
LONG_NAMES = ("n" * 251 + ".rep", "录" * 81 + ".rep")
OVERRIDE = "game\u202Epxe.rep"


def shown(path):
    """A path as its row shows it: its one invisible character as its code point."""
    return path.replace("\u202E", "U+202E")


# The row of a path, brought onto the screen: where its path and state box lie, left to right,
# its head's text as rendered, and what holds the path in its first save link.
ORDER_SCRIPT = """
const row = Array.from(document.querySelectorAll('#replays .replay'))
    .find((r) => r.querySelector('.path').textContent === arguments[0]);
row.scrollIntoView();
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => {
    const path = row.querySelector('.path');
    const box = (node) => node.getBoundingClientRect();
    done({ tag: path.tagName, text: row.querySelector('.replay-head').innerText,
           pathRight: box(path).right, stateLeft: box(row.querySelector('.state')).left,
           link: row.querySelector('a.save bdi').tagName });
}));
"""


class CoreTableTest(PageTestCase):
    def test_every_fixture_gives_the_native_outcome_and_deck_files(self):
        fixtures = self.dir / "fixtures"
        fixtures.mkdir()
        run([CONFIG["write_page_fixtures"], fixtures, self.dir / "native.json"])
        native = {
            shown(entry["file"]): entry
            for entry in json.loads((self.dir / "native.json").read_text())
        }
        # The native converter, as the dialog, takes paths of at most 259 bytes and writes its
        # deck files beside them: it converts copies under short names.
        natively = Path(tempfile.mkdtemp(prefix="pelmora-native-"))
        self.addCleanup(shutil.rmtree, natively, ignore_errors=True)
        copies = {}
        for number, entry in enumerate(native.values()):
            copies[entry["file"]] = natively / f"{number:02}.rep"
            shutil.copyfile(fixtures / entry["file"], copies[entry["file"]])
        convert_natively(sorted(copies.values()))

        self.browser.pick([fixtures], input_id="pick-folder")
        rows = self.browser.wait_for_rows(len(native))
        # The chosen folder's name is the first part of every path.
        for row in rows:
            self.assertTrue(row["path"].startswith("fixtures/"), row["path"])
            row["path"] = row["path"].removeprefix("fixtures/")
        self.assertEqual(sorted(row["path"] for row in rows), sorted(native))
        zipped = self.browser.download_all()

        offered = {}
        saved_names = {}
        for index, row in enumerate(rows):
            report = native[row["path"]]
            with self.subTest(fixture=row["path"]):
                expected_files = deck_files_beside(copies[report["file"]])
                self.assertEqual(row["state"], report["outcome"])
                self.assertEqual(row["declaredBodyBytes"], str(report["declaredBodyBytes"]))
                self.assertEqual(row["unpackedBodyBytes"], str(report["unpackedBodyBytes"]))
                self.assertEqual(
                    [(d["main"], d["extra"]) for d in row["decks"]],
                    [(d["main"], d["extra"]) for d in report["decks"]],
                )
                # The dialog reads without the page's body limit: it may write decks the page's
                # core, under that limit, rightly does not read.
                self.assertEqual(
                    [d["number"] for d in row["decks"]], list(range(1, len(report["decks"]) + 1))
                )
                for deck in row["decks"]:
                    name = f"{report['file']}{deck['number']}.ydk"
                    saved_name, saved = self.browser.download_deck(index, deck["number"] - 1)
                    self.assertEqual(saved, expected_files[deck["number"]], name)
                    # The zip holds each under its folders and its own name, made as a link's.
                    folders, _, own = f"fixtures/{report['file']}".rpartition("/")
                    own_name = saved_name if folders == "fixtures" else f"{own}{deck['number']}.ydk"
                    self.assertEqual(deck["link"], f"Save {saved_name}")
                    offered[f"{folders}/{own_name}"] = saved
                    saved_names[name] = saved_name
        self.assertEqual(zipped, offered)
        rows = {native[row["path"]]["file"]: row for row in rows}

        with self.subTest("sizes past 2^31 are unsigned"):
            for path, size in [
                ("body-size-4-GiB.rep", "4294967295"),
                ("body-size-0x80000000.rep", "2147483648"),
            ]:
                self.assertEqual(rows[path]["declaredBodyBytes"], size)
            self.assertEqual(rows["body-size-0x80000000.rep"]["state"], "too-large")
            self.assertIn(
                "body of 2147483648 bytes is over the page's limit of 256 MiB",
                rows["body-size-0x80000000.rep"]["message"],
            )

        with self.subTest("a direction override stays inside its name"):
            order = self.browser.driver.execute_async_script(
                ORDER_SCRIPT, f"fixtures/{shown(OVERRIDE)}"
            )
            self.assertEqual((order["tag"], order["link"]), ("BDI", "BDI"))
            self.assertEqual(order["text"], f"fixtures/{shown(OVERRIDE)} converted")
            self.assertLess(order["pathRight"], order["stateLeft"])
            self.assertEqual(saved_names[f"{OVERRIDE}1.ydk"], "game_pxe.rep1.ydk")

        with self.subTest("a name too long to save is shortened, and the row says so"):
            for long_name in LONG_NAMES:
                for number in (1, 2):
                    saved = saved_names[f"{long_name}{number}.ydk"]
                    self.assertLessEqual(len(saved.encode()), SAVED_NAME_BYTES)
                    self.assertTrue(saved.endswith(f"…{number}.ydk"), saved)
                    self.assertTrue(long_name.startswith(saved[: -len(f"…{number}.ydk")]))
                self.assertIn("too long for a file name", rows[long_name]["message"])

        with self.subTest("one name in two folders is saved under two"):
            self.assertEqual(
                [saved_names[f"round{n}/game.rep1.ydk"] for n in (1, 2)],
                ["fixtures_round1_game.rep1.ydk", "fixtures_round2_game.rep1.ydk"],
            )
            self.assertEqual(saved_names["two-decks.rep1.ydk"], "two-decks.rep1.ydk")

        self.assertEqual(len(set(saved_names.values())), len(saved_names))


if __name__ == "__main__":
    main(verbosity=2)
