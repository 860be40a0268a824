"""The progress bar: drawn on a terminal (a pseudo-terminal here) at most ten times a
second and erased before the summary; never drawn when standard error is a file or a pipe,
or with --quiet."""
import os
import pty
import re
import subprocess
import time
import unittest

from pelmora_harness import PELMORA, SUMMARY, ScratchTestCase

ERASE = b"\r\033[K"
REPLAY_COUNT = 200


class ProgressTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.names = self.place_batch(REPLAY_COUNT)

    def run_slowly(self, arguments, stderr):
        """Runs with the paths fed over a second, half at first, from a pipe held open."""
        process = subprocess.Popen([PELMORA] + arguments + ["-"], cwd=self.scratch,
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=stderr)
        half = REPLAY_COUNT // 2
        process.stdin.write("".join(n + "\n" for n in self.names[:half]).encode())
        process.stdin.flush()
        time.sleep(1)
        process.stdin.write("".join(n + "\n" for n in self.names[half:]).encode())
        process.stdin.close()
        return process

    def read_terminal(self, arguments):
        controller, terminal = pty.openpty()
        start = time.monotonic()
        process = self.run_slowly(arguments, terminal)
        os.close(terminal)
        output = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # EIO once the last writer is gone
                break
            if not chunk:
                break
            output += chunk
        os.close(controller)
        self.assertEqual(process.wait(timeout=60), 0)
        return output, time.monotonic() - start

    def test_on_a_terminal(self):
        output, seconds = self.read_terminal([])
        drawings = output.count(b" replays, ")
        self.assertGreaterEqual(drawings, 1, output)
        self.assertLessEqual(drawings, seconds * 10 + 1)
        # The total grows as the paths come, and never passes the batch's.
        totals = [int(total) for total in re.findall(rb" of (\d+) replays, ", output)]
        self.assertEqual(totals, sorted(totals))
        self.assertLessEqual(totals[-1], REPLAY_COUNT)
        # Erased, then the summary, and nothing after it.
        last_bar = output.rindex(b" replays, ")
        summary_at = output.index(b"pelmora: ", last_bar)
        self.assertEqual(output[summary_at - len(ERASE):summary_at], ERASE)
        self.assertRegex(output[summary_at:].decode().rstrip("\r\n"), SUMMARY)

    def test_quiet_on_a_terminal(self):
        output, _ = self.read_terminal(["-q"])
        self.assertEqual(output, b"")

    def test_never_on_a_file_or_a_pipe(self):
        with open(os.path.join(self.scratch, "stderr.txt"), "wb+") as stderr_file:
            process = self.run_slowly([], stderr_file)
            self.assertEqual(process.wait(timeout=60), 0)
            stderr_file.seek(0)
            written = stderr_file.read()
        process = self.run_slowly([], subprocess.PIPE)
        piped = process.stderr.read()
        process.stderr.close()
        self.assertEqual(process.wait(timeout=60), 0)
        for output in (written, piped):
            self.assertRegex(output.decode().rstrip("\n"), SUMMARY)
            self.assertNotIn(b"\r", output)
            self.assertNotIn(b"\033", output)


if __name__ == "__main__":
    unittest.main()
