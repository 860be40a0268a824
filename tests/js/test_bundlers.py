"""The package as bundlers build it, installed from its tarball beside them (install_bundlers.sh):
a page by each of esbuild (ESM, and its default iife format, with --loader:.wasm=file), Vite,
webpack and Rollup, run in Debian's headless Chromium; and a bot for Node.js by esbuild, with
the core inside the bundle and the pool's worker as a second entry, run by the machine's
Node.js from a folder with no node_modules. Each is built by the commands and configurations
that js/README.md gives (tests/js/bundlers/ holds them, and the README is checked to hold them
as they are), with no file copied by hand; each gives the native converter's deck files, and a
page fetches nothing but its own files, the ones its bundler wrote (the core among them) and
the replays.

usage: test_bundlers.py (JS_CONFIG names the build's folders)
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from chromium_site import Site, start_chromium

CONFIG = json.loads(Path(os.environ["JS_CONFIG"]).read_text(encoding="utf-8"))
SOURCES = Path(__file__).resolve().parent / "bundlers"
REPLAYS = ["two-decks.rep", "four-decks-end-marker.rep", "cut-in-the-third-deck.rep"]
WAIT_SECONDS = 60

# Each page: the bundler's command, run in a copy of tests/js/bundlers/ inside the project that
# has the bundlers and the package; the page's HTML that loads what it wrote into dist/ (None
# where the bundler writes the HTML itself); and the readers the page converts with.
BOTH = ["converter", "pool"]
PAGES = {
    "esbuild ESM": (
        ["esbuild", "page_esbuild.mjs", "pelmora/pool_worker_browser.js", "--entry-names=[name]"]
        + ["--bundle", "--format=esm", "--loader:.wasm=file", "--outdir=dist"],
        '<script type="module" src="page_esbuild.js"></script>',
        BOTH,
    ),
    "esbuild iife": (
        ["esbuild", "page_esbuild.mjs", "--bundle", "--loader:.wasm=file", "--outdir=dist"],
        '<script src="page_esbuild.js"></script>',
        ["converter"],
    ),
    "Vite": (["vite", "build", "--logLevel", "warn"], None, BOTH),
    "webpack": (
        ["webpack", "--config", "webpack.config.mjs"],
        '<script src="page.js"></script>',
        BOTH,
    ),
    "Rollup": (
        ["rollup", "--config", "rollup.config.mjs", "--silent"],
        '<script type="module" src="js/page.js"></script>',
        BOTH,
    ),
}
BOT = [
    "esbuild",
    "bot.mjs",
    "pelmora/pool_worker_node.js",
    "--entry-names=[name]",
    "--bundle",
    "--platform=node",
    "--target=node20",
    "--format=esm",
    "--loader:.wasm=binary",
    "--outdir=dist",
]


def native_decks(name):
    """What the native converter wrote beside its copy of the replay `name`: {file: bytes}."""
    folder = Path(CONFIG["cases_dir"]) / "decks"
    return {deck.name: deck.read_bytes() for deck in folder.glob(f"{name}?.ydk")}


def expected_outcome(name):
    return "damaged" if name.startswith("cut-") else "converted"


def files_under(folder):
    return {
        "/" + path.relative_to(folder).as_posix() for path in folder.rglob("*") if path.is_file()
    }


class BundlersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.project = Path(CONFIG["bundlers_dir"])
        cls.driver, cls.profile = start_chromium(CONFIG["chromedriver"])

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.folders = []

    def tearDown(self):
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def bundle(self, command):
        """`command` run in a fresh copy of the sources inside the project: its dist/ folder."""
        folder = Path(tempfile.mkdtemp(prefix="build-", dir=self.project))
        self.folders.append(folder)
        shutil.copytree(SOURCES, folder, dirs_exist_ok=True)
        tool = self.project / "node_modules" / ".bin" / command[0]
        run = subprocess.run(
            [str(tool)] + command[1:], cwd=folder, capture_output=True, text=True, timeout=120
        )
        self.assertEqual(run.returncode, 0, f"{command[0]}: {run.stdout}{run.stderr}")
        return folder / "dist"

    def page_results(self, site):
        self.driver.get(site.url)
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            found = self.driver.execute_script(
                "return window.results ? { results: window.results }"
                " : window.failure ? { failure: window.failure } : null"
            )
            if found:
                self.assertNotIn("failure", found)
                return found["results"]
            time.sleep(0.1)
        logs = self.driver.get_log("browser")
        raise AssertionError(f"no results within {WAIT_SECONDS} s: {logs}")

    def test_each_bundled_page_gives_the_native_deck_files(self):
        for bundler, (command, html, readers) in PAGES.items():
            with self.subTest(bundler=bundler):
                dist = self.bundle(command)
                built = files_under(dist)
                self.assertTrue(any(path.endswith(".wasm") for path in built), built)
                if html is not None:
                    page = (
                        '<!doctype html>\n<meta charset="utf-8">\n<link rel="icon" href="data:,">\n'
                    )
                    (dist / "index.html").write_text(page + html + "\n")
                (dist / "replays.json").write_text(json.dumps(REPLAYS))
                for name in REPLAYS:
                    shutil.copyfile(Path(CONFIG["cases_dir"]) / "decks" / name, dist / name)
                site = Site(dist)
                try:
                    results = self.page_results(site)
                finally:
                    site.close()
                self.assertEqual(sorted(results), readers)
                for reader, name in ((reader, name) for reader in readers for name in REPLAYS):
                    result = results[reader][name]
                    self.assertEqual(result["outcome"], expected_outcome(name), (reader, name))
                    decks = {deck: base64.b64decode(text) for deck, text in result["decks"].items()}
                    self.assertEqual(decks, native_decks(name), (reader, name))
                self.assertEqual(
                    [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"], []
                )
                page_files = {"/", "/index.html", "/replays.json"} | {f"/{n}" for n in REPLAYS}
                fetched = set(site.requested) - page_files
                self.assertLessEqual(fetched, built, "only what the bundler wrote")
                self.assertTrue(any(path.endswith(".wasm") for path in fetched), fetched)

    def test_the_readme_gives_each_recipe_as_tested(self):
        readme = (Path(CONFIG["source_dir"]) / "js" / "README.md").read_text(encoding="utf-8")
        for config in ("webpack.config.mjs", "rollup.config.mjs"):
            with self.subTest(config=config):
                self.assertIn((SOURCES / config).read_text(encoding="utf-8"), readme)
        commands = " ".join(readme.replace("\\\n", " ").split())
        for command in [PAGES["esbuild ESM"][0], BOT]:
            with self.subTest(command=command[1]):
                self.assertIn(" ".join(command[2:]), commands)

    def test_the_bundled_bot_writes_the_native_deck_files_from_a_folder_of_its_own(self):
        dist = self.bundle(BOT)
        self.assertEqual(
            sorted(path.name for path in dist.iterdir()), ["bot.js", "pool_worker_node.js"]
        )
        work = Path(CONFIG["work_dir"])
        work.mkdir(parents=True, exist_ok=True)
        bot = Path(tempfile.mkdtemp(prefix="bundled-bot-", dir=work))
        self.folders.append(bot)
        shutil.copytree(dist, bot, dirs_exist_ok=True)
        for name in REPLAYS:
            shutil.copyfile(Path(CONFIG["cases_dir"]) / "decks" / name, bot / name)
        run = subprocess.run(
            [CONFIG["node"], "bot.js"] + REPLAYS,
            cwd=bot,
            capture_output=True,
            text=True,
            timeout=60,
        )
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertEqual(
            run.stdout.splitlines(), [f"{name}: {expected_outcome(name)}" for name in REPLAYS]
        )
        for name in REPLAYS:
            written = {deck.name: deck.read_bytes() for deck in bot.glob(f"{name}?.ydk")}
            self.assertEqual(written, native_decks(name), name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
