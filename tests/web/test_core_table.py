"""The WebAssembly core against the native core on the whole fixture table: every replay of
the table through the page's picker, its outcome and sizes against the native core's report,
and every deck file it offers, saved through its link and in the zip, against the deck files
the native converter writes."""
import json
import shutil
import sys
import unittest

from page_session import CONFIG, PageTestCase, convert_natively, deck_files_beside, run

# Where wasm32 meets the 32-bit program's memory limits, as the README's 32-bit column says:
# no 4 GiB body buffer can be had, so nothing is read, where a 64-bit process reads the decks.
WASM32_OUTCOMES = {
    "body-size-4-GiB.rep": "too-large",
}


class CoreTableTest(PageTestCase):
    def test_every_fixture_gives_the_native_outcome_and_deck_files(self):
        fixtures = self.dir / "fixtures"
        fixtures.mkdir()
        run([CONFIG["write_page_fixtures"], fixtures])
        native = {entry["file"]: entry
                  for entry in json.loads((fixtures / "native.json").read_text())}
        natively = self.dir / "native"
        shutil.copytree(fixtures, natively)
        convert_natively(sorted(natively / name for name in native))

        self.browser.pick(sorted(fixtures / name for name in native))
        rows = self.browser.wait_for_rows(len(native))
        self.assertEqual(sorted(row["path"] for row in rows), sorted(native))
        zipped = self.browser.download_all()

        offered = {}
        for index, row in enumerate(rows):
            report = native[row["path"]]
            with self.subTest(fixture=row["path"]):
                expected_files = deck_files_beside(natively / row["path"])
                if row["path"] in WASM32_OUTCOMES:
                    self.assertEqual(row["state"], WASM32_OUTCOMES[row["path"]])
                    self.assertEqual(row["decks"], [])
                    self.assertTrue(expected_files, "the 64-bit core reads this one's decks")
                    continue
                self.assertEqual(row["state"], report["outcome"])
                self.assertEqual(row["declaredBodySize"], report["declaredBodySize"])
                self.assertEqual(row["producedBodySize"], report["producedBodySize"])
                self.assertEqual([(d["main"], d["extra"]) for d in row["decks"]],
                                 [(d["main"], d["extra"]) for d in report["decks"]])
                self.assertEqual([d["number"] for d in row["decks"]], sorted(expected_files))
                for deck in row["decks"]:
                    name = f"{row['path']}{deck['number']}.ydk"
                    self.assertEqual(deck["download"], name)
                    saved = self.browser.download_deck(index, deck["number"] - 1)
                    self.assertEqual(saved, expected_files[deck["number"]], name)
                    offered[name] = saved
        self.assertEqual(zipped, offered)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
