#!/usr/bin/python3
"""Fails on an include or an import that runs up a layer or across front ends.

usage: check-layers.py [ROOT]

Each top folder of the tree is a layer, and LAYERS says which others it may reach. A quoted
C++ include is found by its name among the headers git tracks (the include paths are
folders, so a name is one header); one of no tracked header (the LZMA SDK's) is not ours. A
relative JavaScript import, a module's URL or a worker's imported script is resolved from its
file, and must name a file git tracks there, or, for one the build makes, one with its
declarations (a tracked .d.ts) beside it; one into node_modules/ must name a package that the
package.json beside that folder lists. Every problem is one line on standard error: the file,
its line, what it reaches.
"""
import json
import os
import re
import subprocess
import sys
from pathlib import PurePosixPath

# The layers, from the bottom; a layer reaches only itself and those listed for it.
CORE = {"decoder", "convert"}
SYSTEM = CORE | {"system"}
LAYERS = {
    "decoder": set(),
    "convert": {"decoder"},
    "system": CORE,
    "resources": set(),
    # The front ends, none of which reaches another.
    "window": SYSTEM | {"resources"},
    "cli": SYSTEM | {"resources"},
    "wasm": CORE,
    "js": {"wasm"},
    "web": {"wasm"},
    # What checks the front ends: every layer but each other.
    "fixtures": SYSTEM | {"window"},
    "tests": SYSTEM | {"resources", "window", "cli", "wasm", "js", "web", "fixtures"},
    "fuzz": SYSTEM | {"resources", "window", "cli", "wasm", "js", "fixtures"},
    "bench": SYSTEM | {"resources", "window", "cli", "wasm", "js", "web", "fixtures"},
    "scripts": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
IMPORT = re.compile(
    r"""(?:\bimport\s*(?:[\w*{}\s,]+\s*from\s*)?|\bexport\s*[\w*{}\s,]+\s*from\s*"""
    r"""|\bimport\s*\(\s*|\bnew\s+URL\s*\(\s*|\bimportScripts\s*\(\s*)"""
    r"""['"](\.{1,2}/[^'"]*\.m?js)['"]"""
)


def tracked(root):
    listing = subprocess.run(
        ["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True
    ).stdout
    return [name for name in listing.decode().split("\0") if name]


def layer_of(path):
    parts = PurePosixPath(path).parts
    return parts[0] if len(parts) > 1 else None


def reaches(source, target):
    return target == source or target in LAYERS[source]


def include_problems(path, lines, headers, root):
    for number, line in enumerate(lines, 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        name = PurePosixPath(match.group(1)).name
        homes = headers.get(name, set())
        if len(homes) > 1:
            yield number, f'"{name}" names headers in {", ".join(sorted(homes))}'
        for home in homes:
            if not reaches(layer_of(path), home):
                yield number, f'"{name}" reaches {home}/ from {layer_of(path)}/'


def listed_packages(root, manifest):
    """The packages a tracked package.json lists, or None for no such file."""
    try:
        with open(os.path.join(root, manifest), encoding="utf-8") as file:
            fields = json.load(file)
    except (OSError, ValueError):
        return None
    return set(fields.get("dependencies", {})) | set(fields.get("devDependencies", {}))


def missing_file(root, resolved, files):
    """What is wrong with a resolved import's file, or None."""
    parts = PurePosixPath(resolved).parts
    if "node_modules" in parts:
        at = parts.index("node_modules")
        manifest = str(PurePosixPath(*parts[:at], "package.json"))
        scoped = at + 2 < len(parts) and parts[at + 1].startswith("@")
        package = "/".join(parts[at + 1 : at + (3 if scoped else 2)])
        listed = listed_packages(root, manifest) if manifest in files else None
        if listed is None or package not in listed:
            return f"names the npm package {package}, which no tracked {manifest} lists"
        return None
    if resolved in files or re.sub(r"\.m?js$", ".d.ts", resolved) in files:
        return None
    return f"names {resolved}, which is not tracked and has no tracked .d.ts beside it"


def import_problems(path, lines, files, root):
    for number, line in enumerate(lines, 1):
        for target in IMPORT.findall(line):
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), target))
            home = layer_of(resolved)
            if home is None or home not in LAYERS:
                yield number, f"'{target}' leads out of the layers"
                continue
            if not reaches(layer_of(path), home):
                yield number, f"'{target}' reaches {home}/ from {layer_of(path)}/"
            missing = missing_file(root, resolved, files)
            if missing:
                yield number, f"'{target}' {missing}"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(__file__))
    names = tracked(root)
    files = set(names)
    headers = {}
    for name in names:
        if name.endswith(".h"):
            headers.setdefault(PurePosixPath(name).name, set()).add(layer_of(name))
    problems = 0
    for name in names:
        layer = layer_of(name)
        if name.endswith((".cpp", ".h")):
            check = include_problems
            found = headers
        elif name.endswith((".js", ".mjs")):
            check = import_problems
            found = files
        else:
            continue
        if layer not in LAYERS:
            print(f"check-layers: {name}: {layer or 'the top'}/ is no layer", file=sys.stderr)
            problems += 1
            continue
        with open(os.path.join(root, name), encoding="utf-8") as source:
            lines = source.read().splitlines()
        for number, problem in check(name, lines, found, root):
            print(f"check-layers: {name}:{number}: {problem}", file=sys.stderr)
            problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
