"""The package in a browser, as installed from its tarball: a page's <script type="module">
imports it through an import map (its `default` entry), a module worker imports it by its
path, the page reads through a pool of module workers too, and all give the native
converter's deck files; nothing is fetched but the page's own files and the package's, its
.wasm among them. Run in Debian's headless Chromium.

usage: test_browser.py (JS_CONFIG names the build's folders)
"""
import base64
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CONFIG = json.loads(Path(os.environ["JS_CONFIG"]).read_text(encoding="utf-8"))
CHROMIUM = next(p for p in ("/usr/lib/chromium/chromium", "/usr/bin/chromium") if Path(p).exists())
REPLAYS = ["two-decks.rep", "four-decks-end-marker.rep", "cut-in-the-third-deck.rep"]
WAIT_SECONDS = 60

PAGE = """<!doctype html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<script type="importmap">{"imports": {"pelmora": "./pelmora/browser.js"}}</script>
<script type="module" src="page.mjs"></script>
"""

# Each replay's outcome and deck files, by the page and by its worker.
CONVERT = """
export async function convertAll(createConverter, deckFileName, names) {
    const converter = await createConverter();
    const results = {};
    for (const name of names) {
        const bytes = new Uint8Array(await (await fetch(name)).arrayBuffer());
        const result = await converter.readReplay(bytes);
        results[name] = {
            outcome: result.outcome,
            decks: Object.fromEntries(result.decks.map((deck) => [deckFileName(name, deck.number),
                btoa(Array.from(deck.text, (byte) => String.fromCharCode(byte)).join(''))])),
        };
    }
    return results;
}
"""

PAGE_SCRIPT = """
import { createConverter, createConverterPool, deckFileName } from 'pelmora';
import { convertAll } from './convert_all.mjs';

const names = %s;
const pool = () => createConverterPool({ size: 2 });
window.results = { page: await convertAll(createConverter, deckFileName, names),
    pool: await convertAll(pool, deckFileName, names) };
const worker = new Worker('worker.mjs', { type: 'module' });
worker.onmessage = (event) => { window.results.worker = event.data; };
worker.onerror = (event) => { window.results.worker = String(event.message); };
worker.postMessage(names);
"""

WORKER_SCRIPT = """
import { createConverter, deckFileName } from './pelmora/browser.js';
import { convertAll } from './convert_all.mjs';

self.onmessage = async (event) => {
    self.postMessage(await convertAll(createConverter, deckFileName, event.data));
};
"""


class Site(http.server.ThreadingHTTPServer):
    """The test's folder on a free port of the loopback, every path asked for kept."""

    def __init__(self, folder):
        self.requested = []
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {
                ".wasm": "application/wasm",
                ".js": "text/javascript",
                ".mjs": "text/javascript",
                ".html": "text/html",
                "": "application/octet-stream",
            }

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(folder), **kwargs)

            def do_GET(self):
                site.requested.append(self.path)
                super().do_GET()

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server_address[1]}/"


class BrowserTest(unittest.TestCase):
    def setUp(self):
        work = Path(CONFIG["work_dir"])
        work.mkdir(parents=True, exist_ok=True)
        self.folder = Path(tempfile.mkdtemp(prefix="browser-", dir=work))
        package = Path(CONFIG["scratch_dir"]) / "node_modules" / "pelmora"
        shutil.copytree(package, self.folder / "pelmora")
        self.package_files = sorted(path.name for path in package.iterdir())
        for name in REPLAYS:
            shutil.copyfile(Path(CONFIG["cases_dir"]) / "decks" / name, self.folder / name)
        (self.folder / "index.html").write_text(PAGE)
        (self.folder / "convert_all.mjs").write_text(CONVERT)
        (self.folder / "page.mjs").write_text(PAGE_SCRIPT % json.dumps(REPLAYS))
        (self.folder / "worker.mjs").write_text(WORKER_SCRIPT)

        self.site = Site(self.folder)
        threading.Thread(target=self.site.serve_forever, daemon=True).start()
        self.profile = tempfile.mkdtemp(prefix="pelmora-js-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in [
            "--headless=new",
            "--disable-gpu",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            f"--user-data-dir={self.profile}",
        ]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(options=options, service=Service(CONFIG["chromedriver"]))

    def tearDown(self):
        self.driver.quit()
        self.site.shutdown()
        self.site.server_close()
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.folder, ignore_errors=True)

    def results(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            results = self.driver.execute_script("return window.results ?? null")
            if results and "worker" in results:
                return results
            time.sleep(0.1)
        logs = self.driver.get_log("browser")
        raise AssertionError(f"no results within {WAIT_SECONDS} s: {logs}")

    def test_page_and_worker_give_the_native_deck_files(self):
        self.driver.get(self.site.url)
        results = self.results()
        native = Path(CONFIG["cases_dir"]) / "decks"
        for name in REPLAYS:
            expected = {deck.name: deck.read_bytes() for deck in native.glob(f"{name}?.ydk")}
            self.assertTrue(expected)
            for where in ("page", "worker", "pool"):
                with self.subTest(replay=name, where=where):
                    result = results[where][name]
                    self.assertEqual(
                        result["outcome"], "damaged" if name.startswith("cut-") else "converted"
                    )
                    decks = {deck: base64.b64decode(text) for deck, text in result["decks"].items()}
                    self.assertEqual(decks, expected)
        self.assertEqual(
            [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"], []
        )

        page_files = ["/", "/page.mjs", "/convert_all.mjs", "/worker.mjs"]
        replays = [f"/{name}" for name in REPLAYS]
        fetched = {path for path in self.site.requested if path not in page_files + replays}
        modules = {f"/pelmora/{name}" for name in self.package_files}
        self.assertLessEqual(fetched, modules, "only the package's own files")
        self.assertIn("/pelmora/pelmora.wasm", fetched)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
