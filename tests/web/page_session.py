"""The page's test harness: the built page served on a free port of its own, and a headless
Chromium driven through Selenium that feeds it replays and reads back what it shows."""
import base64
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CONFIG = json.loads(Path(os.environ["WEB_CONFIG"]).read_text(encoding="utf-8"))
CHROMIUM = next(p for p in ("/usr/lib/chromium/chromium", "/usr/bin/chromium") if Path(p).exists())
# Without these Chromium reaches for the network on its own: updates, sync, safe browsing.
QUIET_CHROMIUM = [
    "--headless=new",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-quic",
    "--disable-gpu",
    "--disable-features=Translate,OptimizationHints,MediaRouter",
]
DESKTOP = (1280, 900)
PHONE_WIDTH = 390
WAIT_SECONDS = 120
DOWNLOAD_TRIES = 4
DOWNLOAD_SECONDS = 3
# The zip of a large batch is made while the button waits, longer on a small, busy machine.
ZIP_SECONDS = 60

# Each row as the page shows it: path, state, message and decks with their links. A row's
# decks are there once the row has come near the screen (see FILL_ROWS_SCRIPT).
ROWS_SCRIPT = """
return Array.from(document.querySelectorAll('#replays .replay'), (row) => ({
    path: row.querySelector('.path').textContent,
    state: row.dataset.state,
    label: row.querySelector('.state').textContent,
    message: Array.from(row.querySelectorAll('.message'), (m) => m.textContent).join(' '),
    declaredBodyBytes: row.dataset.declaredBodyBytes,
    unpackedBodyBytes: row.dataset.unpackedBodyBytes,
    lang: row.lang,
    decks: Array.from(row.querySelectorAll('.deck'), (deck) => ({
        number: Number(deck.dataset.deck),
        main: Number(deck.dataset.main),
        extra: Number(deck.dataset.extra),
        state: deck.dataset.state ?? '',
        mainCodes: deck.querySelector('.codes.main .list')?.textContent ?? '',
        extraCodes: deck.querySelector('.codes.extra .list')?.textContent ?? '',
        link: deck.querySelector('a.save')?.textContent ?? null,
    })),
}));
"""

# Brings rows `from` to `to` onto the screen one after another, each until its decks are
# filled in, and goes back to the top.
FILL_ROWS_SCRIPT = """
const [from, to, done] = arguments;
const rows = Array.from(document.querySelectorAll('#replays .replay')).slice(from, to);
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
(async () => {
    for (const row of rows) {
        for (let i = 0; i < 100 && row.querySelectorAll('.deck').length < Number(row.dataset.decks); i++) {
            row.scrollIntoView();
            await frame();
        }
    }
    window.scrollTo(0, 0);
    done(rows.every((row) => row.querySelectorAll('.deck').length === Number(row.dataset.decks)));
})();
"""

# A drop made in the page itself, as a drag from the desktop would deliver it: real File
# objects with the given bytes in a DataTransfer.
DROP_SCRIPT = """
const [files] = arguments;
const transfer = new DataTransfer();
for (const { name, base64 } of files) {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    transfer.items.add(new File([bytes], name));
}
const zone = document.getElementById('drop-zone');
for (const type of ['dragenter', 'dragover', 'drop']) {
    zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
}
"""


def poll(condition, seconds):
    """The first true value of `condition` within `seconds`, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return None


def run(command, **kwargs):
    return subprocess.run([str(c) for c in command], check=True, capture_output=True, **kwargs)


def make_replay(path, *options):
    run([CONFIG["make_replay"], *options, path])
    return Path(path)


def convert_natively(paths):
    """The native core's deck files for each replay, written beside it as the dialog does."""
    run([CONFIG["convert_native"], *paths])


def deck_files_beside(replay):
    """The deck files the native converter wrote for `replay`: {number: bytes}."""
    replay = Path(replay)
    found = {}
    for number in range(1, 5):
        deck = replay.with_name(f"{replay.name}{number}.ydk")
        if deck.exists():
            found[number] = deck.read_bytes()
    return found


def case_dir(name):
    folder = Path(CONFIG["work_dir"]) / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def artifact_path(name):
    folder = Path(CONFIG["artifacts_dir"])
    folder.mkdir(parents=True, exist_ok=True)
    return folder / name


class PageServer:
    """serve-web.py on a free port, serving the built page (or a copy of it in `folder`)
    with the hosts' headers."""

    def __init__(self, folder=None):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-B", CONFIG["serve"], str(folder or CONFIG["page_dir"]), "0"],
            stdout=subprocess.PIPE,
            text=True,
        )
        line = self.process.stdout.readline()
        if not line.startswith("serving "):
            self.process.kill()
            raise RuntimeError(f"the page's server did not start: {line!r}")
        # The page, in web/ as the build lays it out; the host's root sends visitors there.
        self.origin = line.split(" on ")[1].strip().rstrip("/")
        self.url = self.origin + "/web/"

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class PageBrowser:
    """A headless Chromium on the page, with a download folder and logs of its own."""

    def __init__(self, server, download_dir, language="en-US", arguments=()):
        self.server = server
        self.download_dir = Path(download_dir)
        # Each click of a download link, a repeated one included, makes one blob URL.
        self.download_clicks = 0
        self.profile = tempfile.mkdtemp(prefix="pelmora-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in QUIET_CHROMIUM + [
            f"--user-data-dir={self.profile}",
            f"--lang={language}",
            f"--window-size={DESKTOP[0]},{DESKTOP[1]}",
            *arguments,
        ]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option(
            "prefs",
            {
                "intl.accept_languages": language,
                "download.default_directory": str(self.download_dir),
                "download.prompt_for_download": False,
                "profile.default_content_setting_values.automatic_downloads": 1,
            },
        )
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # The net log has every request of the browser, its workers' included.
        self.net_log = Path(self.profile) / "net-log.json"
        options.add_argument(f"--log-net-log={self.net_log}")
        self.driver = webdriver.Chrome(options=options, service=Service(CONFIG["chromedriver"]))
        self.driver.execute_cdp_cmd(
            "Browser.setDownloadBehavior",
            {"behavior": "allow", "downloadPath": str(self.download_dir)},
        )
        self.closed = False

    def open(self, core=True):
        """Loads the page and waits for its module to run and, with `core`, its worker to
        have the WebAssembly core ready."""
        self.driver.get(self.server.url)
        self.wait_for(
            lambda: self.driver.execute_script(
                "return document.getElementById('choose-files').textContent !== ''"
            )
        )
        if core:
            self.wait_for(
                lambda: self.driver.execute_script("return document.body.dataset.core === 'ready'"),
                "the core",
            )

    def wait_for(self, condition, what="the page"):
        value = poll(condition, WAIT_SECONDS)
        if not value:
            raise AssertionError(f"waited {WAIT_SECONDS} s for {what}")
        return value

    def wait_for_offline(self):
        """Waits for the page's service worker to be active, its files kept."""
        self.wait_for(
            lambda: self.driver.execute_script("return document.body.dataset.offline === 'ready'"),
            "the service worker",
        )

    def pick(self, paths, input_id="pick-files"):
        self.driver.find_element(By.ID, input_id).send_keys("\n".join(str(p) for p in paths))

    def drop_bytes(self, files):
        """Drops [(name, bytes)] as File objects made in the page."""
        self.driver.execute_script(
            DROP_SCRIPT,
            [{"name": name, "base64": base64.b64encode(data).decode()} for name, data in files],
        )

    def drop_paths(self, paths):
        """Drops files and folders from the disk through the browser's own drag and drop."""
        data = {"items": [], "files": [str(p) for p in paths], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.driver.execute_cdp_cmd(
                "Input.dispatchDragEvent", {"type": kind, "x": 300, "y": 150, "data": data}
            )

    def idle(self):
        return self.driver.execute_script(
            "return document.getElementById('progress').hidden && "
            "document.getElementById('batch').getAttribute('aria-busy') === 'false'"
        )

    def wait_for_rows(self, count, filled=True):
        """Waits for `count` rows and gives them; `filled`, with every row's decks."""
        self.wait_for(lambda: self.idle() and self.row_count() == count, f"{count} rows")
        if filled:
            self.fill_rows(0, count)
        return self.rows()

    def fill_rows(self, first, end):
        """Has rows `first` to `end` (counted from 0) filled in with their decks."""
        if not self.driver.execute_async_script(FILL_ROWS_SCRIPT, first, end):
            raise AssertionError(f"rows {first} to {end} were not filled in")

    def row_count(self):
        return self.driver.execute_script(
            "return document.querySelectorAll('#replays .replay').length"
        )

    def rows(self):
        return self.driver.execute_script(ROWS_SCRIPT)

    def text(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector).text

    def download_file(self, click_script, name, seconds=DOWNLOAD_SECONDS):
        """Runs `click_script` (which clicks a download link) and gives the name the file was
        saved under and its bytes, waiting `seconds` for each click. `name` is the name, or a
        script that gives it once the link was clicked."""
        # Chromium drops a download now and then when one follows another closely; a
        # dropped one leaves no trace, so the click is made again.
        for _ in range(DOWNLOAD_TRIES):
            for old in self.download_dir.iterdir():
                old.unlink()
            self.driver.execute_script(click_script)
            self.download_clicks += 1
            saved = name if not name.startswith("return ") else self.driver.execute_script(name)
            target = self.download_dir / saved
            if poll(
                lambda: target.exists() and not list(self.download_dir.glob("*.crdownload")),
                seconds,
            ):
                return saved, target.read_bytes()
        raise AssertionError(f"{name} was not saved after {DOWNLOAD_TRIES} clicks")

    def download_deck(self, row, deck):
        """Saves deck `deck` of row `row` (both counted from 0) through its link: gives the
        name it was saved under and its bytes."""
        self.fill_rows(row, row + 1)
        link = (
            f"document.querySelectorAll('#replays .replay')[{row}]"
            f".querySelectorAll('.deck')[{deck}].querySelector('a.save')"
        )
        return self.download_file(f"{link}.click()", f"return {link}.download")

    def download_all(self):
        """Clicks "Download all" and gives the zip's entries: {name: bytes}."""
        # A drop leaves the page a user activation for some seconds, within which the page
        # asks the system's picker where to save the zip, and headless Chromium cancels it.
        self.wait_for(
            lambda: not self.driver.execute_script("return navigator.userActivation.isActive"),
            "the drop's user activation to lapse",
        )
        _, data = self.download_file(
            "document.getElementById('download-all').click()", "pelmora-decks.zip", ZIP_SECONDS
        )
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            return {name: archive.read(name) for name in archive.namelist()}

    def shown_codes(self, row):
        """Brings row `row` (counted from 0) onto the screen and gives its decks' codes, as
        [(main, extra)], once they are listed."""
        self.driver.execute_script(
            "document.querySelectorAll('#replays .replay')[arguments[0]].scrollIntoView()", row
        )
        script = """
            const row = document.querySelectorAll('#replays .replay')[arguments[0]];
            const decks = Array.from(row.querySelectorAll('.deck'));
            const listed = (deck, kind) => Number(deck.dataset[kind]) === 0 ||
                deck.querySelector(`.codes.${kind} .list`);
            if (!decks.every((deck) => listed(deck, 'main') && listed(deck, 'extra'))) {
                return null;
            }
            return decks.map((deck) => ['main', 'extra'].map((kind) =>
                deck.querySelector(`.codes.${kind} .list`)?.textContent ?? ''));
        """
        return self.wait_for(lambda: self.driver.execute_script(script, row), "the codes")

    def renderer_peak_mib(self):
        """The largest peak resident memory (VmHWM) of this browser's renderer processes."""
        parents = {}
        for stat in Path("/proc").glob("[0-9]*/stat"):
            try:
                fields = stat.read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            parents[int(stat.parent.name)] = int(fields[1])
        top = self.driver.service.process.pid
        peak = 0
        for pid in parents:
            ancestor = parents.get(pid)
            while ancestor and ancestor != top:
                ancestor = parents.get(ancestor)
            if ancestor != top:
                continue
            try:
                if b"--type=renderer" not in Path(f"/proc/{pid}/cmdline").read_bytes():
                    continue
                status = Path(f"/proc/{pid}/status").read_text()
            except OSError:
                continue
            peak = max(peak, int(re.search(r"^VmHWM:\s+(\d+) kB", status, re.M).group(1)) // 1024)
        return peak

    def console_errors(self):
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    def page_requests(self):
        """Every URL the page and its worker asked the network for, read from the net log,
        which is whole once the browser closed. The browser's own requests, made for no
        page, are told apart by their isolation key."""
        log = json.loads(self.net_log.read_text(encoding="utf-8"))
        start_job = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
        site = self.server.origin.rsplit(":", 1)[0]
        urls = set()
        for event in log["events"]:
            params = event.get("params", {})
            if event["type"] == start_job and (
                params.get("initiator") == self.server.origin
                or params.get("network_isolation_key", "").startswith(site + " ")
            ):
                urls.add(params["url"])
        return sorted(urls)

    def close(self):
        if not self.closed:
            self.driver.quit()
            self.closed = True

    def remove_profile(self):
        shutil.rmtree(self.profile, ignore_errors=True)


class PageTestCase(unittest.TestCase):
    """A fresh server and browser per test, and after each test the two checks every use of
    the page must pass: nothing in the console, no request beyond the page's origin."""

    language = "en-US"
    loads_the_core = True
    chromium_arguments = ()
    # Whether the test serves a copy of the page of its own, which it may change.
    own_page = False

    def setUp(self):
        self.dir = case_dir(f"{type(self).__name__}.{self._testMethodName}")
        self.page_dir = Path(CONFIG["page_dir"])
        if self.own_page:
            self.page_dir = self.dir / "page"
            shutil.copytree(CONFIG["page_dir"], self.page_dir)
        self.server = PageServer(self.page_dir)
        self.addCleanup(self.server.close)
        downloads = self.dir / "downloads"
        downloads.mkdir()
        self.browser = PageBrowser(self.server, downloads, self.language, self.chromium_arguments)
        self.addCleanup(self.browser.remove_profile)
        self.addCleanup(self.browser.close)
        self.browser.open(self.loads_the_core)

    def tearDown(self):
        self.assertEqual(self.browser.console_errors(), [])
        self.browser.close()
        urls = self.browser.page_requests()
        self.assertEqual([url for url in urls if not url.startswith(self.server.origin + "/")], [])
        if self.loads_the_core:
            self.assertIn(self.server.origin + "/wasm/pelmora.wasm", urls)
