"""pelmora's shell completions, as `pelmora --generate` writes them, each run by its own shell:
the options that `pelmora --help` lists are offered and no other (a hidden one is not), -j is
followed by numbers, -o by folders, an option that takes a size by nothing, the rest by paths.

bash is driven through COMP_WORDS and COMP_CWORD, fish through `complete -C`, and zsh, whose
completion runs only inside its line editor, through a terminal: a wrapper around compadd
writes what each call adds to a file.
"""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from pelmora_harness import PELMORA, main

TIMEOUT = 20
# The folder of the scripts, made once for the module: pelmora (bash), _pelmora, pelmora.fish.
COMPLETIONS = None


def setUpModule():
    global COMPLETIONS
    COMPLETIONS = tempfile.mkdtemp(prefix="pelmora-completion-scripts-")
    for kind, name in (("bash", "pelmora"), ("zsh", "_pelmora"), ("fish", "pelmora.fish")):
        with open(os.path.join(COMPLETIONS, name), "wb") as script:
            subprocess.run([PELMORA, f"--generate={kind}"], stdout=script, check=True)


def tearDownModule():
    shutil.rmtree(COMPLETIONS)


def help_options():
    text = subprocess.run([PELMORA, "--help"], capture_output=True, check=True, text=True).stdout
    return set(re.findall(r"(?<![\w-])--?[\w0-9][\w-]*", text))


def job_counts():
    most = int(subprocess.run(["nproc"], capture_output=True, check=True, text=True).stdout)
    return {str(n) for n in range(1, min(most, 1024) + 1)}


def bash_words(line):
    """The words bash gives a completion function for `line`: '=' breaks a word and is a word
    of its own; a line that ends in a space has an empty word last."""
    words = []
    for word in line.split(" "):
        words += [part for part in re.split(r"(=)", word) if part] or [""]
    return words


def complete_bash(line, folder):
    script = r"""
source "$1"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE=$2 COMP_POINT=${#2}
[[ $(complete -p pelmora) =~ -F\ ([^ ]+) ]] || exit 3
"${BASH_REMATCH[1]}" pelmora "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\0' "${COMPREPLY[@]}"
"""
    result = subprocess.run(
        [
            "bash",
            "--norc",
            "--noprofile",
            "-c",
            script,
            "bash",
            os.path.join(COMPLETIONS, "pelmora"),
        ]
        + bash_words(line),
        cwd=folder,
        capture_output=True,
        text=True,
        timeout=TIMEOUT,
    )
    if result.returncode != 0 or result.stderr:
        raise AssertionError(f"bash: status {result.returncode}: {result.stderr}")
    return [word for word in result.stdout.split("\0") if word]


def complete_fish(line, folder):
    result = subprocess.run(
        [
            "fish",
            "--no-config",
            "-c",
            "source $argv[1]; complete -C $argv[2]",
            os.path.join(COMPLETIONS, "pelmora.fish"),
            line,
        ],
        cwd=folder,
        capture_output=True,
        text=True,
        timeout=TIMEOUT,
    )
    if result.returncode != 0 or result.stderr:
        raise AssertionError(f"fish: status {result.returncode}: {result.stderr}")
    return [entry.split("\t", 1)[0] for entry in result.stdout.splitlines()]


# The capture file gets "<ready>" once the line editor waits for keys, then one line a match,
# then "<done>" when the completion is over.
ZSH_SETUP = r"""
setopt interactive_comments
PS1= RPS1= PROMPT_EOL_MARK=
fpath=(@COMPLETIONS@ $fpath)
autoload -Uz compinit && compinit -u -D
compadd() {
    # A call that only fills or filters an array (-O, -A, -D) adds no match.
    if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi
    local -a hits
    builtin compadd -A hits "$@"
    (( $#hits )) && print -rl -- $hits >>@CAPTURE@
    builtin compadd "$@"
}
pelmora_capture_done() { print -r -- '<done>' >>@CAPTURE@ }
zle-line-init() { comppostfuncs=(pelmora_capture_done); print -r -- '<ready>' >>@CAPTURE@ }
zle -N zle-line-init
"""


def complete_zsh(line, folder):
    with tempfile.TemporaryDirectory(prefix="pelmora-zsh-") as home:
        capture = os.path.join(home, "capture")
        setup = ZSH_SETUP.replace("@COMPLETIONS@", COMPLETIONS).replace("@CAPTURE@", capture)
        master, slave = pty.openpty()
        shell = subprocess.Popen(
            ["zsh", "-f", "-i"],
            stdin=slave,
            stdout=slave,
            stderr=slave,
            cwd=folder,
            start_new_session=True,
            env={"PATH": os.environ["PATH"], "TERM": "dumb", "HOME": home},
        )
        os.close(slave)

        def captured():
            if not os.path.exists(capture):
                return ""
            with open(capture) as file:
                return file.read()

        def wait_for(mark):
            deadline = time.monotonic() + TIMEOUT
            while mark not in captured():
                if time.monotonic() > deadline:
                    raise AssertionError(f"zsh: no {mark} in {TIMEOUT} s for {line!r}")
                # The terminal's output is read and dropped, so that zsh never waits on it.
                if select.select([master], [], [], 0.05)[0]:
                    os.read(master, 65536)

        try:
            os.write(master, setup.encode())
            wait_for("<ready>")
            os.write(master, line.encode() + b"\t")
            wait_for("<done>")
        finally:
            os.killpg(shell.pid, signal.SIGKILL)
            shell.wait()
            os.close(master)
        lines = captured().splitlines()
        return lines[lines.index("<ready>") + 1 : lines.index("<done>")]


def normalized(candidates, line):
    """The candidates without what the shells add: the option before '=' and a folder's '/'."""
    word = line.split(" ")[-1]
    option = word[: word.index("=") + 1] if "=" in word else ""
    return {candidate.removeprefix(option).rstrip("/") for candidate in candidates}


FOLDERS = {"decks"}
# (what is typed before the completion is asked, what it must offer; None: job_counts())
CASES = [
    ("pelmora --j", {"--jobs", "--json"}),
    ("pelmora --ou", {"--output-dir"}),
    ("pelmora -- --j", set()),
    ("pelmora -o ", FOLDERS),
    ("pelmora --output-dir ", FOLDERS),
    ("pelmora --output-dir=", FOLDERS),
    ("pelmora -qo ", FOLDERS),
    ("pelmora -j ", None),
    ("pelmora --jobs=", None),
    ("pelmora --memory ", set()),
    ("pelmora --max-body-size=", set()),
    ("pelmora ", {"decks", "x.rep"}),
    ("pelmora x.rep d", FOLDERS),
    ("pelmora -o decks x", {"x.rep"}),
]


class Completions:
    """The cases for one shell; a subclass names the shell and how to ask it."""

    shell = None
    complete = None

    def setUp(self):
        if not shutil.which(self.shell):
            self.skipTest(f"{self.shell} is not installed")
        self.folder = tempfile.mkdtemp(prefix="pelmora-completions-")
        os.mkdir(os.path.join(self.folder, "decks"))
        open(os.path.join(self.folder, "x.rep"), "wb").close()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def offered(self, line):
        return normalized(type(self).complete(line, self.folder), line)

    def test_the_options_of_help_are_offered_and_no_other(self):
        options = help_options()
        self.assertIn("--no-clobber", options)
        self.assertEqual(self.offered("pelmora -"), options)

    def test_cases(self):
        jobs = job_counts()
        for line, expected in CASES:
            with self.subTest(line=line):
                self.assertEqual(self.offered(line), jobs if expected is None else expected)


class BashTest(Completions, unittest.TestCase):
    shell = "bash"
    complete = complete_bash


class ZshTest(Completions, unittest.TestCase):
    shell = "zsh"
    complete = complete_zsh


class FishTest(Completions, unittest.TestCase):
    shell = "fish"
    complete = complete_fish


if __name__ == "__main__":
    main()
