#!/usr/bin/env bash
# Installs the runtimes the package is tested on besides the machine's Node.js (Node.js 22, 24
# and 26, Bun, Deno), and Yarn 1, into WORK/runtimes from
# tests/js/runtimes/package-lock.json: each runtime's install script, approved in its
# package.json's allowScripts, brings the binary from the npm registry. Then asks each binary
# its version, so that one left without it stops here.
# Usage: install_runtimes.sh SOURCE_DIR WORK
set -euo pipefail

(($# == 2)) || { echo "usage: install_runtimes.sh SOURCE_DIR WORK" >&2; exit 2; }
runtimes=$2/runtimes

rm -rf "$runtimes"
mkdir -p "$runtimes"
cp "$1"/tests/js/runtimes/package.json "$1"/tests/js/runtimes/package-lock.json "$runtimes/"
cd "$runtimes"
npm ci --strict-allow-scripts --no-audit --no-fund --loglevel=error >/dev/null
for node in node22 node24 node26; do
    "node_modules/$node/bin/node" --version >/dev/null
done
node_modules/.bin/bun --version >/dev/null
node_modules/.bin/deno --version >/dev/null
