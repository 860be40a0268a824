#!/usr/bin/env bash
# Packs the JavaScript package as `make dist` does (the target pelmora_js_package of the `web`
# preset's Emscripten tree, here in WORK/core), then makes the scratch project the tests run
# in: the package installed from its tarball, as a user installs it, with the tests and the
# examples beside it; and, in WORK/tools, TypeScript and Node.js's types from js/package-lock.json.
# Usage: install_package.sh SOURCE_DIR WORK
set -euo pipefail

(($# == 2)) || { echo "usage: install_package.sh SOURCE_DIR WORK" >&2; exit 2; }
root=$1
work=$2
npm_quiet=(--ignore-scripts --no-audit --no-fund --loglevel=error)

cd "$root"
cmake --preset web -B "$work/core" >/dev/null
# A tarball of an older version would be taken for this one.
rm -f "$work"/core/js/pelmora-*.tgz
cmake --build "$work/core" --target pelmora_js_package
tarball=$(echo "$work"/core/js/pelmora-*.tgz)

rm -rf "$work/scratch" "$work/tools"
mkdir -p "$work/scratch/test" "$work/tools"
cp js/package.json js/package-lock.json "$work/tools/"
(cd "$work/tools" && npm ci "${npm_quiet[@]}" >/dev/null)
printf '{ "private": true, "type": "module" }\n' >"$work/scratch/package.json"
(cd "$work/scratch" && npm install "${npm_quiet[@]}" "$tarball" >/dev/null)
cp tests/js/*.mjs "$work/scratch/test/"
cp -r js/examples "$work/scratch/examples"
