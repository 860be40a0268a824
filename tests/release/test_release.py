#!/usr/bin/python3
"""Reads back the two releases that build_release_twice.sh made: the same bytes from both, the
checksums and the build information, and the command's Debian package.

Usage: test_release.py CONFIG.json [unittest arguments, e.g. a TestCase name]
CONFIG names "source_dir", "first" and "second" (the two clones), "make_replay" and
"convert_native".
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

CONFIG = {}

WINDOWS_ZIP = "Pelmora-win32.zip"
WEB_ZIP = "pelmora-web.zip"
CHECKSUMS = "SHA256SUMS"
BUILD_INFO = "BUILDINFO.txt"


def dist_dir(clone):
    return os.path.join(CONFIG[clone], "dist")


def dist_files(clone):
    """Every file under the clone's dist/, as paths relative to it."""
    top = dist_dir(clone)
    if not os.path.isdir(top):
        raise AssertionError(f"{top} is missing: the release build did not run")
    found = []
    for folder, _, names in os.walk(top):
        found += [os.path.relpath(os.path.join(folder, name), top) for name in names]
    return sorted(found)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def first_difference(left, right):
    """The offset of the first byte that differs, or of the end of the shorter file."""
    for offset, (a, b) in enumerate(zip(left, right)):
        if a != b:
            return offset
    return min(len(left), len(right))


def version_numbers():
    """The four numbers of the version block, as the package's version must show them."""
    header = read(os.path.join(CONFIG["source_dir"], "resources", "version.h")).decode()
    match = re.search(r"^#define PELMORA_VERSION_NUMBERS (\d+), (\d+), (\d+), (\d+)$", header, re.M)
    if not match:
        raise AssertionError("resources/version.h has no PELMORA_VERSION_NUMBERS")
    return ".".join(match.groups())


def deb_path(clone):
    name = f"pelmora_{version_numbers()}_amd64.deb"
    return os.path.join(dist_dir(clone), name)


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, **options)


class ReproducibleTest(unittest.TestCase):
    def test_both_builds_give_the_same_files_and_bytes(self):
        first, second = dist_files("first"), dist_files("second")
        self.assertEqual(first, second, "the two builds made different files")
        differences = []
        for name in first:
            left = read(os.path.join(dist_dir("first"), name))
            right = read(os.path.join(dist_dir("second"), name))
            digests = [hashlib.sha256(data).hexdigest() for data in (left, right)]
            print(f"{name}: {digests[0]} (first), {digests[1]} (second)")
            if left != right:
                differences.append(f"{name} differs from byte offset {first_difference(left, right)}"
                                   f" ({len(left)} and {len(right)} bytes)")
        self.assertEqual(differences, [])

    def test_the_windows_program_is_in_each_release(self):
        for clone in ("first", "second"):
            with self.subTest(clone=clone):
                self.assertIn(WINDOWS_ZIP, dist_files(clone))


class ChecksumsTest(unittest.TestCase):
    def test_sha256sum_checks_every_deliverable(self):
        listed = read(os.path.join(dist_dir("first"), CHECKSUMS)).decode().splitlines()
        names = [line.split("  ", 1)[1] for line in listed]
        deliverables = [name for name in dist_files("first") if name not in (CHECKSUMS, BUILD_INFO)]
        self.assertEqual(sorted(names), deliverables)
        result = subprocess.run(["sha256sum", "--check", "--strict", CHECKSUMS],
                                cwd=dist_dir("first"), capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_build_info_names_the_commit_its_time_and_the_tools(self):
        info = read(os.path.join(dist_dir("first"), BUILD_INFO)).decode()
        commit, stamp = run(["git", "-C", CONFIG["first"], "log", "-1", "--format=%H %ct"],
                            text=True).stdout.split()
        self.assertIn(f"commit: {commit}\n", info)
        self.assertIn(f"SOURCE_DATE_EPOCH: {stamp}\n", info)
        for package in ("g++-mingw-w64-i686-win32", "binutils-mingw-w64-i686", "lzma-dev",
                        "liblzma5", "cmake", "ninja-build", "zip", "dpkg-dev"):
            with self.subTest(package=package):
                self.assertRegex(info, rf"\n  {re.escape(package)}:\w+ \S*\d\S*\n")


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = deb_path("first")
        if not os.path.isfile(cls.deb):
            raise AssertionError(f"{cls.deb} is missing")
        cls.unpacked = tempfile.TemporaryDirectory()
        run(["dpkg-deb", "-x", cls.deb, cls.unpacked.name])
        cls.command = os.path.join(cls.unpacked.name, "usr", "bin", "pelmora")

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], text=True).stdout.strip()

    def test_control_fields(self):
        architecture = run(["dpkg", "--print-architecture"], text=True).stdout.strip()
        cases = [
            ("Package", "^pelmora$"),
            ("Version", f"^{re.escape(version_numbers())}$"),
            ("Architecture", f"^{architecture}$"),
            ("Maintainer", r"^\S.* <[^@ ]+@[^@ ]+>$"),
            # A summary line, then the long description on lines of their own.
            ("Description", r"^\S.*\n \S"),
        ]
        for name, pattern in cases:
            with self.subTest(field=name):
                self.assertRegex(self.field(name), pattern)

    def test_depends_names_the_package_of_every_library_the_command_needs(self):
        depends = self.field("Depends")
        needed = run(["objdump", "-p", self.command], text=True).stdout
        libraries = re.findall(r"^\s+NEEDED\s+(\S+)$", needed, re.M)
        self.assertIn("libc.so.6", libraries)
        for library in libraries:
            owner = run(["dpkg-query", "-S", f"*/{library}"], text=True).stdout
            packages = {line.split(":")[0] for line in owner.splitlines()}
            with self.subTest(library=library):
                self.assertTrue(any(re.search(rf"(^|, ){re.escape(package)} \(>= [^)]+\)", depends)
                                    for package in packages), f"{library} ({packages}): {depends}")

    def test_holds_the_command_and_its_manual_page_owned_by_root(self):
        listing = run(["dpkg-deb", "-c", self.deb], text=True).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _, _, _, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files[path] = mode
        self.assertEqual(files, {"./usr/bin/pelmora": "-rwxr-xr-x",
                                 "./usr/share/man/man1/pelmora.1": "-rw-r--r--"})
        page = read(os.path.join(self.unpacked.name, "usr/share/man/man1/pelmora.1")).decode()
        self.assertRegex(page, r"(?im)^\.TH \"?pelmora\"? \"?1\b")

    def test_command_carries_no_symbols_or_debug_information(self):
        sections = run(["objdump", "-h", self.command], text=True).stdout
        names = re.findall(r"^\s*\d+\s+(\S+)", sections, re.M)
        self.assertTrue(names, sections)
        self.assertEqual([name for name in names if name.startswith(".debug")], [])
        symbols = subprocess.run(["objdump", "-t", self.command], capture_output=True, text=True)
        self.assertIn("no symbols", symbols.stdout + symbols.stderr)

    def test_unpacked_command_writes_the_deck_files_of_a_replay(self):
        with tempfile.TemporaryDirectory() as work:
            for decks in ("two", "four"):
                with self.subTest(decks=decks):
                    replay = os.path.join(work, f"{decks}.rep")
                    options = ["--options", "0x20"] if decks == "four" else []
                    run([CONFIG["make_replay"], *options, replay])
                    expected_dir = os.path.join(work, f"{decks}-expected")
                    os.mkdir(expected_dir)
                    expected_replay = os.path.join(expected_dir, f"{decks}.rep")
                    os.link(replay, expected_replay)
                    run([CONFIG["convert_native"], expected_replay])

                    result = subprocess.run([self.command, replay], capture_output=True)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    count = 4 if decks == "four" else 2
                    for number in range(1, count + 1):
                        written = read(f"{replay}{number}.ydk")
                        self.assertEqual(written, read(f"{expected_replay}{number}.ydk"), number)
                    self.assertFalse(os.path.exists(f"{replay}{count + 1}.ydk"))

    def test_version_is_the_version_block(self):
        result = run([self.command, "--version"], text=True)
        self.assertIn(version_numbers(), result.stdout.replace(", ", "."))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with open(sys.argv.pop(1)) as config_file:
        CONFIG = json.load(config_file)
    unittest.main()
