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
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPLAYS = 1000
SEEDS = 8
TURNS_BYTES = 64 * 1024
RUNS = 5


def write_replays(make_replay, folder):
    """REPLAYS replays in `folder`, copies of SEEDS distinct ones that make_replay writes."""
    distinct = []
    for seed in range(1, SEEDS + 1):
        made = folder / f"seed{seed}"
        subprocess.run(
            [make_replay, "--seed", str(seed), "--turns", str(TURNS_BYTES), made], check=True
        )
        distinct.append(made.read_bytes())
        made.unlink()
    paths = [folder / f"replay{i:04}.rep" for i in range(REPLAYS)]
    for i, path in enumerate(paths):
        path.write_bytes(distinct[i % SEEDS])
    return paths


def median_milliseconds(command):
    """The median of RUNS timings of `command`, after one run to warm up."""
    timings = []
    for _ in range(RUNS + 1):
        started = time.perf_counter()
        subprocess.run(command, check=True)
        timings.append(1000 * (time.perf_counter() - started))
    return statistics.median(timings[1:])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tree, base = Path(sys.argv[1]), Path(sys.argv[2])
    work = Path(tempfile.mkdtemp(prefix="pelmora-bench-js-", dir=base))
    try:
        (work / "js").mkdir()
        replays = write_replays(tree / "fixtures/make_replay", work / "js")
        shutil.copytree(work / "js", work / "native")
        script = tree / "tests/js/scratch/examples/convert-files.mjs"
        timings = {
            "node convert-files.mjs": median_milliseconds(
                ["node", str(script)] + [str(path) for path in replays]
            ),
            "pelmora -j 1": median_milliseconds(
                [str(tree / "cli/pelmora"), "-q", "-j", "1", str(work / "native")]
            ),
        }
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for label, milliseconds in timings.items():
        print(f"{label} 64KiB: {milliseconds:.1f} ms for {REPLAYS} replays (median of {RUNS})")
    print(f"js/native 64KiB: {timings['node convert-files.mjs'] / timings['pelmora -j 1']:.2f}")


if __name__ == "__main__":
    main()
