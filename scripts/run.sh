#!/usr/bin/env bash
# Starts Pelmora.exe under Wine. On a usable display it opens there, for replays dragged
# from a file manager; with none, it runs on a virtual display, converts a sample replay
# dropped onto it and prints what it wrote. `make run` builds both trees first.
set -euo pipefail
cd "$(dirname "$0")/.."

config=build/native/tests/e2e/e2e_config.json
prefix=$PWD/build/wine-run
if [[ ! -f $config ]]; then
    echo "run: $config is missing: build the native tree first (make run does)" >&2
    exit 1
fi

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
    exec /usr/bin/python3 -B tests/e2e/run_program.py desktop "$config" "$prefix"
fi
exec /usr/bin/python3 -B tests/e2e/run_program.py sample "$config" "$prefix" "$PWD/build/sample"
