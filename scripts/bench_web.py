#!/usr/bin/python3
"""The page's benchmarks in headless Chromium, against the native command on the same replays.

usage: bench_web.py NATIVE_TREE REPLAY_DIR

Each batch is started through the page's file picker, as a user starts one, and timed by the
page from the picker until its last row is in the list; the command, `pelmora -q -j N` with N
the page's number of workers on this machine, is timed as a whole process writing its files.
Each side runs once to warm up, then RUNS times; the medians make the ratios. Lines:

  web/native 64KiB: X                 1,000 replays of 64 KiB bodies (goal: at most 2.0)
  web batch/native batch 5000: X      5,000 replays of 64 KiB bodies (goal: at most 2.0), and
                                      the same for 5,000 of 4 KB bodies
  web longest task 5000: X ms         the longest main-thread task during a batch of 5,000
                                      (4 KB bodies), as PerformanceObserver reports them, from
                                      the page's being given the files (goal: at most 100);
                                      beside it, the picker's own task, Chromium's making of
                                      the list of files, which comes before
  web longest frame gap 5000: X ms    the longest wait between two frames during it: what
                                      input and the progress bar wait at most (goal: 250)
  web language switch 5000: X ms      the language switch over its 5,000 rows, to the next
                                      frame, and until every row has its new words (goal: at
                                      most 200)
  web bomb peak memory: X MiB         8 body bombs in one batch: the renderer's peak resident
                                      memory (goal: within the page's budget plus 256 MiB)
  web longest task folder 5000: X ms  the longest main-thread task from the drop of a tree of
                                      5,000 replays (ten folders of 500) until its last row,
                                      and beside it for one folder of 5,000 (goal: 100)
  web longest task zip 5000: X ms     the longest main-thread task from a click on "Download
                                      all" over those 5,000 rows until the zip is saved
                                      (goal: 100)
  web zip 5000: X ms                  the time from that click until the zip is saved
  web read peak: X MiB                six files of 200 MiB and a replay dropped together: the
                                      renderer's peak resident memory (goal: within the page's
                                      budget plus 128 MiB)
  web in-place 1000: X                those 1,000 replays of 64 KiB bodies in the origin's
                                      private file system, converted in place from the click
                                      on "Convert a folder in place" (the folder walked, every
                                      deck file written) until the last row, against the
                                      command writing beside the same replays (goal: at most
                                      3.0)
"""
import base64
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

RUNS = 5
BATCH_RUNS = 3
DISTINCT = 8
BOMBS = 8
# 16 million codes of 0: a 64 MB body and 48 MB of deck text from a file of about 10 KB.
BOMB_CODES = 16_000_000
MIB = 1024 * 1024

LARGE_FILES = 6
LARGE_FILE_BYTES = 200 * MIB
FOLDERS = 10

# Watches the batch from before it starts: the longest main-thread task, the picker's apart, and
# the longest wait between two frames, until the list is idle again; from the picker's
# 'change', or, given 'now', from now on (for a drop, or a click on "Download all").
WATCH_SCRIPT = """
window.bench = { longestTask: 0, pickerTask: 0, longestGap: 0, picked: Infinity };
if (arguments[0] === 'now') {
    window.bench.picked = performance.now();
}
document.getElementById('pick-files').addEventListener('change', () => {
    window.bench.picked = performance.now();
}, { capture: true });
new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
        const key = entry.startTime < window.bench.picked ? 'pickerTask' : 'longestTask';
        window.bench[key] = Math.max(window.bench[key], entry.duration);
    }
}).observe({ type: 'longtask' });
let last = performance.now();
const frame = (now) => {
    if (last >= window.bench.picked) {
        window.bench.longestGap = Math.max(window.bench.longestGap, now - last);
    }
    last = now;
    if (!window.bench.stop) {
        requestAnimationFrame(frame);
    }
};
requestAnimationFrame(frame);
"""
# The language switch: the time to the next frame, and until no row has its old words.
SWITCH_SCRIPT = """
const [language, tag, done] = arguments;
const select = document.getElementById('language');
const started = performance.now();
select.value = language;
select.dispatchEvent(new Event('change'));
requestAnimationFrame(() => setTimeout(() => {
    const shown = performance.now() - started;
    const every = () => document.querySelector(`#replays .replay:not([lang="${tag}"])`)
        ? setTimeout(every, 5) : done([shown, performance.now() - started]);
    every();
}, 0));
"""


# Fills the private file system's folder "in" with `count` copies of the replays given, named
# as make_replays names them, cycling through them.
FILL_IN_PLACE_SCRIPT = """
const [distinct, count, done] = arguments;
(async () => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry('in', { recursive: true }).catch(() => {});
    const folder = await root.getDirectoryHandle('in', { create: true });
    const bytes = distinct.map((text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
    for (let i = 0; i < count; i++) {
        const name = `replay${String(i).padStart(4, '0')}.rep`;
        const writable = await (await folder.getFileHandle(name, { create: true })).createWritable();
        await writable.write(bytes[i % bytes.length]);
        await writable.close();
    }
    window.showDirectoryPicker = async () => folder;
    done(true);
})();
"""


def make_replays(make_replay, folder, count, turns):
    folder.mkdir(parents=True)
    distinct = []
    for seed in range(DISTINCT):
        path = folder / f"distinct{seed}.bin"
        subprocess.run(
            [make_replay, "--seed", str(seed + 1), "--turns", str(turns), path], check=True
        )
        distinct.append(path)
    replays = []
    for i in range(count):
        replay = folder / f"replay{i:04}.rep"
        shutil.copyfile(distinct[i % DISTINCT], replay)
        replays.append(replay)
    for path in distinct:
        path.unlink()
    return replays


def page_milliseconds(browser, replays, watch=False):
    """The page's time for one batch from the picker to its last row, and what the watch saw."""
    browser.driver.execute_script("document.getElementById('clear').click()")
    browser.wait_for_rows(0, filled=False)
    if watch:
        browser.driver.execute_script(WATCH_SCRIPT)
    browser.pick(replays)
    browser.wait_for_rows(len(replays), filled=False)
    seen = browser.driver.execute_script(
        "window.bench && (window.bench.stop = true); " "return window.bench || null"
    )
    milliseconds = float(
        browser.driver.execute_script(
            "return document.getElementById('batch').dataset.lastBatchMilliseconds"
        )
    )
    return milliseconds, seen


def longest_drop_task(browser, folder, count):
    """The longest main-thread task from the drop of `folder` until its `count` rows are in."""
    browser.driver.execute_script("document.getElementById('clear').click()")
    browser.wait_for_rows(0, filled=False)
    browser.driver.execute_script(WATCH_SCRIPT, "now")
    browser.drop_paths([folder])
    browser.wait_for_rows(count, filled=False)
    return browser.driver.execute_script("window.bench.stop = true; return window.bench")


def zip_figures(browser):
    """The longest main-thread task and the milliseconds from a click on "Download all" until
    the zip is saved."""
    for old in browser.download_dir.glob("pelmora-decks*"):
        old.unlink()
    browser.driver.execute_script(WATCH_SCRIPT, "now")
    started = time.perf_counter()
    browser.driver.execute_script("document.getElementById('download-all').click()")
    saved = browser.download_dir / "pelmora-decks.zip"
    browser.wait_for(
        lambda: saved.exists() and not list(browser.download_dir.glob("*.crdownload")), "the zip"
    )
    milliseconds = 1000 * (time.perf_counter() - started)
    browser.wait_for(browser.idle, "the page")
    seen = browser.driver.execute_script("window.bench.stop = true; return window.bench")
    saved.unlink()
    return seen["longestTask"], milliseconds


def scale_figures(config, server, work, page_browser):
    """The folder drops, "Download all" and the large files' read, in browsers of
    `page_browser`: the lines they give."""
    tree = work / "tree"
    for i in range(FOLDERS):
        make_replays(config["make_replay"], tree / f"s{i:02}", 5000 // FOLDERS, 4000)
    flat = work / "flat"
    make_replays(config["make_replay"], flat, 5000, 4000)
    downloads = work / "downloads"
    downloads.mkdir()
    browser = page_browser(server, downloads)
    try:
        browser.open()
        tree_task = longest_drop_task(browser, tree, 5000)["longestTask"]
        zip_task, zip_ms = zip_figures(browser)
        flat_task = longest_drop_task(browser, flat, 5000)["longestTask"]
    finally:
        browser.close()
        browser.remove_profile()

    large = work / "large"
    large.mkdir()
    for i in range(LARGE_FILES):
        with open(large / f"large{i}.bin", "wb") as file:  # zeros that take no disk
            file.truncate(LARGE_FILE_BYTES)
    subprocess.run([config["make_replay"], large / "replay.rep"], check=True)
    browser = page_browser(server, downloads)
    try:
        browser.open()
        budget = int(browser.driver.execute_script("return document.body.dataset.memoryBudget"))
        browser.drop_paths(sorted(large.iterdir()))
        browser.wait_for_rows(LARGE_FILES + 1, filled=False)
        read_peak = browser.renderer_peak_mib()
    finally:
        browser.close()
        browser.remove_profile()
    return [
        f"web longest task folder 5000: {tree_task:.0f} ms (one folder of 5000: {flat_task:.0f} ms)",
        f"web longest task zip 5000: {zip_task:.0f} ms",
        f"web zip 5000: {zip_ms:.0f} ms",
        f"web read peak: {read_peak} MiB (budget {budget // MIB} MiB)",
    ]


def in_place_milliseconds(browser, count):
    """The page's time for converting the private folder in place, from the click."""
    driver = browser.driver
    driver.execute_script("document.getElementById('clear').click()")
    browser.wait_for_rows(0, filled=False)
    started = driver.execute_script(
        "const now = performance.now(); "
        "document.getElementById('convert-in-place').click(); return now"
    )
    browser.wait_for_rows(count, filled=False)
    ended = float(
        driver.execute_script("return document.getElementById('batch').dataset.lastBatchEndedAt")
    )
    return ended - started


def native_milliseconds(command):
    started = time.perf_counter()
    subprocess.run(command, check=True)
    return 1000 * (time.perf_counter() - started)


def median_ms(measure, runs):
    return statistics.median([measure() for _ in range(runs + 1)][1:])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tree, base = Path(sys.argv[1]), Path(sys.argv[2])
    os.environ["WEB_CONFIG"] = str(tree / "tests/web/web_config.json")
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/web"))
    from page_session import CONFIG, PageBrowser, PageServer

    pelmora = tree / "cli/pelmora"
    work = Path(tempfile.mkdtemp(prefix="pelmora-bench-web-", dir=base))
    server = PageServer()
    lines = []
    try:
        sets = {
            "64KiB": make_replays(CONFIG["make_replay"], work / "64KiB", 1000, 64 * 1024),
            "5000": make_replays(CONFIG["make_replay"], work / "5000", 5000, 64 * 1024),
            "5000 small": make_replays(CONFIG["make_replay"], work / "5000 small", 5000, 4000),
        }
        for name in sets:
            shutil.copytree(work / name, work / f"{name}.native")

        browser = PageBrowser(server, work)
        try:
            browser.open()
            workers = int(browser.driver.execute_script("return document.body.dataset.workers"))
            budget = int(browser.driver.execute_script("return document.body.dataset.memoryBudget"))
            web_64 = median_ms(lambda: page_milliseconds(browser, sets["64KiB"])[0], RUNS)
            web_5000 = median_ms(lambda: page_milliseconds(browser, sets["5000"])[0], BATCH_RUNS)
            batches = [
                page_milliseconds(browser, sets["5000 small"], watch=True)
                for _ in range(BATCH_RUNS + 1)
            ][1:]
            web_small = statistics.median(ms for ms, _ in batches)
            longest_task = max(seen["longestTask"] for _, seen in batches)
            picker_task = max(seen["pickerTask"] for _, seen in batches)
            longest_gap = max(seen["longestGap"] for _, seen in batches)
            switches = [
                browser.driver.execute_async_script(SWITCH_SCRIPT, language, tag)
                for language, tag in (("zh", "zh-Hans"), ("en", "en")) * 2
            ]
            distinct = [
                base64.b64encode(path.read_bytes()).decode() for path in sets["64KiB"][:DISTINCT]
            ]
            browser.driver.execute_async_script(FILL_IN_PLACE_SCRIPT, distinct, 1000)
            web_in_place = median_ms(lambda: in_place_milliseconds(browser, 1000), RUNS)
        finally:
            browser.close()
            browser.remove_profile()

        bombs = work / "bombs"
        bombs.mkdir()
        for i in range(BOMBS):
            subprocess.run(
                [
                    CONFIG["write_page_fixtures"],
                    "--zero-deck",
                    str(BOMB_CODES),
                    bombs / f"bomb{i}.rep",
                ],
                check=True,
            )
        browser = PageBrowser(server, work)
        try:
            browser.open()
            browser.pick(sorted(bombs.iterdir()))
            rows = browser.wait_for_rows(BOMBS, filled=False)
            bomb_peak = browser.renderer_peak_mib()
            bomb_states = [row["state"] for row in rows]
        finally:
            browser.close()
            browser.remove_profile()

        scale_lines = scale_figures(CONFIG, server, work, PageBrowser)

        command = [str(pelmora), "-q", "-j", str(workers)]
        native_64 = median_ms(
            lambda: native_milliseconds(command + [str(work / "64KiB.native")]), RUNS
        )
        native_5000 = median_ms(
            lambda: native_milliseconds(command + [str(work / "5000.native")]), BATCH_RUNS
        )
        native_small = median_ms(
            lambda: native_milliseconds(command + [str(work / "5000 small.native")]), BATCH_RUNS
        )
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)

    label = f"pelmora -q -j {workers}"
    print(f"web 64KiB: {web_64:.1f} ms for 1000 replays, {workers} workers (median of {RUNS})")
    print(f"{label} 64KiB: {native_64:.1f} ms for 1000 replays (median of {RUNS})")
    print(f"web 5000: {web_5000:.1f} ms for 5000 replays (median of {BATCH_RUNS})")
    print(f"{label} 5000: {native_5000:.1f} ms for 5000 replays (median of {BATCH_RUNS})")
    print(f"web 5000 of 4 KB: {web_small:.1f} ms (median of {BATCH_RUNS})")
    print(f"{label} 5000 of 4 KB: {native_small:.1f} ms (median of {BATCH_RUNS})")
    print(f"web in-place 1000: {web_in_place:.1f} ms for 1000 replays (median of {RUNS})")
    print(f"web bombs: {BOMBS} of {BOMB_CODES} codes of 0: {', '.join(bomb_states)}")
    lines += [
        f"web/native 64KiB: {web_64 / native_64:.2f}",
        f"web in-place 1000: {web_in_place / native_64:.2f}",
        f"web batch/native batch 5000: {web_5000 / native_5000:.2f} "
        f"({web_small / native_small:.2f} for 4 KB bodies)",
        f"web longest task 5000: {longest_task:.0f} ms (the picker's own: {picker_task:.0f} ms)",
        f"web longest frame gap 5000: {longest_gap:.0f} ms",
        f"web language switch 5000: {max(shown for shown, _ in switches):.0f} ms "
        f"({max(every for _, every in switches):.0f} ms until every row)",
        f"web bomb peak memory: {bomb_peak} MiB (budget {budget // MIB} MiB)",
        *scale_lines,
    ]
    for line in lines:
        print(line)


if __name__ == "__main__":
    main()
