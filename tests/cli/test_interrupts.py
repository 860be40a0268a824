"""Stopping a run: SIGINT, SIGTERM, SIGHUP, a second SIGINT and a closed standard output, in
the middle of a 5,000-replay batch fed through standard input from a pipe held open, so that
the run cannot end before the signal comes; and SIGQUIT or a second SIGINT while a large deck
file is being written."""
import os
import resource
import signal
import subprocess
import time

from pelmora_harness import (
    PELMORA,
    SUMMARY,
    ScratchTestCase,
    files_below,
    make_zero_deck_replay,
    temp_files_below,
    main,
)

REPLAY_COUNT = 5000


class InterruptTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.names = self.place_batch(REPLAY_COUNT)
        self.listing = "".join(name + "\n" for name in self.names).encode()

    def start(self, arguments, stdout=subprocess.DEVNULL):
        return subprocess.Popen(
            [PELMORA] + arguments + ["-"],
            cwd=self.scratch,
            stdin=subprocess.PIPE,
            stdout=stdout,
            stderr=subprocess.PIPE,
        )

    def wait_for_decks(self, count):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if sum(name.endswith(".ydk") for name in os.listdir(self.scratch)) >= count:
                return
            time.sleep(0.01)
        self.fail("no deck files were written")

    def wait_for_stall(self):
        """Waits until no more deck files come for a while."""
        count = -1
        while True:
            time.sleep(0.3)
            now = sum(name.endswith(".ydk") for name in os.listdir(self.scratch))
            if now == count:
                return
            count = now

    def assertDecksWhole(self):
        """Every deck file is whole, and each replay has both or neither."""
        self.assertEqual(temp_files_below(self.scratch), [])
        present = files_below(self.scratch)
        converted = 0
        for name in self.names:
            decks = [(name + "%d.ydk" % n).encode() in present for n in (1, 2)]
            self.assertIn(decks, ([True, True], [False, False]), name)
            if decks[0]:
                converted += 1
                self.assertEqual(self.read(name + "1.ydk"), self.replays.deck("two", 1))
                self.assertEqual(self.read(name + "2.ydk"), self.replays.deck("two", 2))
        return converted

    def remove_decks(self):
        for path in files_below(self.scratch):
            if path.endswith(b".ydk"):
                os.remove(os.path.join(os.fsencode(self.scratch), path))

    def finish(self, process, status):
        stderr = process.stderr.read().decode()
        process.stderr.close()
        self.assertEqual(process.wait(timeout=60), status, stderr)
        process.stdin.close()
        if process.stdout:
            process.stdout.close()
        return stderr

    def test_a_signal_lets_the_replays_in_flight_finish(self):
        for sent, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)):
            with self.subTest(signal=sent):
                self.remove_decks()
                process = self.start(["-j", "4"])
                process.stdin.write(self.listing[: len(self.listing) // 2])
                process.stdin.flush()
                self.wait_for_decks(20)
                process.send_signal(sent)
                stderr = self.finish(process, status)
                converted = self.assertDecksWhole()
                self.assertLess(converted, REPLAY_COUNT // 2 + 1)
                summary = SUMMARY.match(stderr.splitlines()[-1])
                self.assertIsNotNone(summary, stderr)
                self.assertEqual(summary.group(1), "stopped; ")
                self.assertEqual(int(summary.group(2)), converted)

    def test_a_second_sigint_stops_at_once(self):
        # Standard output is a pipe nobody reads: once it is full, the report cannot go on,
        # so the first SIGINT cannot end the run and the second must.
        process = self.start(["--json", "-j", "4"], stdout=subprocess.PIPE)
        process.stdin.write(self.listing)
        process.stdin.flush()
        self.wait_for_decks(20)
        self.wait_for_stall()
        process.send_signal(signal.SIGINT)
        time.sleep(0.3)
        self.assertIsNone(process.poll())
        process.send_signal(signal.SIGINT)
        stderr = self.finish(process, -signal.SIGINT)
        self.assertIsNone(SUMMARY.search(stderr))
        self.assertLess(self.assertDecksWhole(), REPLAY_COUNT)

    def test_a_closed_output_ends_the_run_quietly(self):
        process = self.start(["--json", "-j", "4"], stdout=subprocess.PIPE)
        process.stdin.write(self.listing)
        process.stdin.flush()
        self.assertTrue(process.stdout.readline().startswith(b'{"path":'))
        process.stdout.close()
        process.stdout = None
        stderr = self.finish(process, 141)
        self.assertEqual(stderr, "")
        self.assertLess(self.assertDecksWhole(), REPLAY_COUNT)


class HardStopTest(ScratchTestCase):
    # A first deck of 8 million codes: 24 MB of deck text, long enough to write and sync that
    # the signals come while its temporary file is there; a quarter in the sanitizer builds,
    # whose encoder is slow and whose command is slow enough.
    CODES = (2 << 20) if os.environ.get("PELMORA_SANITIZED") else (8 << 20)

    def test_a_hard_stop_removes_the_temporary_file(self):
        make_zero_deck_replay(os.path.join(self.scratch, "bomb.rep"), self.CODES)
        for sent in ([signal.SIGQUIT], [signal.SIGINT, signal.SIGINT]):
            with self.subTest(signals=sent):
                process = subprocess.Popen(
                    [PELMORA, "--max-deck-size", "1G", "bomb.rep"],
                    cwd=self.scratch,
                    stdout=subprocess.DEVNULL,
                    stderr=subprocess.PIPE,
                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)),
                )
                deadline = time.monotonic() + 60
                while not temp_files_below(self.scratch) and time.monotonic() < deadline:
                    time.sleep(0.001)
                self.assertTrue(temp_files_below(self.scratch), "no temporary file was seen")
                for signal_sent in sent:
                    process.send_signal(signal_sent)
                    # Two signals pending at once are one.
                    time.sleep(0.05)
                stderr = process.stderr.read().decode()
                process.stderr.close()
                status = process.wait(timeout=60)
                self.assertEqual(temp_files_below(self.scratch), [])
                if len(sent) == 1:
                    self.assertEqual(status, -sent[0], stderr)
                    self.assertIsNone(SUMMARY.search(stderr))
                    self.assertEqual(files_below(self.scratch), {b"bomb.rep"})
                else:
                    # Between two SIGINTs the run may end gently, summary and deck files and all.
                    self.assertIn(status, (-signal.SIGINT, 130), stderr)
                    self.assertLessEqual(
                        files_below(self.scratch), {b"bomb.rep", b"bomb.rep1.ydk", b"bomb.rep2.ydk"}
                    )
                    for path in files_below(self.scratch) - {b"bomb.rep"}:
                        os.remove(os.path.join(self.scratch, os.fsdecode(path)))


if __name__ == "__main__":
    main()
