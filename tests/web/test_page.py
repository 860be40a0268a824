"""The page in a headless Chromium: replays through the picker, through drops of File objects
and of real files and folders, a batch of 5,000, both languages, the layout at desktop and
phone widths, keyboard use and axe-core's audit, the zip's names as Info-ZIP reads them, the
page offline and installable, its memory budget against crafted files, a browser without
WebAssembly, the headers it is served with and the licences it ships. Every deck file is held
against the one the native converter writes for the same replay."""
import base64
import io
import json
import os
import random
import re
import shutil
import time
import urllib.parse
import urllib.request
import zipfile
from pathlib import Path

from selenium.common.exceptions import JavascriptException, TimeoutException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

from ctest_rows import main
from page_session import (
    CONFIG,
    DESKTOP,
    PHONE_WIDTH,
    PageServer,
    PageTestCase,
    artifact_path,
    convert_natively,
    deck_files_beside,
    make_replay,
    run,
)

REPEATED_DECK = "12345678,12345678,12345678,23456789/45678901,45678901"
NOT_A_REPLAY = b"Not a replay: a note left among the replays.\r\n"
BATCH_SIZE = 5000
# A File of this many bytes is past the page's cap and is never read.
PAST_THE_READ_CAP = 257 * 1024 * 1024
MIB = 1024 * 1024
# Files read together, each past what may be read ahead, and what the renderer may hold beyond
# the page's budget: the page itself, and a fresh worker's memory before it says what it is.
LARGE_FILES = 6
LARGE_FILE_BYTES = 200 * MIB
READ_HEADROOM_MIB = 128
# Shipped with the page when the project has one.
PROJECT_LICENCE = Path(__file__).resolve().parents[2] / "LICENSE"

# Counts the blob URLs the page makes from here on.
COUNT_URLS_SCRIPT = """
window.madeUrls = 0;
const make = URL.createObjectURL.bind(URL);
URL.createObjectURL = (blob) => { window.madeUrls++; return make(blob); };
"""
# Opens the first save link's menu on every frame until told to stop, as a user who saves a
# deck while the rest of the batch is still being listed.
USE_FIRST_LINK_SCRIPT = """
window.firstLinkUses = 0;
const use = () => {
    if (window.stopFirstLinkUses) {
        return;
    }
    const link = document.querySelector('#replays a.save');
    if (link) {
        link.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
        window.firstLinkUses++;
    }
    requestAnimationFrame(use);
};
requestAnimationFrame(use);
"""
# The names the save links of rows `from` to `to` save under, each link's menu opened first.
SAVED_NAMES_SCRIPT = """
const [from, to] = arguments;
return Array.from(document.querySelectorAll('#replays .replay')).slice(from, to).flatMap((row) =>
    Array.from(row.querySelectorAll('a.save'), (link) => {
        link.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
        return link.download;
    }));
"""
# Counts the files a dropped folder's entries are asked for, and the most asked for at once:
# the entries' classes are reached through the drop, as the page reaches them.
COUNT_FILES_ASKED_SCRIPT = """
window.filesAsked = { now: 0, most: 0, all: 0 };
const counted = new Set();
const countFiles = (kind) => {
    if (counted.has(kind)) {
        return;
    }
    counted.add(kind);
    const file = kind.file;
    kind.file = function (resolve, reject) {
        const asked = window.filesAsked;
        asked.now++;
        asked.all++;
        asked.most = Math.max(asked.most, asked.now);
        const answered = (then) => (value) => { asked.now--; if (then) then(value); };
        file.call(this, answered(resolve), answered(reject));
    };
};
const countFolders = (kind) => {
    if (counted.has(kind)) {
        return;
    }
    counted.add(kind);
    const createReader = kind.createReader;
    kind.createReader = function () {
        const reader = createReader.call(this);
        const readEntries = reader.readEntries.bind(reader);
        reader.readEntries = (then, failed) => readEntries((entries) => {
            for (const entry of entries) {
                (entry.isDirectory ? countFolders : countFiles)(Object.getPrototypeOf(entry));
            }
            then(entries);
        }, failed);
        return reader;
    };
};
const getAsEntry = DataTransferItem.prototype.webkitGetAsEntry;
DataTransferItem.prototype.webkitGetAsEntry = function () {
    const entry = getAsEntry.call(this);
    if (entry && entry.isDirectory) {
        countFolders(Object.getPrototypeOf(entry));
    }
    return entry;
};
"""
# Keeps every text the batch line shows from here on.
WATCH_BATCH_SCRIPT = """
const text = document.getElementById('progress-text');
window.batchTexts = [];
new MutationObserver(() => window.batchTexts.push(text.textContent))
    .observe(text, { childList: true, characterData: true, subtree: true });
"""

# Fills the origin's private file system with [{path, base64}] (a path ending in "/" is a
# folder), everything of before removed.
FILL_PRIVATE_FILES_SCRIPT = """
const [files, done] = arguments;
(async () => {
    const root = await navigator.storage.getDirectory();
    for await (const name of root.keys()) {
        await root.removeEntry(name, { recursive: true });
    }
    for (const { path, base64 } of files) {
        const parts = path.split('/');
        const last = parts.pop();
        let folder = root;
        for (const part of parts) {
            folder = await folder.getDirectoryHandle(part, { create: true });
        }
        if (last === '') {
            continue;
        }
        const writable = await (await folder.getFileHandle(last, { create: true })).createWritable();
        await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
        await writable.close();
    }
    done(true);
})();
"""
# Every file of the origin's private file system whose name ends in `suffix`: {path: base64}.
READ_PRIVATE_FILES_SCRIPT = """
const [suffix, done] = arguments;
(async () => {
    const found = {};
    const walk = async (folder, path) => {
        for await (const entry of folder.values()) {
            if (entry.kind === 'directory') {
                await walk(entry, path + entry.name + '/');
            } else if (entry.name.endsWith(suffix)) {
                const bytes = new Uint8Array(await (await entry.getFile()).arrayBuffer());
                found[path + entry.name] = btoa(String.fromCharCode(...bytes));
            }
        }
    };
    await walk(await navigator.storage.getDirectory(), '');
    done(found);
})();
"""
# The folder picker answers with the private file system's folder "in": as it is, or, as
# arguments say, one refused as a whole, or one with a sub-folder "locked" that cannot be read.
PICK_PRIVATE_FOLDER_SCRIPT = """
const [refused, locked] = arguments;
window.showDirectoryPicker = async (options) => {
    window.pickerOptions = options;
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('in');
    if (refused) {
        return { kind: 'directory', name: folder.name, queryPermission: async () => 'prompt',
            requestPermission: async () => 'denied', values: () => folder.values() };
    }
    if (!locked) {
        return folder;
    }
    const shut = { kind: 'directory', name: 'locked', values: async function* () {
        throw new DOMException('Refused.', 'NotAllowedError');
    } };
    return { kind: 'directory', name: folder.name,
        queryPermission: (mode) => folder.queryPermission(mode),
        requestPermission: (mode) => folder.requestPermission(mode),
        getFileHandle: (name, options) => folder.getFileHandle(name, options),
        values: async function* () {
            yield shut;
            yield* folder.values();
        } };
};
document.getElementById('convert-in-place').click();
"""
# What each row's decks say of their files written in place.
WRITTEN_SCRIPT = """
return Array.from(document.querySelectorAll('#replays .replay'), (row) =>
    Array.from(row.querySelectorAll('.deck'), (deck) =>
        deck.querySelector('.written, .deck-failed')?.textContent ?? null));
"""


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


def copies_of_replays(folder, count, turns="4000"):
    """`count` replays in `folder`, copies of eight distinct ones."""
    folder.mkdir(parents=True, exist_ok=True)
    distinct = [
        make_replay(folder / f"distinct{seed}.bin", "--seed", str(seed), "--turns", turns)
        for seed in range(1, 9)
    ]
    replays = []
    for i in range(count):
        replay = folder / f"replay{i:04}.rep"
        shutil.copyfile(distinct[i % len(distinct)], replay)
        replays.append(replay)
    for replay in distinct:
        replay.unlink()
    return replays


def zero_deck_replay(path, codes, padding=0):
    """A body bomb: a replay whose first deck is `codes` codes of 0, its second one code, and
    `padding` bytes of zeros after them that give no text."""
    run([CONFIG["write_page_fixtures"], "--zero-deck", codes, padding, path])
    return Path(path)


class PickerTest(PageTestCase):
    def test_rows_show_each_outcome_with_its_decks_and_deck_files(self):
        replays = mixed_replays(self.dir / "in")
        expected = native_decks(replays, self.dir / "in")
        self.assertEqual(self.browser.text("#drop-text"), "Drop replay files here")

        self.browser.pick(replays)
        rows = self.browser.wait_for_rows(4)
        by_path = {row["path"]: row for row in rows}
        self.assertEqual(
            {path: row["state"] for path, row in by_path.items()},
            {
                "repeats.rep": "converted",
                "four.rep": "converted",
                "cut.rep": "damaged",
                "notes.txt": "not-a-replay",
            },
        )

        repeats = by_path["repeats.rep"]["decks"]
        self.assertEqual([(d["main"], d["extra"]) for d in repeats], [(4, 2), (1, 1)])
        self.assertEqual(
            self.browser.shown_codes(0), [["3 × 12345678, 23456789", "2 × 45678901"], ["7", "8"]]
        )
        self.assertEqual(
            [d["link"] for d in by_path["four.rep"]["decks"]],
            [f"Save four.rep{n}.ydk" for n in range(1, 5)],
        )
        self.assertIn("2 of 2 decks read", by_path["cut.rep"]["message"])
        self.assertEqual(len(by_path["cut.rep"]["decks"]), 2)
        self.assertIn("not a replay", by_path["notes.txt"]["message"])
        self.assertEqual(by_path["notes.txt"]["decks"], [])

        self.assertEqual(
            self.browser.download_deck(0, 0), ("repeats.rep1.ydk", expected["repeats.rep1.ydk"])
        )
        self.assertEqual(self.browser.download_all(), expected)
        self.assertEqual(
            self.browser.text("#progress-text"),
            "4 files: 2 converted, 1 damaged, 1 not a replay; 8 deck files.",
        )

    def test_the_same_replay_again_is_a_name_clash_until_the_list_is_cleared(self):
        replay = make_replay(self.dir / "final.rep")
        self.browser.pick([replay])
        self.browser.wait_for_rows(1)
        self.assertEqual(self.browser.text("#progress-text"), "1 replay converted; 2 deck files.")
        self.browser.pick([replay])
        rows = self.browser.wait_for_rows(2)
        self.assertEqual([row["state"] for row in rows], ["converted", "name-clash"])
        self.assertEqual([d["link"] for d in rows[1]["decks"]], [None, None])
        self.assertEqual(set(self.browser.download_all()), {"final.rep1.ydk", "final.rep2.ydk"})

        # Cleared by keyboard: the focus goes on to a control, not to the page's body.
        driver = self.browser.driver
        driver.execute_script("document.getElementById('clear').focus()")
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        self.browser.wait_for_rows(0)
        self.assertEqual(driver.switch_to.active_element.get_attribute("id"), "choose-files")
        self.assertFalse(driver.find_element(By.ID, "download-all").is_enabled())
        self.browser.pick([replay])
        self.assertEqual([row["state"] for row in self.browser.wait_for_rows(1)], ["converted"])

    def test_progress_counts_the_batch_in_hand(self):
        replays = copies_of_replays(self.dir / "in", 201)
        self.browser.pick(replays[:1])
        self.browser.wait_for_rows(1)
        self.browser.driver.execute_script(WATCH_BATCH_SCRIPT)
        self.browser.pick(replays[1:])
        self.browser.wait_for_rows(201, filled=False)
        texts = self.browser.driver.execute_script("return window.batchTexts")
        progress = [text for text in texts if text.startswith("Converting")]
        self.assertTrue(progress, texts)
        self.assertEqual([text for text in progress if not text.endswith(" of 200")], [])
        self.assertEqual(texts[-1], "201 replays converted; 402 deck files.")

    def test_it_converts_with_the_server_gone(self):
        replay = make_replay(self.dir / "offline.rep")
        self.server.close()
        self.browser.pick([replay])
        self.assertEqual([row["state"] for row in self.browser.wait_for_rows(1)], ["converted"])


class DropTest(PageTestCase):
    def test_a_drop_of_file_objects_converts_them(self):
        replays = mixed_replays(self.dir / "in")
        expected = native_decks(replays, self.dir / "in")
        self.browser.drop_bytes(
            [(replay.name, replay.read_bytes()) for replay in replays] + [("empty.rep", b"")]
        )
        rows = self.browser.wait_for_rows(5)
        self.assertEqual(
            [(row["path"], row["state"]) for row in rows],
            [
                ("repeats.rep", "converted"),
                ("four.rep", "converted"),
                ("cut.rep", "damaged"),
                ("notes.txt", "not-a-replay"),
                ("empty.rep", "not-a-replay"),
            ],
        )
        self.assertIn("could not be unpacked", rows[3]["message"])
        self.assertEqual(rows[4]["message"], "The file is empty: it is not a replay.")
        self.assertEqual(
            self.browser.text("#progress-text"),
            "5 files: 2 converted, 1 damaged, 2 not a replay; 8 deck files.",
        )
        self.assertEqual(self.browser.download_all(), expected)

    def test_a_file_too_large_to_read_says_so(self):
        self.browser.driver.execute_script(
            """
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(arguments[0])], 'huge.rep'));
            document.body.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true,
                                                                dataTransfer: transfer }));
        """,
            PAST_THE_READ_CAP,
        )
        [row] = self.browser.wait_for_rows(1)
        self.assertEqual(row["state"], "too-large")
        self.assertIn("larger than 256 MiB", row["message"])
        self.assertEqual(row["decks"], [])

    def test_a_file_that_cannot_be_read_leaves_the_rest_of_the_drop(self):
        good = make_replay(self.dir / "good.rep")
        self.browser.drop_paths([self.dir / "gone.rep", good])
        rows = self.browser.wait_for_rows(2)
        self.assertEqual(
            [(row["path"], row["state"]) for row in rows],
            [("gone.rep", "unreadable"), ("good.rep", "converted")],
        )
        self.assertIn("could not read", rows[0]["message"])

    def test_a_folder_with_no_replay_says_so(self):
        empty = self.dir / "empty"
        empty.mkdir()
        decks_only = self.dir / "decks-only"
        decks_only.mkdir()
        (decks_only / "old.rep1.ydk").write_bytes(b"an old deck file\r\n")
        for folder in (empty, decks_only):
            with self.subTest(folder=folder.name):
                self.browser.driver.execute_script(
                    "document.getElementById('progress-text').textContent = ''"
                )
                self.browser.drop_paths([folder])
                self.browser.wait_for(lambda: self.browser.text("#progress-text"), "a message")
                self.assertEqual(
                    self.browser.text("#progress-text"),
                    "No replay found: what was given holds no file, or only deck " "files (.ydk).",
                )
                self.assertEqual(self.browser.row_count(), 0)

    def test_a_folder_is_announced_at_once_and_read_a_slice_at_a_time(self):
        folder = self.dir / "event"
        copies_of_replays(folder, 300)
        self.browser.driver.execute_script(WATCH_BATCH_SCRIPT)
        self.browser.driver.execute_script(COUNT_FILES_ASKED_SCRIPT)
        self.browser.drop_paths([folder])
        self.browser.wait_for_rows(300, filled=False)
        texts = self.browser.driver.execute_script("return window.batchTexts")
        self.assertTrue(texts[0].startswith("Reading the folder: "), texts[:3])
        # Chromium answers all the files asked for at once in one task: a slice at a time
        # keeps each short.
        asked = self.browser.driver.execute_script("return window.filesAsked")
        self.assertEqual(asked["all"], 300)
        self.assertLessEqual(asked["most"], 50)


class FolderTest(PageTestCase):
    """A folder tree with two replays of one name, an old deck file and a text file."""

    def setUp(self):
        super().setUp()
        self.base = self.dir / "in"
        self.event = self.base / "event"
        (self.event / "round1").mkdir(parents=True)
        (self.event / "round2").mkdir()
        replays = [
            make_replay(self.event / "round1" / "game.rep", "--seed", "1"),
            make_replay(self.event / "round2" / "game.rep", "--seed", "2"),
            make_replay(self.event / "top.rep", "--options", "0x20"),
        ]
        (self.event / "round2" / "game.rep1.ydk").write_bytes(b"an old deck file\r\n")
        (self.event / "notes.txt").write_bytes(NOT_A_REPLAY)
        self.expected = native_decks(replays, self.base)
        self.paths = [
            "event/notes.txt",
            "event/round1/game.rep",
            "event/round2/game.rep",
            "event/top.rep",
        ]

    def check_rows_zip_and_names(self):
        rows = self.browser.wait_for_rows(len(self.paths))
        self.assertEqual([row["path"] for row in rows], self.paths)
        self.assertEqual(rows[0]["state"], "not-a-replay")
        # Each link says the name its file is saved under.
        self.assertEqual(
            [d["link"] for d in rows[2]["decks"]],
            ["Save event_round2_game.rep1.ydk", "Save event_round2_game.rep2.ydk"],
        )
        self.assertEqual(self.browser.download_all(), self.expected)
        saved = [self.browser.download_deck(row, 0) for row in (1, 2, 3)]
        self.assertEqual(
            saved,
            [
                ("event_round1_game.rep1.ydk", self.expected["event/round1/game.rep1.ydk"]),
                ("event_round2_game.rep1.ydk", self.expected["event/round2/game.rep1.ydk"]),
                ("top.rep1.ydk", self.expected["event/top.rep1.ydk"]),
            ],
        )

    def test_a_dropped_folder_is_walked_without_its_deck_files(self):
        self.browser.drop_paths([self.event])
        self.check_rows_zip_and_names()

    def test_a_chosen_folder_gives_the_same_rows(self):
        self.browser.pick([self.event], input_id="pick-folder")
        self.check_rows_zip_and_names()

    def test_folders_given_apart_keep_their_names_in_the_paths(self):
        rounds = [self.event / "round1", self.event / "round2"]
        expected = native_decks([folder / "game.rep" for folder in rounds], self.event)
        drop = self.browser.drop_paths

        def pick(paths):
            return self.browser.pick(paths, input_id="pick-folder")

        # A saved name, once decided, stays: a later replay of the same name gets its path.
        ways = [
            (
                "dropped together",
                [(drop, rounds)],
                ["round1_game.rep1.ydk", "round2_game.rep1.ydk"],
            ),
            (
                "dropped one after the other",
                [(drop, rounds[:1]), (drop, rounds[1:])],
                ["game.rep1.ydk", "round2_game.rep1.ydk"],
            ),
            (
                "chosen one after the other",
                [(pick, rounds[:1]), (pick, rounds[1:])],
                ["game.rep1.ydk", "round2_game.rep1.ydk"],
            ),
        ]
        for way, gifts, names in ways:
            with self.subTest(way):
                self.browser.driver.execute_script("document.getElementById('clear').click()")
                self.browser.wait_for_rows(0)
                given = 0
                for give, paths in gifts:
                    give(paths)
                    given += len(paths)
                    rows = self.browser.wait_for_rows(given)
                self.assertEqual(
                    [(row["path"], row["state"]) for row in rows],
                    [("round1/game.rep", "converted"), ("round2/game.rep", "converted")],
                )
                self.assertEqual(self.browser.download_all(), expected)
                saved = [self.browser.download_deck(row, 0) for row in (0, 1)]
                self.assertEqual(
                    saved,
                    [
                        (names[0], expected["round1/game.rep1.ydk"]),
                        (names[1], expected["round2/game.rep1.ydk"]),
                    ],
                )


class InPlaceTest(PageTestCase):
    """A folder converted in place: the picker answers with a folder of the origin's private
    file system, filled by the test, and the page's own handle code writes the deck files."""

    def setUp(self):
        super().setUp()
        base = self.dir / "in"
        (base / "round2").mkdir(parents=True)
        self.replays = mixed_replays(base / "round1") + [
            make_replay(base / "round2" / "final.rep", "--options", "0x20")
        ]
        self.expected = {
            f"in/{path}": data for path, data in native_decks(self.replays, base).items()
        }
        files = [
            {
                "path": p.relative_to(self.dir).as_posix(),
                "base64": base64.b64encode(p.read_bytes()).decode(),
            }
            for p in self.replays
        ]
        # A deck file left by an earlier run, to be replaced, and a folder where a deck file
        # would go, which cannot be written.
        files.append(
            {
                "path": "in/round1/repeats.rep1.ydk",
                "base64": base64.b64encode(b"old deck, longer than the new one" * 9).decode(),
            }
        )
        files.append({"path": "in/round2/final.rep3.ydk/", "base64": ""})
        self.assertTrue(self.browser.driver.execute_async_script(FILL_PRIVATE_FILES_SCRIPT, files))

    def private_decks(self):
        found = self.browser.driver.execute_async_script(READ_PRIVATE_FILES_SCRIPT, ".ydk")
        return {path: base64.b64decode(data) for path, data in found.items()}

    def test_deck_files_are_written_beside_their_replays_and_replace_old_ones(self):
        driver = self.browser.driver
        self.assertTrue(driver.find_element(By.ID, "convert-in-place").is_displayed())
        driver.execute_script(PICK_PRIVATE_FOLDER_SCRIPT, False, False)
        rows = self.browser.wait_for_rows(5)
        self.assertEqual(
            driver.execute_script("return window.pickerOptions"), {"mode": "readwrite"}
        )
        self.assertEqual(
            [(row["path"], row["state"]) for row in rows],
            [
                ("in/round1/cut.rep", "damaged"),
                ("in/round1/four.rep", "converted"),
                ("in/round1/notes.txt", "not-a-replay"),
                ("in/round1/repeats.rep", "converted"),
                ("in/round2/final.rep", "write-failed"),
            ],
        )
        self.assertEqual([d["link"] for row in rows for d in row["decks"]], [None] * 12)
        written = driver.execute_script(WRITTEN_SCRIPT)
        self.assertEqual(written[1], [f"written as four.rep{n}.ydk" for n in range(1, 5)])
        self.assertEqual(written[4][2], "could not be written (TypeMismatchError)")
        self.assertIn(
            "Deck 3: the deck file could not be written beside the replay", rows[4]["message"]
        )

        failed = "in/round2/final.rep3.ydk"
        self.assertEqual(
            self.private_decks(),
            {path: data for path, data in self.expected.items() if path != failed},
        )
        self.assertEqual(list(self.browser.download_dir.iterdir()), [])
        self.assertEqual(
            self.browser.text("#progress-text"),
            "5 files: 2 converted, 1 damaged, 1 not a replay, 1 write failed; " "11 deck files.",
        )
        self.assertFalse(driver.find_element(By.ID, "download-all").is_enabled())

    def test_a_refused_folder_is_a_row_of_its_own_and_nothing_is_written(self):
        driver = self.browser.driver
        driver.execute_script(PICK_PRIVATE_FOLDER_SCRIPT, True, False)
        rows = self.browser.wait_for_rows(1)
        self.assertEqual(
            [(row["path"], row["state"], row["label"]) for row in rows],
            [("in/", "permission-refused", "permission refused")],
        )
        self.assertIn("not given leave", rows[0]["message"])
        self.assertEqual(set(self.private_decks()), {"in/round1/repeats.rep1.ydk"})

        driver.execute_script("document.getElementById('clear').click()")
        self.browser.wait_for_rows(0)
        driver.execute_script(PICK_PRIVATE_FOLDER_SCRIPT, False, True)
        rows = self.browser.wait_for_rows(6)
        self.assertEqual((rows[0]["path"], rows[0]["state"]), ("in/locked/", "permission-refused"))
        self.assertEqual(
            [row["path"] for row in rows[1:]],
            [
                "in/round1/cut.rep",
                "in/round1/four.rep",
                "in/round1/notes.txt",
                "in/round1/repeats.rep",
                "in/round2/final.rep",
            ],
        )


# Clicks Stop as soon as the first row is listed.
STOP_AT_FIRST_ROW_SCRIPT = """
new MutationObserver((changes, observer) => {
    if (document.querySelector('#replays .replay')) {
        observer.disconnect();
        document.getElementById('stop').click();
    }
}).observe(document.getElementById('replays'), { childList: true, subtree: true });
"""


class ControlTest(PageTestCase):
    def test_stop_ends_the_batch_and_keeps_the_rows_done(self):
        replays = copies_of_replays(self.dir / "in", 2000)
        driver = self.browser.driver
        self.assertFalse(driver.find_element(By.ID, "stop").is_displayed())
        driver.execute_script(STOP_AT_FIRST_ROW_SCRIPT)
        self.browser.pick(replays)
        self.browser.wait_for(self.browser.idle, "the batch to stop")
        kept = self.browser.row_count()
        self.assertTrue(0 < kept < 2000, kept)
        self.assertFalse(driver.find_element(By.ID, "stop").is_displayed())
        self.assertEqual(driver.switch_to.active_element.get_attribute("id"), "choose-files")
        self.assertEqual(
            self.browser.text("#progress-text"),
            f"Stopped. {kept} replays converted; {2 * kept} deck files.",
        )
        time.sleep(1)
        self.assertEqual(self.browser.row_count(), kept)
        self.assertTrue(all(row["state"] == "converted" for row in self.browser.rows()))

        # The pool takes new replays after a stop.
        self.browser.pick([make_replay(self.dir / "after.rep")])
        rows = self.browser.wait_for_rows(kept + 1, filled=False)
        self.assertEqual((rows[-1]["path"], rows[-1]["state"]), ("after.rep", "converted"))
        self.assertEqual(
            self.browser.text("#progress-text"),
            f"{kept + 1} replays converted; {2 * kept + 2} deck files.",
        )

    def test_problems_only_shows_the_rows_that_did_not_convert_cleanly(self):
        self.browser.pick(mixed_replays(self.dir / "in"))
        self.browser.wait_for_rows(4)
        shown = (
            "return Array.from(document.querySelectorAll('#replays .replay'))"
            ".filter((row) => row.offsetParent !== null).map((row) => row.dataset.state)"
        )
        driver = self.browser.driver
        self.assertEqual(len(driver.execute_script(shown)), 4)
        driver.find_element(By.ID, "problems-only").click()
        self.assertEqual(driver.execute_script(shown), ["damaged", "not-a-replay"])
        driver.find_element(By.ID, "problems-only").click()
        self.assertEqual(len(driver.execute_script(shown)), 4)


class BatchTest(PageTestCase):
    def test_5000_replays_all_settle_and_make_urls_only_for_links_used(self):
        folder = self.dir / "batch"
        replays = copies_of_replays(folder, BATCH_SIZE)
        expected = native_decks(replays, folder)

        driver = self.browser.driver
        driver.execute_script(COUNT_URLS_SCRIPT)
        # Watches the progress bar from before the batch, as a user would see it.
        driver.execute_script(
            """
            const progress = document.getElementById('progress');
            window.progressShown = 0;
            new MutationObserver(() => { if (!progress.hidden) window.progressShown++; })
                .observe(progress, { attributes: true });
        """
        )
        driver.execute_script(USE_FIRST_LINK_SCRIPT)
        self.browser.pick(replays)
        rows = self.browser.wait_for_rows(BATCH_SIZE, filled=False)
        driver.execute_script("window.stopFirstLinkUses = true; window.madeUrls = 0")
        self.browser.download_clicks = 0
        self.assertGreater(driver.execute_script("return window.firstLinkUses"), 0)
        self.assertGreater(driver.execute_script("return window.progressShown"), 0)
        self.assertEqual({row["state"] for row in rows}, {"converted"})
        self.assertEqual([row["path"] for row in rows], [replay.name for replay in replays])
        self.assertFalse(driver.find_element(By.ID, "progress").is_displayed())
        self.assertEqual(
            self.browser.text("#progress-text"), "5000 replays converted; 10000 deck files."
        )
        self.assertEqual(driver.execute_script("return window.madeUrls"), 0)

        driver.save_screenshot(str(artifact_path(f"batch-{BATCH_SIZE}-{DESKTOP[0]}px.png")))
        driver.execute_cdp_cmd(
            "Emulation.setDeviceMetricsOverride",
            {"width": PHONE_WIDTH, "height": 844, "deviceScaleFactor": 1, "mobile": True},
        )
        driver.save_screenshot(str(artifact_path(f"batch-{BATCH_SIZE}-{PHONE_WIDTH}px.png")))
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

        last = BATCH_SIZE - 1
        self.assertEqual(
            self.browser.download_deck(last, 1),
            (f"replay{last:04}.rep2.ydk", expected[f"replay{last:04}.rep2.ydk"]),
        )
        self.assertEqual(self.browser.download_deck(7, 0)[1], expected["replay0007.rep1.ydk"])
        self.assertEqual(self.browser.download_all(), expected)
        # Two links and the zip, each once unless Chromium dropped its download.
        self.assertEqual(
            driver.execute_script("return window.madeUrls"), self.browser.download_clicks
        )

        # A link used while rows were still being listed took no name from the later ones.
        late = BATCH_SIZE - 100
        self.browser.fill_rows(late, BATCH_SIZE)
        self.assertEqual(
            driver.execute_script(SAVED_NAMES_SCRIPT, late, BATCH_SIZE),
            [f"replay{i:04}.rep{n}.ydk" for i in range(late, BATCH_SIZE) for n in (1, 2)],
        )


class LanguageTest(PageTestCase):
    language = "zh-CN"

    def test_chinese_from_the_browser_and_english_by_the_switch(self):
        self.assertEqual(self.browser.text("#drop-text"), "把录像文件拖放到这里")
        self.assertEqual(
            self.browser.driver.execute_script("return document.documentElement.lang"), "zh-Hans"
        )
        self.browser.drop_paths([make_replay(self.dir / "录像.rep"), self.dir / "gone.rep"])
        rows = self.browser.wait_for_rows(2)
        self.assertEqual(
            [(row["path"], row["state"], row["label"]) for row in rows],
            [("录像.rep", "converted", "已转换"), ("gone.rep", "unreadable", "无法读取")],
        )
        self.assertEqual(rows[0]["decks"][0]["link"], "保存 录像.rep1.ydk")
        self.assertEqual(self.browser.text("#download-all"), "全部下载 (.zip)")
        self.assertEqual(self.browser.text("#progress-text"), "文件 2 个：已转换 1 个，无法读取 1 个；卡组文件 2 个。")
        self.assertEqual({row["lang"] for row in rows}, {"zh-Hans"})
        self.assertEqual(self.languages(), {"zh-Hans"})

        Select(self.browser.driver.find_element(By.ID, "language")).select_by_value("en")
        self.assertEqual(self.browser.text("#drop-text"), "Drop replay files here")
        rows = self.browser.wait_for(
            lambda: [row for row in self.browser.rows() if row["lang"] == "en"],
            "the rows' new words",
        )
        self.assertEqual(
            [(row["state"], row["label"]) for row in rows],
            [("converted", "converted"), ("unreadable", "cannot be read")],
        )
        self.assertEqual(rows[0]["decks"][0]["link"], "Save 录像.rep1.ydk")
        self.assertEqual(rows[1]["message"], "The browser could not read this file.")
        self.assertEqual(
            self.browser.text("#progress-text"),
            "2 files: 1 converted, 1 cannot be read; 2 deck files.",
        )
        self.assertEqual(self.languages(), {"en"})
        self.assertEqual(
            self.browser.driver.execute_script("return document.documentElement.lang"), "en"
        )

        # The choice outlives a reload, over the browser's own preference.
        self.browser.open()
        self.assertEqual(self.browser.text("#drop-text"), "Drop replay files here")
        self.assertEqual(self.languages(), {"en"})
        self.assertEqual(
            self.browser.driver.execute_script(
                "return [document.documentElement.lang, document.getElementById('language').value]"
            ),
            ["en", "en"],
        )

    def languages(self):
        """The languages the page's own parts say they are in."""
        return set(
            self.browser.driver.execute_script(
                "return Array.from(document.querySelectorAll('header, #drop-zone, #batch, footer'), "
                "(node) => node.lang)"
            )
        )


class LayoutTest(PageTestCase):
    def test_screenshots_after_a_drop_at_desktop_and_phone_widths(self):
        replays = mixed_replays(self.dir / "in")
        self.browser.drop_bytes([(replay.name, replay.read_bytes()) for replay in replays])
        self.browser.wait_for_rows(4)
        self.browser.driver.save_screenshot(str(artifact_path("page-desktop.png")))

        # A phone's screen: a window that narrow is below what a desktop window allows.
        self.browser.driver.execute_cdp_cmd(
            "Emulation.setDeviceMetricsOverride",
            {"width": PHONE_WIDTH, "height": 844, "deviceScaleFactor": 1, "mobile": True},
        )
        scroll_width, client_width = self.browser.driver.execute_script(
            "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]"
        )
        self.assertEqual(client_width, PHONE_WIDTH)
        self.assertLessEqual(scroll_width, client_width, "the page scrolls sideways")
        self.browser.driver.save_screenshot(str(artifact_path(f"page-{PHONE_WIDTH}px.png")))

    def test_every_control_is_reachable_by_keyboard_and_named(self):
        self.browser.pick([make_replay(self.dir / "keys.rep")])
        self.browser.wait_for_rows(1)
        driver = self.browser.driver
        controls = [
            control
            for control in driver.find_elements(
                By.CSS_SELECTOR, "select, button, input:not([type=file]), a[href]"
            )
            if control.is_displayed()
        ]
        expected = {c.get_attribute("id") or c.text for c in controls}
        reached = set()
        for _ in range(2 * len(controls)):
            ActionChains(driver).send_keys(Keys.TAB).perform()
            focused = driver.switch_to.active_element
            if focused.tag_name == "body":  # past the last control, before the first again
                continue
            reached.add(focused.get_attribute("id") or focused.text)
            self.assertNotEqual(
                focused.accessible_name.strip(), "", focused.get_attribute("outerHTML")
            )
        self.assertLessEqual(expected, reached)
        self.assertIn("Save keys.rep1.ydk", reached)

    def test_tab_reaches_every_rows_links_in_order(self):
        # At a phone's width, a replay, then rows of files that are not replays, taller
        # together than two screens, then more replays.
        folder = self.dir / "mixed"
        folder.mkdir()
        replays = ["a.rep"] + [f"c{i}.rep" for i in range(1, 6)]
        for seed, name in enumerate(replays, 1):
            make_replay(folder / name, "--seed", str(seed))
        for i in range(30):
            (folder / f"b{i:02}.txt").write_bytes(NOT_A_REPLAY)
        driver = self.browser.driver
        driver.execute_cdp_cmd(
            "Emulation.setDeviceMetricsOverride",
            {"width": PHONE_WIDTH, "height": 844, "deviceScaleFactor": 1, "mobile": True},
        )
        self.browser.drop_paths([folder])
        self.browser.wait_for_rows(len(replays) + 30, filled=False)
        driver.execute_script(
            "window.scrollTo(0, 0); document.getElementById('problems-only').focus()"
        )
        reached = []
        for _ in range(3 * len(replays)):
            ActionChains(driver).send_keys(Keys.TAB).perform()
            focused = driver.switch_to.active_element
            if "save" not in (focused.get_attribute("class") or ""):
                break
            reached.append(focused.text)
        self.assertEqual(reached, [f"Save {name}{n}.ydk" for name in replays for n in (1, 2)])


class AccessibilityTest(PageTestCase):
    """axe-core's default rules over the page after good and bad drops, in both languages."""

    def audit(self):
        driver = self.browser.driver
        driver.execute_script(Path(CONFIG["axe"]).read_text(encoding="utf-8"))
        violations = driver.execute_async_script(
            """
            const done = arguments[arguments.length - 1];
            axe.run(document).then((results) => done(results.violations.map((v) =>
                `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)),
                (error) => done([String(error)]));
        """
        )
        return violations

    def test_every_row_is_in_the_tree_with_its_path_and_state(self):
        replays = copies_of_replays(self.dir / "in", 500)
        self.browser.pick(replays)
        self.browser.wait_for_rows(len(replays), filled=False)
        nodes = self.browser.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        by_id = {node["nodeId"]: node for node in nodes}

        def text(node):
            if node.get("role", {}).get("value") == "StaticText":
                return "" if node.get("ignored") else node["name"]["value"]
            return "".join(
                text(by_id[child]) for child in node.get("childIds", []) if child in by_id
            )

        heard = set()
        for node in nodes:
            if node.get("role", {}).get("value") == "listitem" and not node.get("ignored"):
                match = re.match(r"(replay\d{4}\.rep)\s*converted", text(node))
                if match:
                    heard.add(match.group(1))
        self.assertEqual(sorted(heard), [replay.name for replay in replays])

    def test_no_violation_after_good_and_bad_drops_in_both_languages(self):
        replays = mixed_replays(self.dir / "in")
        self.browser.pick(replays + [replays[0]])
        self.browser.wait_for_rows(5)
        self.browser.drop_paths([self.dir / "gone.rep"])
        self.browser.wait_for_rows(6)
        self.browser.shown_codes(0)
        self.assertEqual(self.audit(), [])
        names = [
            link.accessible_name
            for link in self.browser.driver.find_elements(By.CSS_SELECTOR, "a, button")
            if link.is_displayed()
        ]
        self.assertEqual(len(names), len(set(names)), names)

        Select(self.browser.driver.find_element(By.ID, "language")).select_by_value("zh")
        self.assertEqual(self.audit(), [])


class ZipNamesTest(PageTestCase):
    def test_unzip_lists_and_extracts_chinese_and_japanese_names(self):
        event = self.dir / "event"
        (event / "第一轮").mkdir(parents=True)
        (event / "第二回戦").mkdir()
        make_replay(event / "第一轮" / "录像.rep")
        make_replay(event / "第二回戦" / "試合.rep", "--seed", "2")
        self.browser.drop_paths([event])
        self.browser.wait_for_rows(2)
        _, data = self.browser.download_file(
            "document.getElementById('download-all').click()", "pelmora-decks.zip"
        )
        archive = self.dir / "decks.zip"
        archive.write_bytes(data)
        expected = [
            f"event/{path}{n}.ydk" for path in ("第一轮/录像.rep", "第二回戦/試合.rep") for n in (1, 2)
        ]
        unzip = {"env": {**os.environ, "LC_ALL": "C.UTF-8"}, "text": True}
        listing = run([CONFIG["unzip"], "-l", archive], **unzip).stdout
        listed = [line.split(None, 3)[3] for line in listing.splitlines()[3:-2]]
        self.assertEqual(listed, expected)

        out = self.dir / "unzipped"
        run([CONFIG["unzip"], "-q", archive, "-d", out], **unzip)
        found = sorted(path.relative_to(out).as_posix() for path in out.rglob("*.ydk"))
        self.assertEqual(found, sorted(expected))
        for name in expected:
            with self.subTest(name=name):
                self.assertEqual((out / name).stat().st_mode & 0o777, 0o644)

    def test_entries_are_named_as_the_links_and_extract_everywhere(self):
        # Each replay's name, and the stem of its deck files' names, link and entry alike.
        stems = {
            "n" * 250 + ".rep": "n" * 236 + "…",
            "录" * 83 + ".rep": "录" * 78 + "…",
            "m" * 235 + ".rep": "m" * 235 + ".rep",
            "tab\there\nline.rep": "tab_here_line.rep",
            "game\u202Epxe.rep": "game_pxe.rep",
            'a\\b:c?d*e"f<g>h|i.rep': "a_b_c_d_e_f_g_h_i.rep",
            ".hidden.rep": "_hidden.rep",
        }
        shortened = {"n" * 250 + ".rep", "录" * 83 + ".rep"}
        folder = self.dir / "odd"
        folder.mkdir()
        for seed, name in enumerate(sorted(stems), 1):
            make_replay(folder / name, "--seed", str(seed))
        self.browser.drop_paths([folder])
        rows = self.browser.wait_for_rows(len(stems))
        for index, (row, name) in enumerate(zip(rows, sorted(stems))):
            with self.subTest(name=name):
                self.assertEqual("too long for a file name" in row["message"], name in shortened)
                self.assertEqual(self.browser.download_deck(index, 0)[0], f"{stems[name]}1.ydk")

        _, data = self.browser.download_file(
            "document.getElementById('download-all').click()", "pelmora-decks.zip"
        )
        archive = self.dir / "decks.zip"
        archive.write_bytes(data)
        expected = sorted(f"odd/{stem}{n}.ydk" for stem in stems.values() for n in (1, 2))
        with zipfile.ZipFile(archive) as zipped:
            self.assertEqual(sorted(zipped.namelist()), expected)
            zipped.extractall(self.dir / "by-python")
        unzip = {"env": {**os.environ, "LC_ALL": "C.UTF-8"}, "text": True}
        run([CONFIG["unzip"], "-q", archive, "-d", self.dir / "by-unzip"], **unzip)
        for out in ("by-python", "by-unzip"):
            found = sorted(
                path.relative_to(self.dir / out).as_posix()
                for path in (self.dir / out).rglob("*.ydk")
            )
            self.assertEqual(found, expected, out)


class DownloadAllTest(PageTestCase):
    def test_one_zip_at_a_time_and_its_progress_shown_meanwhile(self):
        folder = self.dir / "batch"
        replays = copies_of_replays(folder, 1000)
        expected = native_decks(replays, folder)
        driver = self.browser.driver
        self.browser.pick(replays)
        self.browser.wait_for_rows(len(replays), filled=False)
        driver.execute_script(COUNT_URLS_SCRIPT + WATCH_BATCH_SCRIPT)
        driver.execute_script(
            """
            const all = document.getElementById('download-all');
            all.click();
            all.click();
        """
        )
        self.browser.wait_for(self.browser.idle, "the zip to be made")
        self.assertEqual(driver.execute_script("return window.madeUrls"), 1)
        texts = driver.execute_script("return window.batchTexts")
        self.assertIn("Making the zip: 1000 of 2000 deck files…", texts)
        self.assertEqual(texts[-1], "1000 replays converted; 2000 deck files.")
        self.assertEqual(self.browser.download_all(), expected)

    def test_it_goes_into_the_file_chosen_where_the_browser_offers_one(self):
        replays = mixed_replays(self.dir / "in")
        expected = native_decks(replays, self.dir / "in")
        driver = self.browser.driver
        self.browser.pick(replays)
        self.browser.wait_for_rows(len(replays), filled=False)
        # The browser's own picker, with the file it gives in the origin's private file system.
        driver.execute_script(
            COUNT_URLS_SCRIPT
            + """
            window.showSaveFilePicker = async (options) => {
                window.pickerOptions = options;
                const folder = await navigator.storage.getDirectory();
                return folder.getFileHandle(options.suggestedName, { create: true });
            };
            document.getElementById('download-all').click();
        """
        )
        self.browser.wait_for(
            lambda: driver.execute_script("return window.pickerOptions !== undefined")
            and self.browser.idle(),
            "the zip",
        )
        data = driver.execute_async_script(
            """
            const done = arguments[arguments.length - 1];
            navigator.storage.getDirectory()
                .then((folder) => folder.getFileHandle('pelmora-decks.zip'))
                .then((handle) => handle.getFile()).then((file) => file.arrayBuffer())
                .then((bytes) => done(Array.from(new Uint8Array(bytes))));
        """
        )
        with zipfile.ZipFile(io.BytesIO(bytes(data))) as archive:
            self.assertEqual({name: archive.read(name) for name in archive.namelist()}, expected)
        self.assertEqual(
            driver.execute_script("return window.pickerOptions.suggestedName"), "pelmora-decks.zip"
        )
        self.assertEqual(driver.execute_script("return window.madeUrls"), 0)
        self.assertEqual(list(self.browser.download_dir.iterdir()), [])


class OfflineTest(PageTestCase):
    def test_a_reload_with_the_server_gone_still_converts(self):
        driver = self.browser.driver
        self.browser.wait_for_offline()
        self.server.close()
        self.browser.open()
        self.assertEqual(
            driver.execute_script("return navigator.serviceWorker.controller !== null"), True
        )
        self.browser.pick([make_replay(self.dir / "offline.rep")])
        self.assertEqual([row["state"] for row in self.browser.wait_for_rows(1)], ["converted"])

    def test_a_new_worker_deletes_only_its_own_old_caches(self):
        driver = self.browser.driver
        self.browser.wait_for_offline()
        # Caches of other apps of the origin, and one of an older build of the page's, made
        # before the page's worker is installed again.
        own_old = driver.execute_async_script(
            """
            const done = arguments[arguments.length - 1];
            (async () => {
                const registration = await navigator.serviceWorker.getRegistration();
                const own = `pelmora ${registration.scope} an-older-build`;
                for (const name of ['another-app', 'pelmora-of-another-folder', own]) {
                    await caches.open(name);
                }
                await registration.unregister();
                done(own);
            })();
        """
        )
        # With no page open the registration goes, and the next load installs the worker anew.
        driver.get("about:blank")
        self.browser.open()

        def once_the_older_is_gone():
            names = driver.execute_async_script("caches.keys().then(arguments[0])")
            return names if own_old not in names else None

        names = self.browser.wait_for(once_the_older_is_gone, "the older build's cache to go")
        self.assertEqual(
            sorted(name for name in names if not name.startswith("pelmora http")),
            ["another-app", "pelmora-of-another-folder"],
        )
        self.assertEqual(len(names), 3, names)

    def test_the_hosts_root_sends_a_visitor_to_the_page(self):
        driver = self.browser.driver
        driver.get(self.server.origin + "/")
        self.browser.wait_for(lambda: driver.current_url == self.server.url, "the page in web/")

    def test_a_worker_left_at_the_hosts_root_drops_its_caches_and_goes(self):
        driver = self.browser.driver
        self.browser.wait_for_offline()
        # What a build that kept the page at the root left: its cache, and its worker, which
        # the browser updates from the root's service_worker.js.
        root = self.server.origin + "/"
        driver.execute_async_script(
            """
            const [root, done] = arguments;
            caches.open(`pelmora ${root} an-older-build`)
                .then(() => navigator.serviceWorker.register('/service_worker.js', { scope: '/' }))
                .then(() => done());
        """,
            root,
        )

        def once_the_roots_is_gone():
            now = driver.execute_async_script(
                """
                const done = arguments[arguments.length - 1];
                (async () => {
                    const scopes = (await navigator.serviceWorker.getRegistrations())
                        .map((registration) => registration.scope);
                    done({ scopes, caches: await caches.keys() });
                })();
            """
            )
            return now if now["scopes"] == [self.server.url] else None

        left = self.browser.wait_for(once_the_roots_is_gone, "the root's worker to go")
        self.assertEqual(
            [name for name in left["caches"] if name.startswith(f"pelmora {root} ")], []
        )
        self.assertEqual(len(left["caches"]), 1, left["caches"])

    def test_chromium_finds_the_page_installable(self):
        driver = self.browser.driver
        self.browser.wait_for_offline()
        manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest["errors"], [])
        self.assertTrue(manifest["url"].endswith("/manifest.webmanifest"))
        self.assertEqual(
            driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}), {"installabilityErrors": []}
        )


# The names of the page's own caches, once the worker controlling the page is activated.
OWN_CACHES_SCRIPT = """
const done = arguments[arguments.length - 1];
navigator.serviceWorker.ready.then(async (registration) => {
    const own = `pelmora ${registration.scope} `;
    done((await caches.keys()).filter((name) => name.startsWith(own))
        .map((name) => name.slice(own.length)));
});
"""


class UpdateTest(PageTestCase):
    """A new build served to an open page: its service worker changed on the server."""

    own_page = True

    def setUp(self):
        super().setUp()
        driver = self.browser.driver
        self.browser.wait_for_offline()
        [self.old] = driver.execute_async_script(OWN_CACHES_SCRIPT)
        files = self.page_dir / "web" / "page_files.js"
        files.write_text(
            files.read_text(encoding="utf-8").replace(
                f"version: '{self.old}',", f"version: '{self.old}-next',"
            ),
            encoding="utf-8",
        )

    def caches_once(self, names):
        driver = self.browser.driver

        def own_caches_are_the_names():
            try:
                return driver.execute_async_script(OWN_CACHES_SCRIPT) == names
            except (JavascriptException, TimeoutException):
                # The page reloaded into the new build while the script waited.
                return False

        return self.browser.wait_for(own_caches_are_the_names, f"caches {names}")

    def test_a_page_with_rows_says_an_update_waits_and_reloads_into_it_when_asked(self):
        driver = self.browser.driver
        self.browser.pick([make_replay(self.dir / "kept.rep")])
        self.browser.wait_for_rows(1)
        driver.execute_async_script(
            "navigator.serviceWorker.ready.then((r) => r.update()).then(arguments[0])"
        )
        self.browser.wait_for(
            lambda: driver.find_element(By.ID, "update").is_displayed(), "the update to be offered"
        )
        self.assertEqual(
            self.browser.text("#update"), "A new version of the page is ready. Reload into it"
        )
        driver.save_screenshot(str(artifact_path("page-update-desktop.png")))
        driver.execute_cdp_cmd(
            "Emulation.setDeviceMetricsOverride",
            {"width": PHONE_WIDTH, "height": 844, "deviceScaleFactor": 1, "mobile": True},
        )
        driver.save_screenshot(str(artifact_path(f"page-update-{PHONE_WIDTH}px.png")))
        # Still the old build, whose cache the new one deletes once it takes over, and the
        # rows, until asked.
        time.sleep(1)
        self.assertEqual(self.browser.row_count(), 1)
        self.assertEqual(
            sorted(driver.execute_async_script(OWN_CACHES_SCRIPT)), [self.old, f"{self.old}-next"]
        )

        driver.find_element(By.ID, "update-reload").click()
        self.caches_once([f"{self.old}-next"])
        self.browser.wait_for(
            lambda: driver.execute_script(
                "return document.body.dataset.core === 'ready' && "
                "document.querySelectorAll('#replays .replay').length === 0"
            ),
            "the reload",
        )
        self.assertFalse(driver.find_element(By.ID, "update").is_displayed())

    def test_a_reload_brings_the_new_build(self):
        driver = self.browser.driver
        self.browser.open()
        # A page with no rows takes the new build at once, and reloads into it.
        self.browser.wait_for(
            lambda: driver.execute_script(
                "return performance.getEntriesByType('navigation')[0].type === 'reload' && "
                "document.body.dataset.core === 'ready'"
            ),
            "the reload into the new build",
        )
        self.caches_once([f"{self.old}-next"])
        self.browser.pick([make_replay(self.dir / "new.rep")])
        self.assertEqual([row["state"] for row in self.browser.wait_for_rows(1)], ["converted"])


# Keeps the consumer the page gives its launch queue, as the browser would call it.
CATCH_LAUNCH_CONSUMER_SCRIPT = """
const setConsumer = LaunchQueue.prototype.setConsumer;
LaunchQueue.prototype.setConsumer = function (consumer) {
    window.launchConsumer = consumer;
    return setConsumer.call(this, consumer);
};
"""
# Posts [{name, base64}] as the share target's form, as a system's share sheet would.
SHARE_SCRIPT = """
const [files, done] = arguments;
const form = new FormData();
for (const { name, base64 } of files) {
    form.append('replays', new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
}
fetch('share', { method: 'POST', body: form, redirect: 'manual' })
    .then((response) => done(response.type), (error) => done(String(error)));
"""


class SystemTest(PageTestCase):
    """The installed page opened from the system. Headless Chromium installs nothing, so the
    page's launch queue consumer is called as the browser calls it, and the share target's
    form is posted from the page its worker controls; both with the server gone."""

    def setUp(self):
        super().setUp()
        # Active before a test loads the page again: a load already under way when the worker
        # claims the pages stays uncontrolled.
        self.browser.wait_for_offline()

    def ready_offline(self):
        driver = self.browser.driver
        self.browser.wait_for(
            lambda: driver.execute_script("return navigator.serviceWorker.controller !== null"),
            "the service worker to control the page",
        )
        self.server.close()

    def test_the_manifest_names_the_file_handler_and_the_share_target(self):
        manifest = self.browser.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest["errors"], [])
        data = json.loads(manifest["data"])
        self.assertEqual(
            data["file_handlers"],
            [{"action": "./", "accept": {"application/octet-stream": [".rep"]}}],
        )
        share = data["share_target"]
        self.assertEqual(
            (share["action"], share["method"], share["enctype"]),
            ("./share", "POST", "multipart/form-data"),
        )
        self.assertEqual([f["name"] for f in share["params"]["files"]], ["replays"])

    def test_a_replay_opened_from_the_system_is_converted_and_offered(self):
        driver = self.browser.driver
        driver.execute_cdp_cmd(
            "Page.addScriptToEvaluateOnNewDocument", {"source": CATCH_LAUNCH_CONSUMER_SCRIPT}
        )
        self.browser.open()
        self.ready_offline()
        replay = make_replay(self.dir / "opened.rep", "--options", "0x20")
        expected = native_decks([replay], self.dir)
        self.assertTrue(
            driver.execute_async_script(
                FILL_PRIVATE_FILES_SCRIPT,
                [{"path": "opened.rep", "base64": base64.b64encode(replay.read_bytes()).decode()}],
            )
        )
        driver.execute_script(
            """
            navigator.storage.getDirectory()
                .then((root) => root.getFileHandle('opened.rep'))
                .then((handle) => window.launchConsumer({ files: [handle] }));
        """
        )
        rows = self.browser.wait_for_rows(1)
        self.assertEqual((rows[0]["path"], rows[0]["state"]), ("opened.rep", "converted"))
        self.assertEqual(
            self.browser.download_deck(0, 3), ("opened.rep4.ydk", expected["opened.rep4.ydk"])
        )

    def test_replays_shared_to_the_page_are_converted(self):
        driver = self.browser.driver
        self.ready_offline()
        replays = [
            make_replay(self.dir / "one.rep"),
            make_replay(self.dir / "two.rep", "--seed", "2"),
        ]
        expected = native_decks(replays, self.dir)
        self.assertEqual(
            driver.execute_async_script(
                SHARE_SCRIPT,
                [
                    {"name": r.name, "base64": base64.b64encode(r.read_bytes()).decode()}
                    for r in replays
                ],
            ),
            "opaqueredirect",
        )
        driver.get(self.server.url + "?shared")
        self.browser.wait_for(
            lambda: driver.execute_script("return document.body.dataset.core === 'ready'"),
            "the core",
        )
        rows = self.browser.wait_for_rows(2)
        self.assertEqual(
            [(row["path"], row["state"]) for row in rows],
            [("one.rep", "converted"), ("two.rep", "converted")],
        )
        self.assertEqual(driver.current_url, self.server.url)
        self.assertEqual(self.browser.download_all(), expected)


class MemoryTest(PageTestCase):
    """Crafted files against the page's memory budget."""

    def test_a_body_bomb_within_the_budget_converts_and_one_past_it_is_too_large(self):
        budget = int(
            self.browser.driver.execute_script("return document.body.dataset.memoryBudget")
        )
        # A million codes of 0, 3 MB of text, within the core's cap of 4 MiB of deck text, and
        # 60 MB of body beside them.
        small = zero_deck_replay(self.dir / "small-bomb.rep", 1_000_000, 60 * MIB)
        # 12 MB of text: over the cap, whatever the memory.
        texts = zero_deck_replay(self.dir / "text-bomb.rep", 4_000_000)
        # Its body alone is a sixth of the budget; with its text and their copies, more than it.
        large = zero_deck_replay(self.dir / "large-bomb.rep", budget // 24)
        self.browser.pick([small, texts, large, make_replay(self.dir / "after.rep")])
        rows = self.browser.wait_for_rows(4)
        self.assertEqual(
            [row["state"] for row in rows], ["converted", "too-large", "too-large", "converted"]
        )
        self.assertEqual(rows[0]["decks"][0]["main"], 1_000_000)
        self.assertEqual(self.browser.shown_codes(0)[0][0], "1000000 × 0")
        self.assertIn(
            "The text of its decks would be over the page's limit of 4 MiB", rows[1]["message"]
        )
        self.assertIn(
            f"more memory than the page's budget of {budget // MIB} MiB", rows[2]["message"]
        )
        self.assertGreater(int(rows[2]["declaredBodyBytes"]), budget // 7)

    def test_large_files_are_read_within_the_budget(self):
        budget = int(
            self.browser.driver.execute_script("return document.body.dataset.memoryBudget")
        )
        folder = self.dir / "large"
        folder.mkdir()
        for i in range(LARGE_FILES):
            with open(folder / f"large{i}.bin", "wb") as large:  # zeros that take no disk
                large.truncate(LARGE_FILE_BYTES)
        make_replay(folder / "replay.rep")
        self.browser.drop_paths(sorted(folder.iterdir()))
        rows = self.browser.wait_for_rows(LARGE_FILES + 1, filled=False)
        self.assertEqual(
            [row["state"] for row in rows], ["short-body"] * LARGE_FILES + ["converted"]
        )
        self.assertLessEqual(self.browser.renderer_peak_mib(), budget // MIB + READ_HEADROOM_MIB)

    def test_random_files_are_not_replays(self):
        folder = self.dir / "notes"
        folder.mkdir()
        generator = random.Random(16)
        for i in range(60):
            data = bytearray(generator.randbytes(200))
            if i < 4:  # declared bodies within the page's limit, past what the budget allows
                data[16:20] = (100 * MIB * (i + 1)).to_bytes(4, "little")
            (folder / f"note{i:02}.txt").write_bytes(bytes(data))
        self.browser.drop_paths([folder])
        rows = self.browser.wait_for_rows(60)
        self.assertEqual({row["state"] for row in rows}, {"not-a-replay"})


class DeckTextMemoryTest(PageTestCase):
    """A WebAssembly memory that cannot grow past 78 MiB, as on a device short of memory: room
    for a bomb's 73 MB body, none beside it for its first deck's 3.6 MB of text."""

    chromium_arguments = ("--js-flags=--wasm-max-mem-pages=1250",)

    def test_a_deck_whose_text_cannot_be_made_is_write_failed_and_offered_nowhere(self):
        bomb = zero_deck_replay(self.dir / "bomb.rep", 1_200_000, 68 * MIB)
        good = make_replay(self.dir / "good.rep")
        expected = native_decks([good], self.dir)
        self.browser.pick([bomb, good])
        rows = self.browser.wait_for_rows(2)
        self.assertEqual([row["state"] for row in rows], ["write-failed", "converted"])
        self.assertEqual(
            [(d["state"], d["link"]) for d in rows[0]["decks"]],
            [("write-failed", None), ("", "Save bomb.rep2.ydk")],
        )
        self.assertIn("Deck 1: no memory could be had for the deck file's text", rows[0]["message"])
        zipped = self.browser.download_all()
        self.assertEqual(set(zipped), {"bomb.rep2.ydk", *expected})
        self.assertEqual(
            self.browser.text("#progress-text"),
            "2 files: 1 converted, 1 write failed; 3 deck files.",
        )


class NoWebAssemblyTest(PageTestCase):
    loads_the_core = False

    def test_says_what_is_missing_and_offers_nothing(self):
        # Chromium keeps WebAssembly whatever its flags say: the page's scripts are made to
        # find none, as in a browser that lacks it.
        self.browser.driver.execute_cdp_cmd(
            "Page.addScriptToEvaluateOnNewDocument", {"source": "delete globalThis.WebAssembly;"}
        )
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
        for name, kind in [
            ("", "text/html"),
            ("convert_worker.js", "text/javascript"),
            ("service_worker.js", "text/javascript"),
            ("../wasm/pelmora.wasm", "application/wasm"),
            ("node_modules/fflate/esm/browser.js", "text/javascript"),
            ("manifest.webmanifest", "application/manifest+json"),
            ("pelmora-512.png", "image/png"),
        ]:
            url = urllib.parse.urljoin(self.server.url, name)
            with self.subTest(file=name), urllib.request.urlopen(url) as reply:
                self.assertEqual(
                    reply.headers["Content-Security-Policy"], meta + "; frame-ancestors 'none'"
                )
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
        outcome = self.browser.driver.execute_async_script(
            """
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(() => done('fetched'), () => done('refused'));
        """,
            elsewhere.url,
        )
        self.assertEqual(outcome, "refused")
        refusals = self.browser.console_errors()
        self.assertTrue(
            refusals and all("Content Security Policy" in e for e in refusals), refusals
        )


if __name__ == "__main__":
    main(verbosity=2)
