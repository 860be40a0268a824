#!/usr/bin/env bash
# Installs the bundlers the package is built with in its tests into WORK/bundlers, from
# tests/js/bundlers/package-lock.json, and the package beside them from its tarball in
# WORK/core/js (install_package.sh packs it), as a user's project has it.
# Usage: install_bundlers.sh SOURCE_DIR WORK
set -euo pipefail

(($# == 2)) || { echo "usage: install_bundlers.sh SOURCE_DIR WORK" >&2; exit 2; }
bundlers=$2/bundlers
npm_quiet=(--ignore-scripts --no-audit --no-fund --loglevel=error)

rm -rf "$bundlers"
mkdir -p "$bundlers"
cp "$1"/tests/js/bundlers/package.json "$1"/tests/js/bundlers/package-lock.json "$bundlers/"
cd "$bundlers"
npm ci "${npm_quiet[@]}" >/dev/null
npm install --no-save "${npm_quiet[@]}" "$(echo "$2"/core/js/pelmora-*.tgz)" >/dev/null
for tool in esbuild vite webpack rollup; do
    "node_modules/.bin/$tool" --version >/dev/null
done
