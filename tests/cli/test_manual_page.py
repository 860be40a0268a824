"""The manual page that pelmora makes from its table of options with `--generate=man`: it
renders without a warning and heads a paragraph with each option of `--help`, and no other.
The completions' own cases, shell by shell, are in test_completions.py; what an install puts in
place, in test_install.py.
"""
import os
import re
import subprocess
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
        self.page = subprocess.run(
            [PELMORA, "--generate=man"], capture_output=True, check=True
        ).stdout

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


if __name__ == "__main__":
    main()
