"""What `make install` does, into a prefix of its own: the manual page and the completions, as
the installed command writes them with `--generate`, where man and the shells look for them,
and nothing else but the command and its documents.

The build passes its tree in PELMORA_BUILD_TREE, cmake in CMAKE, and where zsh's completion
goes under the prefix in PELMORA_ZSH_COMPLETIONS_DIR.
"""
import gzip
import os
import stat
import subprocess
import tempfile
import unittest

from pelmora_harness import main


def generated(command, kind):
    return subprocess.run([command, f"--generate={kind}"], capture_output=True, check=True).stdout


class InstallTest(unittest.TestCase):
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
