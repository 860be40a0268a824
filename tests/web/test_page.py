"""The page in a headless Chromium: replays through the picker, through drops of File objects
and of real files and folders, a batch of 500, both languages, the layout at desktop and
phone widths, keyboard use, a browser without WebAssembly, the headers it is served with
and the licences it ships. Every deck file is held against the one the native converter
writes for the same replay."""
import shutil
import sys
import unittest
import urllib.request
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

from page_session import (PHONE_WIDTH, PageServer, PageTestCase, artifact_path,
                          convert_natively, deck_files_beside, make_replay)

REPEATED_DECK = "12345678,12345678,12345678,23456789/45678901,45678901"
NOT_A_REPLAY = b"Not a replay: a note left among the replays.\r\n"
BATCH_SIZE = 500
# A File of this many bytes is past the page's cap and is never read.
PAST_THE_READ_CAP = 257 * 1024 * 1024
# Shipped with the page when the project has one.
PROJECT_LICENCE = Path(__file__).resolve().parents[2] / "LICENSE"


def native_decks(replays, base):
    """The native converter's deck files for `replays` (copied first, so that the page's
    inputs stay as they were), keyed as the zip names them: path below `base` + N.ydk."""
    native = base.parent / (base.name + ".native")
    shutil.rmtree(native, ignore_errors=True)
    shutil.copytree(base, native)
    copies = [native / replay.relative_to(base) for replay in replays]
    convert_natively(copies)
    decks = {}
    for copy in copies:
        for number, data in deck_files_beside(copy).items():
            decks[f"{copy.relative_to(native).as_posix()}{number}.ydk"] = data
    return decks


def mixed_replays(folder):
    """A replay with repeated codes, a four-deck one, a damaged one and a text file."""
    folder.mkdir(exist_ok=True)
    repeats = make_replay(folder / "repeats.rep", "--deck", REPEATED_DECK, "--deck", "7/8")
    four = make_replay(folder / "four.rep", "--options", "0x20")
    cut = make_replay(folder / "cut.rep", "--turns", "60000", "--truncate", "3000")
    notes = folder / "notes.txt"
    notes.write_bytes(NOT_A_REPLAY)
    return [repeats, four, cut, notes]


class PickerTest(PageTestCase):
    def test_rows_show_each_outcome_with_its_decks_and_deck_files(self):
        replays = mixed_replays(self.dir / "in")
        expected = native_decks(replays, self.dir / "in")
        self.assertEqual(self.browser.text("#drop-text"), "Drop replay files here")

        self.browser.pick(replays)
        rows = {row["path"]: row for row in self.browser.wait_for_rows(4)}
        self.assertEqual({path: row["state"] for path, row in rows.items()}, {
            "repeats.rep": "converted", "four.rep": "converted", "cut.rep": "damaged",
            "notes.txt": "not-a-replay"})

        repeats = rows["repeats.rep"]["decks"]
        self.assertEqual([(d["main"], d["extra"]) for d in repeats], [(4, 2), (1, 1)])
        self.assertEqual(repeats[0]["mainCodes"], "3 × 12345678, 23456789")
        self.assertEqual(repeats[0]["extraCodes"], "2 × 45678901")
        self.assertEqual([d["download"] for d in rows["four.rep"]["decks"]],
                         [f"four.rep{n}.ydk" for n in range(1, 5)])
        self.assertIn("2 of 2 decks read", rows["cut.rep"]["message"])
        self.assertEqual(len(rows["cut.rep"]["decks"]), 2)
        self.assertIn("not a replay", rows["notes.txt"]["message"])
        self.assertEqual(rows["notes.txt"]["decks"], [])

        self.assertEqual(self.browser.download_deck(0, 0), expected["repeats.rep1.ydk"])
        self.assertEqual(self.browser.download_all(), expected)
        self.assertEqual(self.browser.text("#progress-text"), "4 replays, 8 deck files.")

    def test_the_same_replay_again_is_a_name_clash_until_the_list_is_cleared(self):
        replay = make_replay(self.dir / "final.rep")
        self.browser.pick([replay])
        self.browser.wait_for_rows(1)
        self.browser.pick([replay])
        rows = self.browser.wait_for_rows(2)
        self.assertEqual([row["state"] for row in rows], ["converted", "name-clash"])
        self.assertEqual([d["download"] for d in rows[1]["decks"]], [None, None])
        self.assertEqual(set(self.browser.download_all()), {"final.rep1.ydk", "final.rep2.ydk"})

        self.browser.driver.find_element(By.ID, "clear").click()
        self.browser.wait_for_rows(0)
        self.assertFalse(self.browser.driver.find_element(By.ID, "download-all").is_enabled())
        self.browser.pick([replay])
        self.assertEqual([row["state"] for row in self.browser.wait_for_rows(1)], ["converted"])

    def test_it_converts_with_the_server_gone(self):
        replay = make_replay(self.dir / "offline.rep")
        self.server.close()
        self.browser.pick([replay])
        self.assertEqual([row["state"] for row in self.browser.wait_for_rows(1)], ["converted"])


class DropTest(PageTestCase):
    def test_a_drop_of_file_objects_converts_them(self):
        replays = mixed_replays(self.dir / "in")
        expected = native_decks(replays, self.dir / "in")
        self.browser.drop_bytes([(replay.name, replay.read_bytes()) for replay in replays])
        rows = self.browser.wait_for_rows(4)
        self.assertEqual([(row["path"], row["state"]) for row in rows], [
            ("repeats.rep", "converted"), ("four.rep", "converted"), ("cut.rep", "damaged"),
            ("notes.txt", "not-a-replay")])
        self.assertEqual(self.browser.download_all(), expected)

    def test_a_file_too_large_to_read_says_so(self):
        self.browser.driver.execute_script("""
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(arguments[0])], 'huge.rep'));
            document.body.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true,
                                                                dataTransfer: transfer }));
        """, PAST_THE_READ_CAP)
        [row] = self.browser.wait_for_rows(1)
        self.assertEqual(row["state"], "too-large")
        self.assertIn("larger than 256 MiB", row["message"])
        self.assertEqual(row["decks"], [])

    def test_a_file_that_cannot_be_read_leaves_the_rest_of_the_drop(self):
        good = make_replay(self.dir / "good.rep")
        self.browser.drop_paths([self.dir / "gone.rep", good])
        rows = self.browser.wait_for_rows(2)
        self.assertEqual([(row["path"], row["state"]) for row in rows],
                         [("gone.rep", "unreadable"), ("good.rep", "converted")])
        self.assertIn("could not read", rows[0]["message"])


class FolderTest(PageTestCase):
    """A folder tree with two replays of one name, an old deck file and a text file."""

    def setUp(self):
        super().setUp()
        self.event = self.dir / "event"
        (self.event / "round1").mkdir(parents=True)
        (self.event / "round2").mkdir()
        replays = [make_replay(self.event / "round1" / "game.rep", "--seed", "1"),
                   make_replay(self.event / "round2" / "game.rep", "--seed", "2"),
                   make_replay(self.event / "top.rep", "--options", "0x20")]
        (self.event / "round2" / "game.rep1.ydk").write_bytes(b"an old deck file\r\n")
        (self.event / "notes.txt").write_bytes(NOT_A_REPLAY)
        self.expected = native_decks(replays, self.event)
        self.paths = ["notes.txt", "round1/game.rep", "round2/game.rep", "top.rep"]

    def check_rows_and_zip(self):
        rows = self.browser.wait_for_rows(len(self.paths))
        self.assertEqual([row["path"] for row in rows], self.paths)
        self.assertEqual(rows[0]["state"], "not-a-replay")
        self.assertEqual([d["download"] for d in rows[2]["decks"]],
                         ["game.rep1.ydk", "game.rep2.ydk"])
        self.assertEqual(self.browser.download_all(), self.expected)

    def test_a_dropped_folder_is_walked_without_its_deck_files(self):
        self.browser.drop_paths([self.event])
        self.check_rows_and_zip()

    def test_a_chosen_folder_gives_the_same_rows(self):
        self.browser.pick([self.event], input_id="pick-folder")
        self.check_rows_and_zip()


class BatchTest(PageTestCase):
    def test_500_replays_end_with_the_progress_bar_gone(self):
        folder = self.dir / "batch"
        folder.mkdir()
        distinct = [make_replay(folder / f"distinct{seed}.rep", "--seed", str(seed),
                                "--turns", "4000") for seed in range(8)]
        replays = []
        for i in range(BATCH_SIZE):
            replay = folder / f"replay{i:03}.rep"
            shutil.copyfile(distinct[i % len(distinct)], replay)
            replays.append(replay)
        for replay in distinct:
            replay.unlink()
        expected = native_decks(replays, folder)

        # Watches the progress bar from before the batch, as a user would see it.
        self.browser.driver.execute_script("""
            const progress = document.getElementById('progress');
            window.progressShown = 0;
            new MutationObserver(() => { if (!progress.hidden) window.progressShown++; })
                .observe(progress, { attributes: true });
        """)
        self.browser.pick(replays)
        rows = self.browser.wait_for_rows(BATCH_SIZE)
        self.assertGreater(self.browser.driver.execute_script("return window.progressShown"), 0)
        self.assertEqual({row["state"] for row in rows}, {"converted"})
        self.assertFalse(self.browser.driver.find_element(By.ID, "progress").is_displayed())
        self.assertEqual(self.browser.text("#progress-text"), "500 replays, 1000 deck files.")
        self.assertEqual(self.browser.download_all(), expected)


class LanguageTest(PageTestCase):
    language = "zh-CN"

    def test_chinese_from_the_browser_and_english_by_the_switch(self):
        self.assertEqual(self.browser.text("#drop-text"), "把录像文件拖放到这里")
        self.browser.pick([make_replay(self.dir / "录像.rep")])
        [row] = self.browser.wait_for_rows(1)
        self.assertEqual((row["path"], row["state"], row["label"]),
                         ("录像.rep", "converted", "已转换"))
        self.assertEqual(self.browser.text("#download-all"), "全部下载 (.zip)")

        Select(self.browser.driver.find_element(By.ID, "language")).select_by_value("en")
        self.assertEqual(self.browser.text("#drop-text"), "Drop replay files here")
        [row] = self.browser.rows()
        self.assertEqual((row["state"], row["label"]), ("converted", "converted"))
        self.assertEqual(self.browser.driver.execute_script("return document.documentElement.lang"),
                         "en")


class LayoutTest(PageTestCase):
    def test_screenshots_after_a_drop_at_desktop_and_phone_widths(self):
        replays = mixed_replays(self.dir / "in")
        self.browser.drop_bytes([(replay.name, replay.read_bytes()) for replay in replays])
        self.browser.wait_for_rows(4)
        self.browser.driver.save_screenshot(str(artifact_path("page-desktop.png")))

        # A phone's screen: a window that narrow is below what a desktop window allows.
        self.browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": PHONE_WIDTH, "height": 844, "deviceScaleFactor": 1, "mobile": True})
        scroll_width, client_width = self.browser.driver.execute_script(
            "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
        self.assertEqual(client_width, PHONE_WIDTH)
        self.assertLessEqual(scroll_width, client_width, "the page scrolls sideways")
        self.browser.driver.save_screenshot(str(artifact_path(f"page-{PHONE_WIDTH}px.png")))

    def test_every_control_is_reachable_by_keyboard_and_named(self):
        self.browser.pick([make_replay(self.dir / "keys.rep")])
        self.browser.wait_for_rows(1)
        driver = self.browser.driver
        controls = driver.find_elements(By.CSS_SELECTOR, "select, button, a[href]")
        expected = {c.get_attribute("id") or c.get_attribute("download") for c in controls}
        reached = set()
        for _ in range(2 * len(controls)):
            ActionChains(driver).send_keys(Keys.TAB).perform()
            focused = driver.switch_to.active_element
            if focused.tag_name == "body":  # past the last control, before the first again
                continue
            reached.add(focused.get_attribute("id") or focused.get_attribute("download"))
            self.assertNotEqual(focused.accessible_name.strip(), "",
                                focused.get_attribute("outerHTML"))
        self.assertLessEqual(expected, reached)
        self.assertIn("keys.rep1.ydk", reached)


class NoWebAssemblyTest(PageTestCase):
    loads_the_core = False

    def test_says_what_is_missing_and_offers_nothing(self):
        # Chromium keeps WebAssembly whatever its flags say: the page's scripts are made to
        # find none, as in a browser that lacks it.
        self.browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "delete globalThis.WebAssembly;"})
        self.browser.open(core=False)
        warning = self.browser.driver.find_element(By.ID, "warning")
        self.assertTrue(warning.is_displayed())
        self.assertIn("cannot run WebAssembly", warning.text)
        for control in ("choose-files", "choose-folder"):
            self.assertFalse(self.browser.driver.find_element(By.ID, control).is_enabled())


class HeadersTest(PageTestCase):
    def test_every_file_comes_with_the_meta_tags_policy_and_more(self):
        page = urllib.request.urlopen(self.server.url).read().decode()
        meta = page.split('http-equiv="Content-Security-Policy" content="')[1].split('"')[0]
        self.assertIn("default-src 'self'", meta)
        self.assertIn("script-src 'self' 'wasm-unsafe-eval'", meta)
        for name, kind in [("", "text/html"), ("convert_worker.js", "text/javascript"),
                           ("pelmora_core.wasm", "application/wasm"),
                           ("fflate.js", "text/javascript")]:
            with self.subTest(file=name), urllib.request.urlopen(self.server.url + name) as reply:
                self.assertEqual(reply.headers["Content-Security-Policy"],
                                 meta + "; frame-ancestors 'none'")
                self.assertEqual(reply.headers["X-Content-Type-Options"], "nosniff")
                self.assertTrue(reply.headers["Content-Type"].startswith(kind))

    def test_the_licences_ship_with_the_page(self):
        licences = [("fflate-LICENSE.txt", b"MIT License")]
        if PROJECT_LICENCE.exists():
            licences.append(("LICENSE.txt", PROJECT_LICENCE.read_bytes()))
        for name, text in licences:
            with self.subTest(file=name), urllib.request.urlopen(self.server.url + name) as reply:
                self.assertTrue(reply.headers["Content-Type"].startswith("text/plain"))
                self.assertIn(text, reply.read())

    def test_the_page_cannot_reach_another_origin(self):
        elsewhere = PageServer()
        self.addCleanup(elsewhere.close)
        outcome = self.browser.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(() => done('fetched'), () => done('refused'));
        """, elsewhere.url)
        self.assertEqual(outcome, "refused")
        refusals = self.browser.console_errors()
        self.assertTrue(refusals and all("Content Security Policy" in e for e in refusals), refusals)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
