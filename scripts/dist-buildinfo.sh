#!/usr/bin/env bash
# Prints BUILDINFO.txt: the commit, SOURCE_DATE_EPOCH and the exact version of every tool and
# package a release is built with, so that the same bytes can be made again elsewhere.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
: "${SOURCE_DATE_EPOCH:?dist-buildinfo.sh needs SOURCE_DATE_EPOCH}"

# The Windows program, the command and its package, and the page.
packages=(
    g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 binutils-mingw-w64-i686
    mingw-w64-i686-dev lzma-dev liblzma-dev liblzma5
    cmake ninja-build make zip dpkg-dev g++-12 gcc-12 binutils libc6-dev libstdc++-12-dev
    python3 emscripten binaryen clang-14 lld-14 llvm-14 nodejs
)

commit=$(git -C "$root" rev-parse HEAD 2>/dev/null || echo "none (not a git checkout)")
# A tree with edits not yet committed says so, with the digest of those edits.
if [[ -n $(git -C "$root" status --porcelain 2>/dev/null) ]]; then
    edits=$( (git -C "$root" diff --binary HEAD
              git -C "$root" ls-files -z --others --exclude-standard |
                  (cd "$root" && xargs -0 -r sha256sum)) | sha256sum | cut -d ' ' -f 1)
    commit="$commit with uncommitted edits (sha256 $edits)"
fi
echo "commit: $commit"
echo "SOURCE_DATE_EPOCH: $SOURCE_DATE_EPOCH"
echo "architecture: $(dpkg --print-architecture)"
echo
echo "Debian packages:"
for package in "${packages[@]}"; do
    # One line per installed architecture of the package.
    if ! dpkg-query -W -f='  ${Package}:${Architecture} ${Version}\n' "$package" 2>/dev/null; then
        echo "  $package (not installed)"
    fi
done
echo
echo "tools on the PATH:"
for tool in python3 node npm; do
    if command -v "$tool" >/dev/null; then
        echo "  $tool $("$tool" --version) ($(command -v "$tool"))"
    fi
done
# The npm packages of a lock file, "name version" each.
lock_packages() {
    node -e 'const lock = require(process.argv[1]);
             console.log(Object.entries(lock.packages).filter(([path]) => path)
                 .map(([path, p]) => `${path.split("node_modules/").pop()} ${p.version}`).join(", "))' "$1"
}
if [[ -f $root/web/package-lock.json ]]; then
    echo
    echo "web/package-lock.json sha256: $(sha256sum "$root/web/package-lock.json" | cut -d ' ' -f 1)"
    echo "  shipped with the page: $(lock_packages "$root/web/package-lock.json")"
fi
if [[ -f $root/tests/web/package-lock.json ]]; then
    echo "tests/web/package-lock.json sha256: $(sha256sum "$root/tests/web/package-lock.json" | cut -d ' ' -f 1)"
    echo "  for the page's tests only, never shipped: $(lock_packages "$root/tests/web/package-lock.json")"
fi
if [[ -f $root/js/package-lock.json ]]; then
    echo "js/package-lock.json sha256: $(sha256sum "$root/js/package-lock.json" | cut -d ' ' -f 1)"
    echo "  for the package's tests only, never shipped: $(lock_packages "$root/js/package-lock.json")"
fi
if [[ -f $root/tests/js/runtimes/package-lock.json ]]; then
    echo "tests/js/runtimes/package-lock.json sha256: $(sha256sum "$root/tests/js/runtimes/package-lock.json" | cut -d ' ' -f 1)"
    echo "  the runtimes and the Yarn 1 the package is tested on, never shipped: $(lock_packages "$root/tests/js/runtimes/package-lock.json")"
fi
