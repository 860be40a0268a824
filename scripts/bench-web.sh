#!/usr/bin/env bash
# The page's benchmarks: builds the page, the fixture tools and the command in the native tree,
# then times the page in headless Chromium against `pelmora -j N` (N the page's workers) and
# watches its main thread and memory; scripts/bench_web.py says what each `web ...` line it
# ends with measures. PELMORA_BENCH_DIR chooses where the replays go (default: TMPDIR or /tmp).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

cmake --preset native >/dev/null
cmake --build --preset native --target web_page make_replay write_page_fixtures pelmora >/dev/null
/usr/bin/python3 -B scripts/bench_web.py build/native "${PELMORA_BENCH_DIR:-${TMPDIR:-/tmp}}"
