#!/usr/bin/python3
"""Reads back the two releases that build_release_twice.sh made: the same bytes from both, the
checksums and the build information, the command's Debian package (lintian too), the
JavaScript package (installed and run), and the licence in what is shipped.

Usage: test_release.py CONFIG.json [unittest arguments, e.g. a TestCase name]
CONFIG names "source_dir", "first" and "second" (the two clones), "make_replay" and
"convert_native".
"""
import glob
import gzip
import hashlib
import json
import os
import posixpath
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

CONFIG = {}

# What the package holds besides the command, each of mode 0644.
PACKAGED_FILES = [
    "usr/share/man/man1/pelmora.1.gz",
    "usr/share/doc/pelmora/copyright",
    "usr/share/doc/pelmora/changelog.gz",
    "usr/share/bash-completion/completions/pelmora",
    "usr/share/zsh/vendor-completions/_pelmora",
    "usr/share/fish/vendor_completions.d/pelmora.fish",
]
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


def deb822(block):
    """The fields of one paragraph of a Debian control-style file: {name: value}, continuation
    lines joined to the first by new lines, without their leading space."""
    fields = {}
    name = None
    for line in block.splitlines():
        if line[:1].isspace() and name:
            fields[name] += "\n" + line[1:]
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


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
                differences.append(
                    f"{name} differs from byte offset {first_difference(left, right)}"
                    f" ({len(left)} and {len(right)} bytes)"
                )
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
        result = subprocess.run(
            ["sha256sum", "--check", "--strict", CHECKSUMS],
            cwd=dist_dir("first"),
            capture_output=True,
            text=True,
        )
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_build_info_names_the_commit_its_time_and_the_tools(self):
        info = read(os.path.join(dist_dir("first"), BUILD_INFO)).decode()
        commit, stamp = run(
            ["git", "-C", CONFIG["first"], "log", "-1", "--format=%H %ct"], text=True
        ).stdout.split()
        edited = run(["git", "-C", CONFIG["source_dir"], "status", "--porcelain"], text=True).stdout
        if edited:
            self.assertRegex(
                info, rf"(?m)^commit: {commit} with uncommitted edits \(sha256 " r"[0-9a-f]{64}\)$"
            )
        else:
            self.assertIn(f"commit: {commit}\n", info)
        self.assertIn(f"SOURCE_DATE_EPOCH: {stamp}\n", info)
        for package in (
            "g++-mingw-w64-i686-win32",
            "binutils-mingw-w64-i686",
            "lzma-dev",
            "liblzma5",
            "cmake",
            "ninja-build",
            "zip",
            "dpkg-dev",
        ):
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
            ("Maintainer", r"^\S.*\bPelmora\b.* <[^@ ]+@[^@ ]+>$"),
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
                self.assertTrue(
                    any(
                        re.search(rf"(^|, ){re.escape(package)} \(>= [^)]+\)", depends)
                        for package in packages
                    ),
                    f"{library} ({packages}): {depends}",
                )

    def test_holds_its_files_owned_by_root_with_their_modes(self):
        listing = run(["dpkg-deb", "-c", self.deb], text=True).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _, _, _, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files[path] = mode
        expected = {"./usr/bin/pelmora": "-rwxr-xr-x"}
        expected.update({f"./{path}": "-rw-r--r--" for path in PACKAGED_FILES})
        self.assertEqual(files, expected)

    def test_gzipped_files_carry_no_name_or_time(self):
        for path in ("usr/share/man/man1/pelmora.1.gz", "usr/share/doc/pelmora/changelog.gz"):
            with self.subTest(path=path):
                header = read(os.path.join(self.unpacked.name, path))[:10]
                self.assertEqual(header[:3], b"\x1f\x8b\x08", "not gzip's deflate")
                self.assertEqual(header[3] & 0x08, 0, "the original name is stored")
                self.assertEqual(header[4:8], bytes(4), "a time is stored")

    def test_manual_page_and_completions_are_what_the_command_generates(self):
        kinds = {
            "usr/share/man/man1/pelmora.1.gz": "man",
            "usr/share/bash-completion/completions/pelmora": "bash",
            "usr/share/zsh/vendor-completions/_pelmora": "zsh",
            "usr/share/fish/vendor_completions.d/pelmora.fish": "fish",
        }
        for packaged, kind in kinds.items():
            with self.subTest(path=packaged):
                data = read(os.path.join(self.unpacked.name, packaged))
                if packaged.endswith(".gz"):
                    data = gzip.decompress(data)
                self.assertEqual(data, run([self.command, f"--generate={kind}"]).stdout)

    def test_copyright_file_gives_the_terms_of_pelmora_and_of_the_decoder(self):
        text = read(os.path.join(self.unpacked.name, "usr/share/doc/pelmora/copyright")).decode()
        paragraphs = [deb822(block) for block in re.split(r"\n\s*\n", text.strip())]
        self.assertEqual(
            paragraphs[0].get("Format"),
            "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        )
        files = {paragraph["Files"]: paragraph for paragraph in paragraphs if "Files" in paragraph}
        self.assertEqual(files["*"]["License"], "Expat")
        self.assertIn("LzmaDec.c", [name for pattern in files for name in pattern.split()])
        decoder = next(paragraph for pattern, paragraph in files.items() if "LzmaDec.c" in pattern)
        self.assertRegex(decoder["License"], r"^public-domain\n.*public domain")
        # The Expat paragraph holds LICENSE's terms, word for word.
        terms = next(
            paragraph["License"]
            for paragraph in paragraphs
            if "Files" not in paragraph and "License" in paragraph
        )
        licence = read(os.path.join(CONFIG["first"], "LICENSE")).decode()
        name, *lines = terms.splitlines()
        self.assertEqual(name, "Expat")
        words = " ".join(line for line in lines if line != ".").split()
        self.assertIn(" ".join(words), " ".join(licence.split()))

    def test_changelog_is_of_this_version_by_the_maintainer(self):
        text = gzip.decompress(
            read(os.path.join(self.unpacked.name, "usr/share/doc/pelmora/changelog.gz"))
        ).decode()
        self.assertRegex(text, rf"^pelmora \({re.escape(version_numbers())}\) \w+; urgency=\w+\n")
        signature = re.search(r"^ -- (.+?)  (.+)$", text, re.M)
        self.assertTrue(signature, text)
        self.assertEqual(signature.group(1), self.field("Maintainer"))

    def test_command_carries_no_symbols_or_debug_information(self):
        sections = run(["objdump", "-h", self.command], text=True).stdout
        names = re.findall(r"^\s*\d+\s+(\S+)", sections, re.M)
        self.assertTrue(names, sections)
        self.assertEqual([name for name in names if name.startswith(".debug")], [])
        symbols = subprocess.run(["objdump", "-t", self.command], capture_output=True, text=True)
        self.assertIn("no symbols", symbols.stdout + symbols.stderr)

    def test_command_is_hardened(self):
        # Control-flow protection is left out: Debian 12's C start files carry no note of it,
        # so no program linked there can have it.
        result = subprocess.run(
            ["hardening-check", "--nocfprotection", self.command], capture_output=True, text=True
        )
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_command_reads_no_test_hook(self):
        with open(self.command, "rb") as binary:
            self.assertNotIn(b"PELMORA_SYSTEM_ROOT", binary.read())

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


def npm_version():
    """The package's version: a.b.c.d of the version block as a.b.(1000 c + d)."""
    a, b, c, d = (int(number) for number in version_numbers().split("."))
    return f"{a}.{b}.{1000 * c + d}"


class JavaScriptPackageTest(unittest.TestCase):
    FILES = [
        "LICENSE",
        "README.md",
        "js/browser.js",
        "js/node.js",
        "js/pelmora-ts5.0.d.ts",
        "js/pelmora.d.ts",
        "js/pool.js",
        "js/pool_worker.js",
        "js/pool_worker_browser.js",
        "js/pool_worker_node.js",
        "package.json",
        "wasm/converter.js",
        "wasm/core_constants.js",
        "wasm/pelmora.js",
        "wasm/pelmora.wasm",
        "wasm/replay_messages.js",
    ]
    # Converts each replay named on the command line, writing its deck files beside it.
    CONVERT = """
import { readFileSync, writeFileSync } from 'node:fs';
import { createConverter, deckFileName } from 'pelmora';
const converter = await createConverter();
for (const path of process.argv.slice(2)) {
    const result = converter.readReplay(readFileSync(path));
    if (result.outcome !== 'converted') throw new Error(`${path}: ${result.message}`);
    for (const deck of result.decks) writeFileSync(deckFileName(path, deck.number), deck.text);
}
"""

    def setUp(self):
        self.tarball = os.path.join(dist_dir("first"), f"pelmora-{npm_version()}.tgz")
        self.assertTrue(os.path.isfile(self.tarball), f"{self.tarball} is missing")

    def test_holds_its_files_each_of_mode_0644(self):
        self.assertEqual(glob.glob(os.path.join(dist_dir("first"), "*.tgz")), [self.tarball])
        with tarfile.open(self.tarball) as archive:
            members = archive.getmembers()
            self.assertEqual(
                sorted(member.name for member in members),
                [f"package/{name}" for name in self.FILES],
            )
            for member in members:
                with self.subTest(member=member.name):
                    self.assertTrue(member.isfile())
                    self.assertEqual(member.mode, 0o644)
            manifest = json.load(archive.extractfile("package/package.json"))
        self.assertEqual(
            (manifest["name"], manifest["version"], manifest["type"]),
            ("pelmora", npm_version(), "module"),
        )
        self.assertEqual(
            manifest["exports"]["."],
            {
                "types@<5.7": "./js/pelmora-ts5.0.d.ts",
                "types": "./js/pelmora.d.ts",
                "node": "./js/node.js",
                "default": "./js/browser.js",
            },
        )
        self.assertEqual(
            (manifest["exports"]["./pelmora.wasm"], manifest["exports"]["./package.json"]),
            ("./wasm/pelmora.wasm", "./package.json"),
        )
        self.assertEqual(manifest["engines"], {"node": ">=20"})

    def test_readme_sends_readers_nowhere_outside_the_package(self):
        """Its README names files the tarball holds (by their names, in whichever folder), and
        links only under the homepage or the repository that package.json names; it never
        sends a reader to another document."""
        with tarfile.open(self.tarball) as archive:
            readme = archive.extractfile("package/README.md").read().decode()
            manifest = json.load(archive.extractfile("package/package.json"))
        prose = re.sub(r"(?ms)^```.*?^```$", "", readme)
        named = set()
        for code in re.findall(r"`([^`]+)`", prose):
            named |= set(
                re.findall(
                    r"(?<![\w/.:-])(?:\./|pelmora/)?([\w.-]+\.(?:js|mjs|cjs|ts|wasm|json|md|txt)"
                    r"|LICENSE)\b",
                    code,
                )
            )
        self.assertIn("pelmora.d.ts", named)
        self.assertEqual(named - {os.path.basename(name) for name in self.FILES}, set())
        repository = re.sub(r"^git\+|\.git$", "", manifest["repository"]["url"])
        for target in re.findall(r"\]\(([^)\s]*)", prose) + re.findall(
            r"<?(https?://[^\s>)]+)", prose
        ):
            with self.subTest(link=target):
                self.assertTrue(
                    target in self.FILES
                    or target.startswith((manifest["homepage"], repository + "/")),
                    target,
                )
        others = re.findall(r"(?i)\b(?:docs/\S*|HACKING\S*|CHANGELOG\S*|\S+'s README)", prose)
        self.assertEqual(others, [])

    def test_installed_it_writes_the_deck_files_of_a_replay(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "package.json"), "w") as manifest:
                json.dump({"private": True, "type": "module"}, manifest)
            run(
                ["npm", "install", "--ignore-scripts", "--no-audit", "--no-fund", self.tarball],
                cwd=work,
            )
            script = os.path.join(work, "convert.mjs")
            with open(script, "w") as file:
                file.write(self.CONVERT)
            replays = []
            for decks, options in (("two", []), ("four", ["--options", "0x20"])):
                replay = os.path.join(work, f"{decks}.rep")
                run([CONFIG["make_replay"], *options, replay])
                os.mkdir(os.path.join(work, decks))
                os.link(replay, os.path.join(work, decks, f"{decks}.rep"))
                run([CONFIG["convert_native"], os.path.join(work, decks, f"{decks}.rep")])
                replays.append((replay, 4 if decks == "four" else 2))
            run(["node", script, *(replay for replay, _ in replays)], cwd=work)
            for replay, count in replays:
                folder, name = os.path.split(replay)
                native = os.path.join(folder, name.split(".")[0], name)
                for number in range(1, count + 1):
                    with self.subTest(replay=name, deck=number):
                        self.assertEqual(
                            read(f"{replay}{number}.ydk"), read(f"{native}{number}.ydk")
                        )


class LintianTest(unittest.TestCase):
    def test_lintian_finds_no_error_and_no_warning(self):
        deb = deb_path("first")
        result = subprocess.run(
            ["lintian", "--display-info", "--no-tag-display-limit", deb],
            capture_output=True,
            text=True,
        )
        print(result.stdout, end="")
        problems = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(problems, [], result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class PageZipTest(unittest.TestCase):
    """The page's zip holds what its service worker keeps and its manifest names, and nothing
    of the tests' own npm packages."""

    def setUp(self):
        self.archive = zipfile.ZipFile(os.path.join(dist_dir("first"), WEB_ZIP))
        self.addCleanup(self.archive.close)
        self.names = self.archive.namelist()

    def test_the_service_worker_keeps_every_other_file_of_the_page_and_the_core(self):
        # Its version and its files, relative to it in web/, come from the module the build
        # writes beside it. The root's two files only send visitors to web/.
        files = self.archive.read("web/page_files.js").decode()
        listed = re.search(r"files: \[(.*)\] };$", files, re.M)
        self.assertTrue(listed, files[:500])
        kept = [posixpath.normpath(f"web/{name}") for name in re.findall(r"'([^']*)'", listed[1])]
        others = {"web/service_worker.js", "web/page_files.js", "index.html", "service_worker.js"}
        self.assertEqual(sorted(kept), sorted(n for n in self.names if n not in others))
        self.assertIn("wasm/pelmora.wasm", kept)
        self.assertRegex(files, r"(?m)^self.pageFiles = \{ version: '[0-9a-f]{16}', ")
        worker = self.archive.read("web/service_worker.js").decode()
        self.assertIn("importScripts('./page_files.js');", worker)

    def test_the_manifest_names_its_icons_at_their_sizes(self):
        manifest = json.loads(self.archive.read("web/manifest.webmanifest"))
        self.assertEqual(manifest["display"], "standalone")
        for icon in manifest["icons"]:
            with self.subTest(icon=icon["src"]):
                data = self.archive.read(f"web/{icon['src']}")
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                width, height = int.from_bytes(data[16:20], "big"), int.from_bytes(
                    data[20:24], "big"
                )
                self.assertEqual(icon["sizes"], f"{width}x{height}")

    def test_no_test_only_package_ships(self):
        self.assertEqual([name for name in self.names if "axe" in name.lower()], [])


class LicenceTest(unittest.TestCase):
    """LICENSE travels with the page (as web/LICENSE.txt, beside fflate's) and with the JavaScript
    package, byte for byte."""

    def setUp(self):
        self.licence = read(os.path.join(CONFIG["first"], "LICENSE"))

    def test_the_page_zip_holds_the_licence_and_that_of_its_zip_library(self):
        with zipfile.ZipFile(os.path.join(dist_dir("first"), WEB_ZIP)) as archive:
            names = archive.namelist()
            self.assertIn("web/LICENSE.txt", names)
            self.assertEqual(archive.read("web/LICENSE.txt"), self.licence)
            self.assertIn("web/fflate-LICENSE.txt", names)
            fflate = archive.read("web/fflate-LICENSE.txt").decode()
            self.assertRegex(fflate, r"^MIT License\n")
            self.assertIn("Permission is hereby granted, free of charge", fflate)

    def test_the_windows_zip_holds_the_licence_with_windows_line_ends(self):
        with zipfile.ZipFile(os.path.join(dist_dir("first"), WINDOWS_ZIP)) as archive:
            self.assertEqual(archive.read("LICENSE.txt"), self.licence.replace(b"\n", b"\r\n"))

    def test_the_javascript_package_holds_the_licence(self):
        tarballs = glob.glob(os.path.join(dist_dir("first"), "*.tgz"))
        if not tarballs:
            self.skipTest("the release has no JavaScript package (*.tgz) yet")
        for tarball in tarballs:
            with self.subTest(tarball=os.path.basename(tarball)), tarfile.open(tarball) as archive:
                self.assertEqual(archive.extractfile("package/LICENSE").read(), self.licence)
                manifest = json.load(archive.extractfile("package/package.json"))
                self.assertEqual(manifest.get("license"), "MIT")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with open(sys.argv.pop(1)) as config_file:
        CONFIG = json.load(config_file)
    unittest.main()
