"""The progress bar: drawn on a terminal (a pseudo-terminal here) at most ten times a
second and erased before the summary; a count and a rate until every replay of the run is
known, then a total and the time left; cut to the terminal's width as it is at each drawing,
and erased whole after a narrowing; not drawn while paths are typed at a terminal for '-';
never drawn when standard error is a file or a pipe, or with --quiet."""
import fcntl
import os
import pty
import re
import struct
import subprocess
import termios
import threading
import time

from pelmora_harness import MAKE_REPLAY, PELMORA, SUMMARY, ScratchTestCase, main

ERASE = b"\r\033[K"
ERASE_ABOVE = b"\033[A\033[K"
REPLAY_COUNT = 200
# Every drawing: the erasing of the last one, then the bar.
DRAWING = re.compile(rb"\r\033\[K(?:\033\[A\033\[K)*([^\r\033]*)")


def set_columns(fd, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))


class Terminal:
    """A pseudo-terminal whose output is read as it comes."""

    def __init__(self, columns=80):
        self.controller, self.terminal = pty.openpty()
        set_columns(self.terminal, columns)
        self.output = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while True:
            try:
                chunk = os.read(self.controller, 4096)
            except OSError:  # EIO once the last writer is gone
                break
            if not chunk:
                break
            with self.lock:
                self.output += chunk

    def seen(self):
        with self.lock:
            return self.output

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while text not in self.seen():
            if time.monotonic() > deadline:
                raise AssertionError("%r never came: %r" % (text, self.seen()))
            time.sleep(0.02)

    def close_own_end(self):
        os.close(self.terminal)

    def finish(self):
        self.reader.join(timeout=60)
        os.close(self.controller)
        return self.output


def bars(output):
    """The text of every drawing of the bar."""
    return [match.group(1) for match in DRAWING.finditer(output) if b" replays, " in match.group(1)]


class ProgressTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.names = self.place_batch(REPLAY_COUNT)

    def start(self, arguments, stderr, stdin=subprocess.PIPE):
        return subprocess.Popen(
            [PELMORA] + arguments,
            cwd=self.scratch,
            stdin=stdin,
            stdout=subprocess.DEVNULL,
            stderr=stderr,
        )

    def feed(self, process, names):
        process.stdin.write("".join(n + "\n" for n in names).encode())
        process.stdin.flush()

    def run_slowly(self, arguments, stderr):
        """Runs with the paths fed over a second, half at first, from a pipe held open."""
        process = self.start(arguments + ["-"], stderr)
        half = REPLAY_COUNT // 2
        self.feed(process, self.names[:half])
        time.sleep(1)
        self.feed(process, self.names[half:])
        process.stdin.close()
        return process

    def read_terminal(self, arguments):
        terminal = Terminal()
        start = time.monotonic()
        process = self.run_slowly(arguments, terminal.terminal)
        terminal.close_own_end()
        output = terminal.finish()
        self.assertEqual(process.wait(timeout=60), 0)
        return output, time.monotonic() - start

    def assertErasedBeforeTheSummary(self, output):
        last_bar = output.rindex(b" replays, ")
        summary_at = output.index(b"pelmora: ", last_bar)
        self.assertEqual(output[summary_at - len(ERASE) : summary_at], ERASE)
        self.assertRegex(output[summary_at:].decode().rstrip("\r\n"), SUMMARY)

    def test_on_a_terminal(self):
        output, seconds = self.read_terminal([])
        drawn = bars(output)
        self.assertGreaterEqual(len(drawn), 1, output)
        self.assertLessEqual(len(drawn), seconds * 10 + 1)
        # While paths may still come, a count and a rate: no total, no time left.
        self.assertRegex(drawn[0], rb"^\d+ replays, \d+/s$")
        for bar in drawn:
            self.assertRegex(
                bar,
                rb"^(\d+ replays, \d+/s|\[[#.]{24}\] \d+ of %d replays, .* left)$" % REPLAY_COUNT,
            )
        self.assertErasedBeforeTheSummary(output)

    def test_a_total_once_every_replay_is_known(self):
        """Replays given as arguments are known from the start: done of total and time left;
        a terminal too narrow for the bar and the numbers keeps the numbers."""
        # About 20 ms each to convert: the bar is drawn a few times.
        slow = os.path.join(self.scratch, "slow.rep")
        subprocess.run([MAKE_REPLAY, "--turns", "1000000", slow], check=True)
        with open(slow, "rb") as stream:
            content = stream.read()
        self.place({"slow%d.rep" % i: content for i in range(20)})
        os.remove(slow)
        numbers = rb"\d+ of 20 replays, \d+/s, (\d+:\d\d|--:--) left"
        for columns, drawing in (
            (80, rb"^\[[#.]{24}\] " + numbers + rb"$"),
            (50, rb"^" + numbers + rb"$"),
            (12, rb"^\d+ of 20 rep$"),
        ):
            with self.subTest(columns=columns):
                terminal = Terminal(columns=columns)
                process = self.start(
                    ["-j", "1"] + ["slow%d.rep" % i for i in range(20)],
                    terminal.terminal,
                    stdin=subprocess.DEVNULL,
                )
                terminal.close_own_end()
                output = terminal.finish()
                self.assertEqual(process.wait(timeout=60), 0, output)
                drawn = [
                    match.group(1)
                    for match in DRAWING.finditer(output)
                    if b" of 20 rep" in match.group(1)
                ]
                self.assertGreaterEqual(len(drawn), 1, output)
                for bar in drawn:
                    self.assertRegex(bar, drawing)

    def test_a_folder_counted_ahead(self):
        """A folder given as an argument is counted ahead of the workers: the total is drawn
        while the slow replays at its start are converted, though the memory budget keeps the
        walk itself only a few thousand replays ahead."""
        slow = os.path.join(self.scratch, "slow.rep")
        subprocess.run([MAKE_REPLAY, "--turns", "1000000", slow], check=True)
        folder = os.path.join(self.scratch, "many")
        os.makedirs(folder)
        for i in range(20):
            os.link(slow, os.path.join(folder, "a%02d.rep" % i))
        fast = os.path.join(self.scratch, self.names[0])
        for i in range(10000):
            os.link(fast, os.path.join(folder, "b%05d.rep" % i))
        terminal = Terminal(columns=100)
        process = self.start(
            ["-j", "1", "--memory", "8M", "--dry-run", "many"],
            terminal.terminal,
            stdin=subprocess.DEVNULL,
        )
        terminal.close_own_end()
        output = terminal.finish()
        self.assertEqual(process.wait(timeout=60), 0, output)
        drawn = bars(output)
        totals = [re.match(rb"^\[[#.]{24}\] (\d+) of 10020 replays, ", bar) for bar in drawn]
        early = [total.group(0) for total in totals if total and int(total.group(1)) <= 20]
        self.assertTrue(early, drawn[:5])

    def test_a_narrowed_terminal(self):
        """The bar wrapped by a narrowing is erased row by row, and drawn within the new width."""
        terminal = Terminal(columns=80)
        process = self.start(["-"], terminal.terminal)
        self.feed(process, self.names[:100])
        terminal.wait_for(b" replays, ")
        set_columns(terminal.terminal, 10)
        time.sleep(0.5)
        self.feed(process, self.names[100:])
        process.stdin.close()
        terminal.close_own_end()
        output = terminal.finish()
        self.assertEqual(process.wait(timeout=60), 0)
        drawn = [
            (match.group(0)[: match.start(1) - match.start(0)], match.group(1))
            for match in DRAWING.finditer(output)
            if not match.group(1).startswith(b"pelmora")
        ]
        narrow_at = next(i for i, (_, bar) in enumerate(drawn) if len(bar) <= 9)
        wide = drawn[narrow_at - 1][1]
        self.assertGreater(len(wide), 10)
        self.assertEqual(drawn[narrow_at][0], ERASE + ERASE_ABOVE * ((len(wide) + 9) // 10 - 1))
        for _, bar in drawn[narrow_at:]:
            self.assertLessEqual(len(bar), 9)

    def test_not_while_paths_are_typed(self):
        """Standard input a terminal that '-' reads: nothing is drawn over the line typed."""
        keyboard = Terminal()
        screen = Terminal()
        process = self.start(["-"], screen.terminal, stdin=keyboard.terminal)
        keyboard.close_own_end()
        screen.close_own_end()
        try:
            os.write(keyboard.controller, b"r000.rep\n")
            deadline = time.monotonic() + 30
            while not os.path.exists(os.path.join(self.scratch, "r000.rep2.ydk")):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
            time.sleep(0.5)
            self.assertNotIn(b" replays, ", screen.seen())
            os.write(keyboard.controller, b"\x04")
            self.assertEqual(process.wait(timeout=60), 0)
        finally:
            process.kill()
            process.wait()
            keyboard.finish()
        self.assertRegex(screen.finish().decode().rstrip("\r\n").split("\033[K")[-1], SUMMARY)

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
    main()
