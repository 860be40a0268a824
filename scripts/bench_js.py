#!/usr/bin/python3
"""The JavaScript package in Node.js against the native command on the same 1,000 replays of
64 KiB bodies.

usage: bench_js.py NATIVE_TREE REPLAY_DIR

Both sides are timed as whole processes that read the replays and write their deck files:
`node convert-files.mjs REPLAY...` (js/examples/, over the package installed from its tarball
in the tree's tests/js/scratch) and `pelmora -q -j 1 FOLDER`. Each runs once to warm up, then
RUNS times; the medians make the ratio line `js/native 64KiB: X`.
"""
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

from bench_web import REPLAYS, RUNS, make_replays, native_milliseconds


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tree, base = Path(sys.argv[1]), Path(sys.argv[2])
    scratch = tree / "tests/js/scratch"
    work = Path(tempfile.mkdtemp(prefix="pelmora-bench-js-", dir=base))
    try:
        (work / "js").mkdir()
        replays = make_replays(tree / "tests/fixtures/make_replay", work / "js")
        shutil.copytree(work / "js", work / "native")
        node = ["node", str(scratch / "examples/convert-files.mjs")] + [str(path) for path in replays]
        pelmora = [str(tree / "cli/pelmora"), "-q", "-j", "1", str(work / "native")]
        js = [native_milliseconds(node) for _ in range(RUNS + 1)][1:]
        native = [native_milliseconds(pelmora) for _ in range(RUNS + 1)][1:]
    finally:
        shutil.rmtree(work, ignore_errors=True)

    js_ms, native_ms = statistics.median(js), statistics.median(native)
    print(f"node convert-files.mjs 64KiB: {js_ms:.1f} ms for {REPLAYS} replays (median of {RUNS})")
    print(f"pelmora -j 1 64KiB: {native_ms:.1f} ms for {REPLAYS} replays (median of {RUNS})")
    print(f"js/native 64KiB: {js_ms / native_ms:.2f}")


if __name__ == "__main__":
    main()
