"""The command on a real disk and on big runs, as whole processes, each figure the median of
RUNS runs taken in turn (A B A B ...), so that a drifting machine moves both:

  cli disk/tmpfs 1000   `pelmora -q -j N -o DIR` over 1,000 replays, DIR fresh for each run on
                        the disk under the build tree against DIR on /dev/shm
  cli disk/script 1000  the same run on the disk against write_decks.py, a plain script over
                        Python's lzma that writes the same files unsynced
  cli slow-mix/parts    `--dry-run -j N` over 10,000 replays of which 50 are decode-heavy,
                        spread among them, against the two groups run apart (their sum)
  cli claims peak       the peak memory of `--dry-run --memory 64M` over 200,000 replays (hard
                        links, in folders of 1,000 so that no folder's listing weighs) against
                        that of 20,000: the bytes a replay more

usage: bench_cli_disk.py BUILD_TREE   (the native tree, with cli/pelmora and make_replay)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
HERE = os.path.dirname(os.path.abspath(__file__))


def find(tree, name):
    for root, _, names in os.walk(tree):
        if name in names and os.access(os.path.join(root, name), os.X_OK):
            return os.path.join(root, name)
    sys.exit("no %s under %s" % (name, tree))


def timed(command):
    """Wall seconds and peak resident KiB of one run, which must succeed."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % " ".join(command))
    return seconds, usage.ru_maxrss


def paired(runs_a, runs_b):
    """The median of A/B over RUNS pairs, and the medians of A and B. `runs_*` give the
    commands of one run, whose times add up, made afresh each time (a new folder each)."""
    for command in runs_a() + runs_b():
        timed(command)
    ratios, a_times, b_times = [], [], []
    for _ in range(RUNS):
        a = sum(timed(command)[0] for command in runs_a())
        b = sum(timed(command)[0] for command in runs_b())
        ratios.append(a / b)
        a_times.append(a)
        b_times.append(b)
    return statistics.median(ratios), statistics.median(a_times), statistics.median(b_times)


def make_replays(make_replay, work):
    """1,000 replays of 4 to 40 KiB of turns, ten kinds, copied; and the ten kinds."""
    kinds = []
    for i in range(10):
        kinds.append(os.path.join(work, "t%d.rep" % i))
        subprocess.run(
            [make_replay, "--turns", str(4096 * (i + 1)), "--seed", str(i), kinds[-1]], check=True
        )
    replays = os.path.join(work, "replays")
    os.makedirs(replays)
    for i in range(1000):
        shutil.copyfile(kinds[i % 10], os.path.join(replays, "r%03d.rep" % i))
    return replays, kinds


def disk_figures(pelmora, jobs, replays, work, shm):
    disk_out = os.path.join(work, "out")
    os.makedirs(disk_out)

    def into(base):
        return lambda: [[pelmora, "-q", "-j", jobs, "-o", tempfile.mkdtemp(dir=base), replays]]

    def script():
        return [
            [
                sys.executable,
                "-B",
                os.path.join(HERE, "write_decks.py"),
                tempfile.mkdtemp(dir=disk_out),
                replays,
            ]
        ]

    print("disk: %s; tmpfs: %s; -j %s; %d runs each" % (disk_out, shm, jobs, RUNS))
    if shm:
        ratio, a, b = paired(into(disk_out), into(shm))
        print("cli disk/tmpfs 1000 %.2f (%.3f s against %.3f s)" % (ratio, a, b))
    ratio, a, b = paired(into(disk_out), script)
    print("cli disk/script 1000 %.2f (%.3f s against %.3f s)" % (ratio, a, b))
    shutil.rmtree(disk_out, ignore_errors=True)


def slow_mix_figure(pelmora, make_replay, jobs, light, work):
    """50 decode-heavy replays spread among 9,950 light ones; the groups in folders apart."""
    slow = os.path.join(work, "slow.rep")
    subprocess.run([make_replay, "--turns", "1000000", slow], check=True)
    mix, slow_part, fast_part = (os.path.join(work, name) for name in ("mix", "slow", "fast"))
    for folder in (mix, slow_part, fast_part):
        os.makedirs(folder)
    for i in range(10000):
        heavy = i % 200 == 100
        name = "m%05d.rep" % i
        os.link(slow if heavy else light, os.path.join(mix, name))
        os.link(slow if heavy else light, os.path.join(slow_part if heavy else fast_part, name))
    dry = [pelmora, "-q", "--dry-run", "-j", jobs]
    ratio, a, b = paired(lambda: [dry + [mix]], lambda: [dry + [slow_part], dry + [fast_part]])
    print("cli slow-mix/parts %.2f (%.3f s against %.3f s)" % (ratio, a, b))


def claims_figure(pelmora, jobs, light, work):
    """Hard links of one replay (of a copy for each 50,000, under the file systems' limits on
    links), 1,000 a folder; the median peak of three runs each."""
    peaks = {}
    for count in (20000, 200000):
        root = os.path.join(work, "claims%d" % count)
        for i in range(count):
            folder = os.path.join(root, "%03d" % (i // 1000))
            if i % 1000 == 0:
                os.makedirs(folder)
            source = os.path.join(work, "light%d.rep" % (i // 50000))
            if i % 50000 == 0:
                shutil.copyfile(light, source)
            os.link(source, os.path.join(folder, "c%06d.rep" % i))
        command = [pelmora, "-q", "--dry-run", "--memory", "64M", "-j", jobs, root]
        peaks[count] = statistics.median(timed(command)[1] for _ in range(3))
        shutil.rmtree(root)
    more = (peaks[200000] - peaks[20000]) * 1024 / 180000
    print(
        "cli claims peak %.0f bytes a replay more (%d KiB against %d KiB)"
        % (more, peaks[200000], peaks[20000])
    )


def main():
    tree = os.path.abspath(sys.argv[1])
    pelmora = find(os.path.join(tree, "cli"), "pelmora")
    make_replay = find(tree, "make_replay")
    jobs = str(min(16, len(os.sched_getaffinity(0))))
    work = os.path.join(tree, "bench-cli-disk")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shm = (
        tempfile.mkdtemp(prefix="pelmora-bench-", dir="/dev/shm")
        if os.path.isdir("/dev/shm")
        else None
    )
    try:
        replays, kinds = make_replays(make_replay, work)
        disk_figures(pelmora, jobs, replays, work, shm)
        slow_mix_figure(pelmora, make_replay, jobs, kinds[0], work)
        claims_figure(pelmora, jobs, kinds[0], work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if shm:
            shutil.rmtree(shm, ignore_errors=True)


if __name__ == "__main__":
    main()
