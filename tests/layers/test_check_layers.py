"""scripts/check-layers.py over small trees of its own, each a git checkout: what it lets
through and what it fails on among JavaScript imports, each problem one line naming the file
and its line."""
import subprocess
import tempfile
import unittest
from pathlib import Path

from ctest_rows import main

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"
# Tracked in every tree: the binding's converter, the glue's declarations (the build makes the
# glue), and the page's npm manifest.
BASE = {
    "wasm/converter.js": "export const a = 1;\n",
    "wasm/glue.d.ts": "export default function glue(): void;\n",
    "web/package.json": '{ "dependencies": { "fflate": "0.8.2" } }\n',
}
# (what it shows, the file that imports, its text, the problems expected: one substring each)
CASES = [
    ("a tracked file", "web/page.js", "import { a } from '../wasm/converter.js';\n", []),
    (
        "a file as if the build had laid it beside the importer",
        "web/page.js",
        "import { a } from './converter.js';\n",
        ["web/page.js:1: './converter.js' names web/converter.js, which is not tracked"],
    ),
    (
        "a file the build makes, with a tracked .d.ts beside it",
        "wasm/entry.js",
        "import glue from './glue.js';\n",
        [],
    ),
    (
        "a worker's script the build makes, with no .d.ts",
        "web/service_worker.js",
        "// The worker.\nself.importScripts('./made_files.js');\n",
        ["web/service_worker.js:2: './made_files.js' names web/made_files.js"],
    ),
    (
        "a module's URL of no file",
        "web/page.js",
        "new Worker(new URL('./gone_worker.js', import.meta.url));\n",
        ["web/page.js:1: './gone_worker.js' names web/gone_worker.js"],
    ),
    (
        "a package the manifest beside node_modules lists",
        "web/zip.js",
        "import { Zip } from './node_modules/fflate/esm/browser.js';\n",
        [],
    ),
    (
        "a package no manifest lists",
        "web/zip.js",
        "import { x } from './node_modules/other/index.js';\n",
        ["web/zip.js:1: './node_modules/other/index.js' names the npm package other"],
    ),
    (
        "a tracked file up a layer",
        "wasm/entry.js",
        "import { b } from '../web/page_words.js';\n",
        ["wasm/entry.js:1: '../web/page_words.js' reaches web/ from wasm/"],
    ),
    (
        "a file outside the layers",
        "web/page.js",
        "import { c } from '../../elsewhere.js';\n",
        ["web/page.js:1: '../../elsewhere.js' leads out of the layers"],
    ),
]


def check(files):
    """check-layers.py over a git checkout of `files` ({path: text}): its status and its
    problems, one per line."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        subprocess.run(["git", "init", "-q", root], check=True)
        subprocess.run(["git", "-C", root, "add", "-A"], check=True)
        run = subprocess.run(
            ["/usr/bin/python3", "-B", str(SCRIPT), root], capture_output=True, text=True
        )
    return run.returncode, run.stderr.splitlines()


class ImportsTest(unittest.TestCase):
    def test_each_import_is_let_through_or_failed_as_it_should(self):
        for shows, importer, text, expected in CASES:
            with self.subTest(shows):
                files = dict(BASE, **{"web/page_words.js": "export const b = 2;\n"})
                files[importer] = text
                status, problems = check(files)
                self.assertEqual(status, 1 if expected else 0, problems)
                self.assertEqual(len(problems), len(expected), problems)
                for line, part in zip(problems, expected):
                    self.assertIn(f"check-layers: {part}", line)


if __name__ == "__main__":
    main(verbosity=2)
