"""Deck files on a real disk: from the system calls (strace -f), no deck file is renamed or
linked over its name before its data is synced, by a sync of that file or of its whole file
system, the folders are synced before a clean exit, and a batch costs far fewer syncs than it
has files. Temporary files that a dead run left are removed by the next run that writes their
folder, those of a live run are not; two --no-clobber runs at once never call a regular file
anything else; a replaced deck file keeps its mode."""
import fcntl
import os
import re
import shutil
import subprocess
import threading
import time
import unittest

from pelmora_harness import (
    PELMORA,
    ScratchTestCase,
    decks_of,
    run_pelmora,
    temp_files_below,
    main,
)

STRACE = shutil.which("strace")
TRACED = "write,fsync,fdatasync,syncfs,rename,renameat,renameat2,link,linkat,exit_group"
LINE = re.compile(r"^(\d+) +(.*)$")
CALL = re.compile(r"^(\w+)\((.*)\) += (-?\d+)")
FD_PATH = re.compile(r"^-?\d+<(.*?)>")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def calls_of(trace):
    """The finished calls of a `strace -f -y` log, each as (name, arguments, result, where it
    started, where it ended) in line numbers, a call cut by other threads put back together."""
    started = {}
    calls = []
    for number, line in enumerate(trace.splitlines()):
        match = LINE.match(line)
        if not match:
            continue
        pid, text = match.groups()
        if text.endswith("<unfinished ...>"):
            started[pid] = (number, text[: -len("<unfinished ...>")])
            continue
        first = number
        resumed = re.match(r"^<\.\.\. \w+ resumed>(.*)$", text)
        if resumed:
            first, head = started.pop(pid, (number, ""))
            text = head + resumed.group(1)
        call = CALL.match(text)
        if call:
            calls.append((call.group(1), call.group(2), int(call.group(3)), first, number))
    return calls


def fd_path(argument):
    match = FD_PATH.match(argument.strip())
    return match.group(1) if match else None


def placements(calls):
    """(temporary path, deck path, start, end) for every rename or link of a temporary file."""
    placed = []
    for name, arguments, result, first, last in calls:
        if name not in ("renameat", "renameat2", "linkat") or result != 0:
            continue
        parts = arguments.split(", ")
        old, new = fd_path(parts[0]), fd_path(parts[2])
        names = STRING.findall(arguments)
        if old and new and len(names) >= 2 and names[0].startswith(".pelmora-"):
            placed.append((old + "/" + names[0], new + "/" + names[1], first, last))
    return placed


def syncs(calls):
    """(kind, path, end) for every sync that succeeded: "file" for fsync and fdatasync of a
    path, "system" for syncfs through a path on its file system."""
    found = []
    for name, arguments, result, first, last in calls:
        if result == 0 and name in ("fsync", "fdatasync", "syncfs"):
            found.append(("system" if name == "syncfs" else "file", fd_path(arguments), last))
    return found


def device_of(path):
    while not os.path.exists(path):
        path = os.path.dirname(path)
    return os.stat(path).st_dev


@unittest.skipUnless(STRACE, "strace is not installed")
class SyncOrderTest(ScratchTestCase):
    def traced_run(self, arguments):
        log = os.path.join(self.scratch, "trace.txt")
        # LeakSanitizer cannot run under ptrace.
        run = run_pelmora(
            arguments,
            self.scratch,
            prefix=[
                STRACE,
                "-f",
                "-y",
                "-qq",
                "-e",
                "trace=" + TRACED,
                "-o",
                log,
                "-E",
                "ASAN_OPTIONS=detect_leaks=0",
            ],
        )
        with open(log) as stream:
            return run, calls_of(stream.read())

    def check_order(self, calls, deck_count):
        placed = placements(calls)
        self.assertEqual(len(placed), deck_count)
        done = syncs(calls)
        last_write = {}
        for name, arguments, result, first, last in calls:
            path = fd_path(arguments) if name == "write" else None
            if path:
                last_write[path] = last
        for temp, deck, start, _ in placed:
            covered = [
                end
                for kind, path, end in done
                if last_write.get(temp, -1) < end < start
                and (
                    path == temp
                    if kind == "file"
                    else path is not None and device_of(path) == device_of(deck)
                )
            ]
            self.assertTrue(covered, "%s placed before its data was synced" % deck)
        last_placed = max(end for _, _, _, end in placed)
        exits = [first for name, _, _, first, _ in calls if name == "exit_group"]
        folders = {os.path.dirname(deck) for _, deck, _, _ in placed}
        for folder in folders:
            synced = [
                end
                for kind, path, end in done
                if last_placed < end
                and (
                    path == folder
                    if kind == "file"
                    else path is not None and device_of(path) == device_of(folder)
                )
            ]
            self.assertTrue(
                synced and (not exits or min(synced) < exits[-1]),
                "%s not synced before the exit" % folder,
            )
        # A batch is synced once for its file system, not once a file: even a slow run, whose
        # batches are small, places two or more files a sync.
        self.assertLessEqual(len(done), deck_count // 2)

    def test_the_order_of_syncs_and_renames(self):
        names = self.place_batch(40)
        os.makedirs(os.path.join(self.scratch, "kept"))
        cases = [
            ("into a folder", ["-j", "4", "-o", "out"] + names, 80),
            ("beside the replays, twice a name", ["-j", "4"] + names + names[:3], 80),
            ("keeping existing files", ["-j", "4", "-n", "-o", "kept"] + names, 80),
            ("replacing them", ["-j", "4", "-o", "kept"] + names, 80),
        ]
        for name, arguments, deck_count in cases:
            with self.subTest(name):
                run, calls = self.traced_run(arguments)
                self.assertIn(run.status, (0, 1), run.stderr)
                self.check_order(calls, deck_count)
                self.assertEqual(temp_files_below(self.scratch), [])


class LeftoverTest(ScratchTestCase):
    def make_temp(self, name, mode):
        path = os.path.join(self.scratch, "out", name)
        with open(path, "wb") as stream:
            stream.write(b"#created")
        os.chmod(path, mode)
        return path

    def test_dead_runs_files_go_and_live_ones_stay(self):
        names = self.place_batch(3)
        os.makedirs(os.path.join(self.scratch, "out", "deeper"))
        dead = [
            self.make_temp(".pelmora-Dead01.ydk", 0o600),
            self.make_temp(".pelmora-Dead02.ydk", 0o644),
        ]
        live = self.make_temp(".pelmora-Live01.ydk", 0o600)
        # Made and not yet locked by a live run: no permissions, and new.
        making = self.make_temp(".pelmora-Make01.ydk", 0)
        # Not a temporary file's name, or in a folder the run does not write.
        others = [
            self.make_temp(".pelmora-Other.ydk", 0o600),
            self.make_temp("deeper/.pelmora-Deep01.ydk", 0o600),
        ]
        with open(live, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            run = run_pelmora(["-o", "out"] + names, self.scratch)
            again = run_pelmora(["-o", "out"] + names, self.scratch)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.summary.group(9), "2")
        for path in dead:
            self.assertFalse(os.path.exists(path))
        for path in [live, making] + others:
            self.assertTrue(os.path.exists(path), path)
        self.assertEqual(again.summary.group(8), None)

    def test_a_killed_run_is_cleaned_up_after(self):
        names = self.place_batch(2000)
        out = os.path.join(self.scratch, "out")
        for _ in range(3):
            process = subprocess.Popen(
                [PELMORA, "-j", "4", "-o", "out"] + names,
                cwd=self.scratch,
                stderr=subprocess.DEVNULL,
            )
            # Until a few are there: the newest may not have its permissions yet.
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and len(temp_files_below(self.scratch)) < 8:
                time.sleep(0.001)
            process.kill()
            process.wait()

        def modes():
            return [
                os.stat(os.path.join(os.fsencode(out), name)).st_mode & 0o7777
                for name in temp_files_below(out)
            ]

        # A run killed between making a file and locking it leaves one with no permissions,
        # which goes only once it is older than any live run leaves one so.
        left = len([mode for mode in modes() if mode])
        self.assertGreater(left, 0)
        run = run_pelmora(["-o", "out"] + names[:1], self.scratch)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(int(run.summary.group(9)), left)
        self.assertEqual([mode for mode in modes() if mode], [])


class RaceTest(ScratchTestCase):
    def test_two_no_clobber_runs_at_once(self):
        names = self.place_batch(300)
        for attempt in range(3):
            out = "out%d" % attempt
            runs = [None, None]

            def one(index):
                runs[index] = run_pelmora(["-n", "-j", "2", "-o", out] + names, self.scratch)

            threads = [threading.Thread(target=one, args=(i,)) for i in range(2)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            for run in runs:
                self.assertEqual(run.lines, [])
                self.assertEqual(run.status, 0)
            self.assertEqual(temp_files_below(self.scratch), [])


@unittest.skipUnless(STRACE, "strace is not installed")
class NoHardLinksTest(ScratchTestCase):
    """-n where link(2) is refused, as FAT and exFAT refuse it (EPERM), faked by strace: the
    rename that keeps a taken name, and where that is missing too (EINVAL) the exclusive create."""

    def test_no_clobber_without_hard_links(self):
        OLD = b"an old deck file\r\n"
        for faults in (["linkat:error=EPERM"], ["linkat:error=EPERM", "renameat2:error=EINVAL"]):
            with self.subTest(faults=faults):
                self.setUp()
                try:
                    self.place({"x.rep": "two", "x.rep1.ydk": OLD})
                    injected = [word for fault in faults for word in ("-e", "inject=" + fault)]
                    run = run_pelmora(
                        ["-n", "x.rep"],
                        self.scratch,
                        prefix=[STRACE, "-f", "-qq", "-o", "/dev/null"]
                        + injected
                        + ["-E", "ASAN_OPTIONS=detect_leaks=0"],
                    )
                    self.assertEqual(run.status, 0, run.stderr)
                    self.assertEqual(run.counts(), (1, 1, 0, 0, 0))
                    self.assertEqual(self.read("x.rep1.ydk"), OLD)
                    self.assertDecks(decks_of("x.rep", "two", [2]))
                    self.assertEqual(temp_files_below(self.scratch), [])
                finally:
                    self.tearDown()


class ModeTest(ScratchTestCase):
    def test_a_replaced_deck_file_keeps_its_mode(self):
        self.place({"a.rep": "two", "a.rep1.ydk": b"old", "a.rep2.ydk": b"old"})
        os.chmod(os.path.join(self.scratch, "a.rep1.ydk"), 0o600)
        os.chmod(os.path.join(self.scratch, "a.rep2.ydk"), 0o640)
        run = run_pelmora(["a.rep"], self.scratch)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertDecks(decks_of("a.rep", "two"))
        for name, mode in (("a.rep1.ydk", 0o600), ("a.rep2.ydk", 0o640)):
            self.assertEqual(os.stat(os.path.join(self.scratch, name)).st_mode & 0o7777, mode)


if __name__ == "__main__":
    main()
