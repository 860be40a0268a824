#!/usr/bin/env bash
# The page's benchmark: builds the page, the fixture tools and the command in the native tree,
# then times the page's worker in headless Chromium against `pelmora -j 1` on 1,000 replays
# of 64 KiB bodies. Ends with the line `web/native 64KiB: X`. PELMORA_BENCH_DIR chooses where
# the replays go (default: TMPDIR or /tmp).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

cmake --preset native >/dev/null
targets=(web_page make_replay convert_native)
if cmake --build --preset native --target help | grep -q '^pelmora:'; then
    targets+=(pelmora)
fi
cmake --build --preset native --target "${targets[@]}" >/dev/null
/usr/bin/python3 -B scripts/bench_web.py build/native "${PELMORA_BENCH_DIR:-${TMPDIR:-/tmp}}"
