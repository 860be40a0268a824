#!/usr/bin/env bash
# Builds the fuzz tree and runs every fuzz target for SECONDS, FUZZ_JOBS (4) at a time, each from
# its seed corpus, the corpus of earlier runs and its saved regressions (fuzz/run_target.sh).
# The package's loop under Node.js runs too when the native tree has installed the package
# (build/native/tests/js/scratch, or PELMORA_PACKAGE_PROJECT). Exits non-zero on any finding.
# FUZZ_FORKS=N runs N fuzzing processes per libFuzzer target.
set -euo pipefail

seconds=${1:?usage: scripts/fuzz.sh SECONDS}
jobs=${FUZZ_JOBS:-4}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

targets=(read_replay_sdk read_replay_liblzma convert_replay_sdk convert_replay_liblzma
    name_quoting json_text path_lines)
export PELMORA_PACKAGE_PROJECT=${PELMORA_PACKAGE_PROJECT:-$root/build/native/tests/js/scratch}
if [[ -d $PELMORA_PACKAGE_PROJECT/node_modules/pelmora ]]; then
    targets+=(wasm_converter)
else
    echo "fuzz wasm_converter: left out, no package in $PELMORA_PACKAGE_PROJECT" \
        "(cmake --build --preset native --target js_package installs it)"
fi

status=0
running=0
for target in "${targets[@]}"; do
    if ((running == jobs)); then
        wait -n || status=1
        running=$((running - 1))
    fi
    fuzz/run_target.sh build/fuzz "$target" "$seconds" &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || status=1
    running=$((running - 1))
done
exit "$status"
