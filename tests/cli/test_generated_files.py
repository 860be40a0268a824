"""The files that pelmora makes from its table of options with `--generate`: the manual page
renders without a warning and heads a paragraph with each option of `--help`, and no other;
`cmake --install` puts that page and the completions, as the installed command generates them,
where man and the shells look. The completions' own cases, shell by shell, are in
test_completions.py.

The build passes its tree in PELMORA_BUILD_TREE, cmake in CMAKE, and where zsh's completion
goes under the prefix in PELMORA_ZSH_COMPLETIONS_DIR.
"""
import gzip
import os
import re
import stat
import subprocess
import tempfile
import unittest

from pelmora_harness import PELMORA, main


def generated(command, kind):
    return subprocess.run([command, f"--generate={kind}"], capture_output=True, check=True).stdout


def help_forms():
    """The forms of each option that --help lists, as it prints them: "-o, --output-dir DIR"."""
    text = subprocess.run([PELMORA, "--help"], capture_output=True, check=True, text=True).stdout
    return {
        match.group(1)
        for match in re.finditer(r"(?m)^ {2}((?:-\w, |    )--[\w-]+(?: [A-Z]+)?)(?:  |$)", text)
    }


def groff(page, *arguments):
    return subprocess.run(
        ["groff", "-man", "-Tutf8", *arguments],
        input=page,
        capture_output=True,
        check=True,
        env=dict(os.environ, LC_ALL="C.UTF-8"),
    )


class ManualPageTest(unittest.TestCase):
    def setUp(self):
        self.page = generated(PELMORA, "man")

    def test_renders_without_a_warning(self):
        self.assertEqual(groff(self.page, "-ww", "-z").stderr.decode(), "")

    def test_heads_a_paragraph_with_each_option_of_help_and_no_other(self):
        # grotty's -c -b -u -o: plain text, no overstriking, so the options read as typed.
        text = groff(self.page, "-P-cbuo").stdout.decode()
        options = text[text.index("\nOPTIONS\n") : text.index("\nOUTPUT FILES\n")]
        # Past the section's first paragraph, which says how options may be cut short.
        options = options[options.index("\n\n") :]
        tags = set(re.findall(r"(?m)^ {7}(-[\w-]*(?:, --[\w-]+)?(?: [A-Z]+)?)(?: |$)", options))
        forms = {form.strip() for form in help_forms()}
        self.assertIn("-o, --output-dir DIR", forms)
        self.assertEqual(tags, forms)


class InstallTest(unittest.TestCase):
    """What `make install` does, into a prefix of its own."""

    def test_installs_what_the_installed_command_generates_where_it_is_looked_for(self):
        zsh_dir = os.environ["PELMORA_ZSH_COMPLETIONS_DIR"]
        with tempfile.TemporaryDirectory(prefix="pelmora-install-") as prefix:
            subprocess.run(
                [os.environ["CMAKE"], "--install", os.environ["PELMORA_BUILD_TREE"]]
                + ["--prefix", prefix],
                capture_output=True,
                check=True,
            )
            installed = {}
            for folder, _, names in os.walk(prefix):
                for name in names:
                    path = os.path.join(folder, name)
                    installed[os.path.relpath(path, prefix)] = path
            command = os.path.join(prefix, "bin", "pelmora")
            expected = {
                "share/man/man1/pelmora.1.gz": "man",
                "share/bash-completion/completions/pelmora": "bash",
                f"{zsh_dir}/_pelmora": "zsh",
                "share/fish/vendor_completions.d/pelmora.fish": "fish",
            }
            others = {
                "bin/pelmora",
                "share/doc/pelmora/copyright",
                "share/doc/pelmora/changelog.gz",
            }
            self.assertEqual(set(installed), set(expected) | others)
            for path, kind in expected.items():
                with self.subTest(path=path):
                    with open(installed[path], "rb") as file:
                        data = file.read()
                    if path.endswith(".gz"):
                        data = gzip.decompress(data)
                    self.assertEqual(data, generated(command, kind))
                    self.assertEqual(stat.S_IMODE(os.stat(installed[path]).st_mode), 0o644)


if __name__ == "__main__":
    main()
