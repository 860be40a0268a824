#!/usr/bin/python3
"""The JavaScript package in Node.js against the native command, and on its own.

usage: bench_js.py NATIVE_TREE REPLAY_DIR

  js/native 64KiB: X            1,000 replays of 64 KiB bodies, each side a whole process that
                                reads them and writes their deck files: `node convert-files.mjs
                                REPLAY...` (js/examples/) against `pelmora -q -j 1 FOLDER`
  js pool/native batch: X       the same replays through a pool of one worker a processor
                                (bench/js/pool_batch.mjs) against `pelmora -q -j N FOLDER`
  js cold start: X ms           from the package's import to the first result, timed in the
                                importing script (bench/js/cold_start.mjs), a fresh process each
  js bomb BODY WAY: ...         a body bomb (one deck of codes of 0 filling a body of BODY) read
                                at the package's defaults by its pool or by createConverter
                                (bench/js/bomb.mjs): the main thread's longest block, the time to
                                the result and the process's peak memory. 256MiB is a bomb of
                                38 KB whose body is the command's limit; 64MiB fills the package's

The package is the one installed from its tarball in the tree's tests/js/scratch; the scripts of
bench/js/ are copied there to run. Each timing runs once to warm up, then RUNS times, and the
medians are given.
"""
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPLAYS = 1000
SEEDS = 8
TURNS_BYTES = 64 * 1024
RUNS = 5
COLD_STARTS = 20
BOMB_RUNS = 3
BOMB_OTHER_BYTES = 120
MIB = 1024 * 1024
BOMBS = [("256MiB", 256 * MIB), ("64MiB", 64 * MIB)]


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


def bomb(make_replay, path, body_size):
    """A replay whose body of exactly `body_size` bytes is one deck of codes of 0 and one of a
    code each: 4 body bytes a code, and 120 bytes of lead, options and the second deck."""
    codes = (body_size - BOMB_OTHER_BYTES) // 4
    subprocess.run([make_replay, "--zero-deck", str(codes), "--deck", "7/8", path], check=True)
    declared = struct.unpack_from("<I", path.read_bytes(), 16)[0]
    if declared != body_size:
        sys.exit(f"bench_js.py: the bomb declares {declared} bytes, not {body_size}")
    return path


def run_node(script, arguments, cwd=None):
    done = subprocess.run(
        ["node", str(script)] + [str(a) for a in arguments],
        check=True,
        capture_output=True,
        text=True,
        cwd=cwd,
    )
    return done.stdout


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tree, base = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    scratch = tree / "tests/js/scratch"
    scripts = scratch / "bench"
    shutil.copytree(
        Path(__file__).resolve().parent.parent / "bench/js", scripts, dirs_exist_ok=True
    )
    make_replay = tree / "fixtures/make_replay"
    pelmora = tree / "cli/pelmora"
    processors = os.cpu_count()
    work = Path(tempfile.mkdtemp(prefix="pelmora-bench-js-", dir=base))
    lines = []
    try:
        (work / "js").mkdir()
        replays = write_replays(make_replay, work / "js")
        for side in ("native", "pool", "native-j"):
            shutil.copytree(work / "js", work / side)
        convert = median_milliseconds(
            ["node", str(scratch / "examples/convert-files.mjs")] + [str(p) for p in replays]
        )
        serial = median_milliseconds([str(pelmora), "-q", "-j", "1", str(work / "native")])
        lines.append(f"node convert-files.mjs 64KiB: {convert:.1f} ms for {REPLAYS} replays")
        lines.append(f"pelmora -j 1 64KiB: {serial:.1f} ms for {REPLAYS} replays")
        lines.append(f"js/native 64KiB: {convert / serial:.2f}")

        pooled = median_milliseconds(
            ["node", str(scripts / "pool_batch.mjs")]
            + [str(work / "pool" / p.name) for p in replays]
        )
        parallel = median_milliseconds(
            [str(pelmora), "-q", "-j", str(processors), str(work / "native-j")]
        )
        lines.append(f"pool_batch.mjs ({processors} workers): {pooled:.1f} ms for {REPLAYS}")
        lines.append(f"pelmora -j {processors}: {parallel:.1f} ms for {REPLAYS} replays")
        lines.append(f"js pool/native batch: {pooled / parallel:.2f}")

        starts = [
            float(run_node(scripts / "cold_start.mjs", [replays[0]], cwd=work))
            for _ in range(COLD_STARTS + 1)
        ][1:]
        lines.append(
            f"js cold start: {statistics.median(starts):.1f} ms "
            f"(median of {COLD_STARTS}, Node.js {platform_node()})"
        )

        for label, size in BOMBS:
            path = bomb(make_replay, work / f"bomb-{label}.rep", size)
            for way in ("pool", "converter"):
                runs = [
                    json.loads(run_node(scripts / "bomb.mjs", [way, path]))
                    for _ in range(BOMB_RUNS)
                ]
                longest = statistics.median(run["longestBlockMs"] for run in runs)
                idle = statistics.median(run["idleBlockMs"] for run in runs)
                result = statistics.median(run["resultMs"] for run in runs)
                peak = max(run["peakMiB"] for run in runs)
                lines.append(
                    f"js bomb {label} {way}: longest block {longest:.1f} ms (idle {idle:.1f}), "
                    f"result in {result:.0f} ms, peak {peak:.0f} MiB, {path.stat().st_size} bytes, "
                    f"{runs[0]['outcome']} ({runs[0]['tooLarge']})"
                )
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in lines:
        print(line)


def platform_node():
    return subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()


if __name__ == "__main__":
    main()
