"""The Wine harness: a virtual X display, the Wine prefix, the program under test, and the
ways a user reaches it (file drops, keys, the close button), plus the inspector and screenshots.

The tools it drives are named in the JSON file that the build writes (see CMakeLists.txt);
E2E_CONFIG gives its path.
"""
import ctypes
import json
import os
import select
import shutil
import signal
import subprocess
import time

DIALOG_CAPTION = "Pelmora beta0.1 [t1]"
DIALOG_NAME_PATTERN = "^Pelmora beta0\\.1 \\[t1\\]$"
ERROR_BOX_NAME_PATTERN = "^ $"
LOCALE = "zh_CN.UTF-8"
SCREEN = "1280x800x24"
POLL_SECONDS = 0.02
WINDOW_TIMEOUT = 20.0
WORK_TIMEOUT = 15.0
EXIT_TIMEOUT = 15.0
TOOL_TIMEOUT = 30.0
# How much of Wine's log a failure to start shows.
LOG_TAIL_BYTES = 2000
# A drop is done when the program has taken it, which for a body of hundreds of megabytes takes
# minutes on a small, busy machine.
DROP_TIMEOUT = 300.0
HOST_TOOLS = ("wine", "wineboot", "wineserver", "Xvfb", "xdotool", "xwd", "timeout")
IMAGEMAGICK_CONVERT = "/usr/bin/convert"
SYSTEM_LINK_KEY = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink"
CJK_FONT_LINK = "wqy-microhei.ttc,WenQuanYi Micro Hei"


def require_host_tools():
    """Fails loudly, never skips, when the machine lacks Wine, Xvfb or another tool."""
    missing = [tool for tool in HOST_TOOLS if shutil.which(tool) is None]
    if not os.access(IMAGEMAGICK_CONVERT, os.X_OK):
        missing.append(IMAGEMAGICK_CONVERT)
    if missing:
        raise RuntimeError(
            "missing on this machine: "
            + ", ".join(missing)
            + " (scripts/install-deps.sh installs them)"
        )


def load_config(path=None):
    """The paths that the build wrote for the harness: its tools, the prefix, the work area."""
    path = path or os.environ.get("E2E_CONFIG")
    if not path:
        raise RuntimeError("E2E_CONFIG is not set: run the tests through ctest")
    require_host_tools()
    with open(path, encoding="utf-8") as stream:
        return json.load(stream)


def find_program(windows_dir):
    """Pelmora.exe and LZMA.dll side by side, somewhere under the Windows build tree."""
    for directory, _, files in os.walk(windows_dir):
        if "Pelmora.exe" in files and "LZMA.dll" in files:
            return os.path.join(directory, "Pelmora.exe")
    raise RuntimeError(
        "no Pelmora.exe beside LZMA.dll under " + windows_dir + ": build the windows preset first"
    )


def windows_path(path):
    """The name a Windows program sees for a Unix path: drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def poll(predicate, timeout, what):
    """Calls `predicate` until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(POLL_SECONDS)


def wine_environment(prefix, display=None):
    environment = dict(os.environ)
    for name in ("DISPLAY", "LC_ALL", "LC_CTYPE", "LANGUAGE"):
        environment.pop(name, None)
    environment.update(
        {
            "WINEPREFIX": prefix,
            "WINEARCH": "win32",
            "WINEDEBUG": "-all,err+all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            # The ANSI code page follows the locale: 936 needs a Chinese one.
            "LANG": LOCALE,
            "LC_ALL": LOCALE,
        }
    )
    if display:
        environment["DISPLAY"] = display
    return environment


def create_prefix(prefix):
    """A fresh 32-bit prefix whose windows are not handed to a window manager."""
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    environment = wine_environment(prefix)
    # With no display, wineboot shows no progress window.
    subprocess.run(
        ["wineboot", "-i"],
        env=environment,
        check=True,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    set_managed(prefix, False)
    # The message font has no Chinese glyphs of its own: link it to the CJK font installed.
    subprocess.run(
        [
            "wine",
            "reg",
            "add",
            SYSTEM_LINK_KEY,
            "/v",
            "Tahoma",
            "/t",
            "REG_MULTI_SZ",
            "/d",
            CJK_FONT_LINK,
            "/f",
        ],
        env=environment,
        check=True,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    subprocess.run(["wineserver", "-w"], env=environment, check=True)
    # Debian's Wine does not find its own fonts; the caption buttons need them.
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    for name in os.listdir("/usr/share/wine/fonts"):
        if name.endswith(".ttf"):
            shutil.copy(os.path.join("/usr/share/wine/fonts", name), fonts)


def has_prefix(prefix):
    return os.path.isfile(os.path.join(prefix, "system.reg"))


def set_managed(prefix, managed):
    """Whether a window manager decorates and places the windows. Without one, they must not
    be managed: a caption is drawn only then, and hiding a window does not wait 2 s."""
    subprocess.run(
        [
            "wine",
            "reg",
            "add",
            "HKCU\\Software\\Wine\\X11 Driver",
            "/v",
            "Managed",
            "/d",
            "Y" if managed else "N",
            "/f",
        ],
        env=wine_environment(prefix),
        check=True,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )


def stop_wineserver(prefix):
    environment = wine_environment(prefix)
    subprocess.run(
        ["wineserver", "-k"], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
    )
    subprocess.run(["wineserver", "-w"], env=environment, timeout=EXIT_TIMEOUT)


class VirtualDisplay:
    """An Xvfb server on a display number it picks itself."""

    def __init__(self):
        self.process = None
        self.display = None

    def start(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as stream:
            number = stream.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode()
        return self.display

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.running():
            self.process.terminate()
            try:
                self.process.wait(timeout=EXIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


class WineSession:
    """One virtual display and the prefix's wineserver, for the programs of one test run."""

    def __init__(self, config):
        self.config = config
        self.prefix = config["prefix"]
        self.program_path = find_program(config["windows_dir"])
        self.screen = VirtualDisplay()
        self.environment = None
        self.programs = []

    def start(self):
        if not has_prefix(self.prefix):
            raise RuntimeError("no Wine prefix at " + self.prefix + ": run the e2e_prefix test")
        stop_wineserver(self.prefix)
        display = self.screen.start()
        self.environment = wine_environment(self.prefix, display)

    def stop(self):
        for program in self.programs:
            program.kill()
        stop_wineserver(self.prefix)
        self.screen.stop()

    def start_program(self, log_path):
        program = Program(self, log_path)
        self.programs.append(program)
        return program

    def run_tool(self, command, check=True, timeout=TOOL_TIMEOUT):
        return subprocess.run(
            command, env=self.environment, capture_output=True, check=check, timeout=timeout
        )

    def find_windows(self, pid, name_pattern):
        found = self.run_tool(
            [
                "xdotool",
                "search",
                "--all",
                "--onlyvisible",
                "--pid",
                str(pid),
                "--name",
                name_pattern,
            ],
            check=False,
        )
        return [int(line) for line in found.stdout.split()]

    def window_geometry(self, window):
        """(x, y, width, height) of an X window, x and y on the screen."""
        shown = self.run_tool(["xdotool", "getwindowgeometry", "--shell", str(window)])
        values = dict(line.split("=", 1) for line in shown.stdout.decode().split())
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def inspect(self, window, icon_module=None):
        """What Windows reports about the top-level window that X window `window` shows."""
        command = ["wine", self.config["win32_inspect"], str(window)]
        if icon_module:
            command.append(windows_path(icon_module))
        shown = self.run_tool(command)
        return json.loads(shown.stdout.decode("utf-8"))

    def process_usage(self, window):
        """The handle count and memory counters of the process that shows `window`."""
        shown = self.run_tool(["wine", self.config["win32_process_usage"], str(window)])
        return json.loads(shown.stdout.decode("utf-8"))

    def hold_file(self, path):
        """Another Windows program, under the same wineserver, holding `path` open with no
        sharing until its `release`."""
        return FileHolder(self, path)

    def drop(self, window, paths, point=None):
        """Drags `paths` from our own drag source onto `window`, as a file manager does."""
        # The tool's own limit comes first, so that it says where the exchange stopped.
        command = [
            self.config["xdnd_drop"],
            "--window",
            str(window),
            "--seconds",
            str(int(DROP_TIMEOUT - TOOL_TIMEOUT)),
        ]
        if point:
            command += ["--x", str(point[0]), "--y", str(point[1])]
        dropped = self.run_tool(
            command + [os.path.abspath(path) for path in paths], check=False, timeout=DROP_TIMEOUT
        )
        if dropped.returncode != 0:
            raise AssertionError("drop not accepted: " + dropped.stderr.decode(errors="replace"))

    def focus(self, window):
        self.run_tool(["xdotool", "windowfocus", "--sync", str(window)])

    def press(self, combo):
        """Types a key combination such as "Return" or "alt+F4" to the focused window."""
        try:
            self.run_tool(["xdotool", "key", combo], check=False)
        finally:
            # If the window vanishes while xdotool types, the keys stay down on the display.
            self.run_tool(["xdotool", "keyup", combo], check=False)

    def held_keys(self):
        """The key codes that the display has down."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.environment["DISPLAY"].encode())
        keymap = (ctypes.c_char * 32)()
        x11.XQueryKeymap(display, keymap)
        x11.XCloseDisplay(display)
        return [code for code in range(256) if keymap.raw[code // 8] & (1 << (code % 8))]

    def close_window(self, window):
        """What the caption's close button does: WM_DELETE_WINDOW to the window."""
        self.run_tool([self.config["wm_delete_window"], str(window)])

    def screenshot(self, window, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # xwd would wait for a click forever if the window were gone; hence the timeout.
        dump = self.run_tool(["timeout", "10", "xwd", "-silent", "-id", str(window)])
        subprocess.run(
            [IMAGEMAGICK_CONVERT, "xwd:-", path],
            input=dump.stdout,
            check=True,
            timeout=TOOL_TIMEOUT,
        )
        return path


class Program:
    """One run of Pelmora.exe under Wine."""

    # Under a heavy load Wine's desktop can come up too late for the program's first window:
    # Wine then logs this, and the program ends with code 0 before its dialog shows. Three
    # starts under the one wineserver once failed so within five seconds: it is ended, and
    # the next start waits a little.
    NO_DRIVER = b"nodrv_CreateWindow"
    STARTS = 3
    RESTART_PAUSE = 2.0

    def __init__(self, session, log_path):
        self.session = session
        self.log_path = log_path
        self.starts = 0
        self.launch()
        self.dialog = None

    def launch(self):
        with open(self.log_path, "ab" if self.starts else "wb") as log:
            self.process = subprocess.Popen(
                ["wine", self.session.program_path],
                env=self.session.environment,
                stdout=log,
                stderr=log,
            )
        self.starts += 1
        # The X windows of the program carry the pid of this wine process as _NET_WM_PID.
        self.pid = self.process.pid

    def wait_dialog(self):
        def dialogs():
            if not self.running():
                with open(self.log_path, "rb") as log:
                    logged = log.read()
                if (
                    self.NO_DRIVER in logged
                    and self.process.returncode == 0
                    and self.starts < self.STARTS
                ):
                    stop_wineserver(self.session.prefix)
                    time.sleep(self.RESTART_PAUSE)
                    self.launch()
                    return None
                raise AssertionError(
                    "wine exited with %d before the dialog showed, at start %d; its log ends:\n%s"
                    % (
                        self.process.returncode,
                        self.starts,
                        logged[-LOG_TAIL_BYTES:].decode("utf-8", "replace"),
                    )
                )
            if not self.session.screen.running():
                raise AssertionError("Xvfb exited")
            return self.session.find_windows(self.pid, DIALOG_NAME_PATTERN)

        found = poll(dialogs, WINDOW_TIMEOUT * self.STARTS, "the dialog")
        if len(found) != 1:
            raise AssertionError("%d dialogs" % len(found))
        self.dialog = found[0]
        return self.dialog

    def error_boxes(self):
        return self.session.find_windows(self.pid, ERROR_BOX_NAME_PATTERN)

    def wait_error_box(self):
        found = poll(self.error_boxes, WINDOW_TIMEOUT, "the error box")
        if len(found) != 1:
            raise AssertionError("%d error boxes" % len(found))
        return found[0]

    def dismiss_error_box(self, box):
        self.session.focus(box)
        self.session.press("Return")
        poll(lambda: box not in self.error_boxes(), WINDOW_TIMEOUT, "the error box to close")

    def wait_responding(self):
        """Returns once the dialog's thread takes messages again, that is between drops."""
        return self.session.inspect(self.dialog)

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not exit within %.0f s" % timeout)

    def running(self):
        return self.process.poll() is None

    def kill(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()


class FileHolder:
    """A run of win32_hold_file.exe: it holds its file from its start until `release`."""

    def __init__(self, session, path):
        self.path = path
        self.process = subprocess.Popen(
            ["wine", session.config["win32_hold_file"], windows_path(path)],
            env=session.environment,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.exit_code = None
        ready, _, _ = select.select([self.process.stdout], [], [], WINDOW_TIMEOUT)
        said = self.process.stdout.readline() if ready else b""
        if said.strip() != b"held":
            self.process.kill()
            _, errors = self.process.communicate()
            raise AssertionError(
                "win32_hold_file does not hold %s: %s" % (path, errors.decode(errors="replace"))
            )

    def release(self):
        """Ends the hold (its standard input ends); gives the helper's exit code."""
        if self.exit_code is None:
            try:
                self.process.communicate(timeout=EXIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.communicate()
            self.exit_code = self.process.returncode
        return self.exit_code
