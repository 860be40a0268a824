"""The package in a browser, as installed from its tarball: a page's <script type="module">
imports it through an import map (its `default` entry), a module worker imports it by its
path, the page reads through a pool of module workers too, and all give the native
converter's deck files; nothing is fetched but the page's own files and the package's, its
.wasm among them. Run in Debian's headless Chromium.

usage: test_browser.py (JS_CONFIG names the build's folders)
"""
import base64
import json
import os
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

from chromium_site import Site, start_chromium

CONFIG = json.loads(Path(os.environ["JS_CONFIG"]).read_text(encoding="utf-8"))
REPLAYS = ["two-decks.rep", "four-decks-end-marker.rep", "cut-in-the-third-deck.rep"]
WAIT_SECONDS = 60

PAGE = """<!doctype html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<script type="importmap">{"imports": {"pelmora": "./pelmora/js/browser.js"}}</script>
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
import { createConverter, deckFileName } from './pelmora/js/browser.js';
import { convertAll } from './convert_all.mjs';

self.onmessage = async (event) => {
    self.postMessage(await convertAll(createConverter, deckFileName, event.data));
};
"""


class BrowserTest(unittest.TestCase):
    def setUp(self):
        work = Path(CONFIG["work_dir"])
        work.mkdir(parents=True, exist_ok=True)
        self.folder = Path(tempfile.mkdtemp(prefix="browser-", dir=work))
        package = Path(CONFIG["scratch_dir"]) / "node_modules" / "pelmora"
        shutil.copytree(package, self.folder / "pelmora")
        self.package_files = sorted(
            path.relative_to(package).as_posix() for path in package.rglob("*") if path.is_file()
        )
        for name in REPLAYS:
            shutil.copyfile(Path(CONFIG["cases_dir"]) / "decks" / name, self.folder / name)
        (self.folder / "index.html").write_text(PAGE)
        (self.folder / "convert_all.mjs").write_text(CONVERT)
        (self.folder / "page.mjs").write_text(PAGE_SCRIPT % json.dumps(REPLAYS))
        (self.folder / "worker.mjs").write_text(WORKER_SCRIPT)

        self.site = Site(self.folder)
        self.driver, self.profile = start_chromium(CONFIG["chromedriver"])

    def tearDown(self):
        self.driver.quit()
        self.site.close()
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
        self.assertIn("/pelmora/wasm/pelmora.wasm", fetched)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
