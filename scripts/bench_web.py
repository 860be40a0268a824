#!/usr/bin/python3
"""The page's worker against the native command on the same 1,000 replays of 64 KiB bodies.

usage: bench_web.py NATIVE_TREE REPLAY_DIR

The page times each batch itself, in its worker, from the first file read to the last replay
posted back; the command is timed as a whole process. Each side runs once to warm up, then
RUNS times; the medians make the ratio line `web/native 64KiB: X`.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPLAYS = 1000
DISTINCT = 8
TURNS_BYTES = 64 * 1024
RUNS = 5


def make_replays(make_replay, folder):
    distinct = []
    for seed in range(DISTINCT):
        path = folder / f"distinct{seed}.bin"
        subprocess.run([make_replay, "--seed", str(seed + 1), "--turns", str(TURNS_BYTES), path],
                       check=True)
        distinct.append(path)
    replays = []
    for i in range(REPLAYS):
        replay = folder / f"replay{i:04}.rep"
        shutil.copyfile(distinct[i % DISTINCT], replay)
        replays.append(replay)
    for path in distinct:
        path.unlink()
    return replays


def page_milliseconds(browser, replays):
    browser.driver.execute_script("document.getElementById('clear').click()")
    browser.wait_for_rows(0)
    browser.pick(replays)
    browser.wait_for_rows(len(replays))
    return float(browser.driver.execute_script(
        "return document.getElementById('batch').dataset.lastBatchMilliseconds"))


def native_milliseconds(command):
    started = time.perf_counter()
    subprocess.run(command, check=True)
    return 1000 * (time.perf_counter() - started)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tree, base = Path(sys.argv[1]), Path(sys.argv[2])
    os.environ["WEB_CONFIG"] = str(tree / "tests/web/web_config.json")
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/web"))
    from page_session import CONFIG, PageBrowser, PageServer

    work = Path(tempfile.mkdtemp(prefix="pelmora-bench-web-", dir=base))
    try:
        (work / "page").mkdir()
        replays = make_replays(CONFIG["make_replay"], work / "page")
        shutil.copytree(work / "page", work / "native")
        pelmora = tree / "cli/pelmora"
        if pelmora.exists():
            label, command = "pelmora -j 1", [str(pelmora), "-q", "-j", "1", str(work / "native")]
        else:
            label, command = "convert_native", [CONFIG["convert_native"]] + [
                str(work / "native" / replay.name) for replay in replays]

        server = PageServer()
        browser = PageBrowser(server, work)
        try:
            browser.open()
            web = [page_milliseconds(browser, replays) for _ in range(RUNS + 1)][1:]
        finally:
            browser.close()
            browser.remove_profile()
            server.close()
        native = [native_milliseconds(command) for _ in range(RUNS + 1)][1:]
    finally:
        shutil.rmtree(work, ignore_errors=True)

    web_ms, native_ms = statistics.median(web), statistics.median(native)
    print(f"web worker 64KiB: {web_ms:.1f} ms for {REPLAYS} replays (median of {RUNS})")
    print(f"{label} 64KiB: {native_ms:.1f} ms for {REPLAYS} replays (median of {RUNS})")
    print(f"web/native 64KiB: {web_ms / native_ms:.2f}")


if __name__ == "__main__":
    main()
