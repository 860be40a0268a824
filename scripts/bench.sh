#!/usr/bin/env bash
# Builds the benchmark programs in the native tree and runs them: ConvertReplayFile on 1,000
# replays through each decoder against the liblzma floor, the peak memory of one conversion,
# ReadReplay on damaged replays against whole ones, the command on 1,000 and 10,000 replays and
# on 16 body bombs under a memory budget; the command on the disk under the build tree against
# /dev/shm and against a plain script, a slow mix against its parts and the claims' peak
# (bench/bench_cli_disk.py, which names the folders it uses); and the page and the JavaScript
# package against it, the package's pool, cold start and body bombs besides
# (scripts/bench_js.py).
# Ends with one ratio line per body size and decoder, the damaged/whole lines, and the
# command's, the page's and the package's lines. PELMORA_BENCH_DIR chooses where the replays
# go (default: /dev/shm when it is a roomy tmpfs, else TMPDIR or /tmp).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

cmake --preset native >/dev/null
cmake --build --preset native --target bench_conversion_liblzma bench_conversion_sdk bench_damaged \
    bench_cli >/dev/null

if [[ -z ${PELMORA_BENCH_DIR:-} ]]; then
    PELMORA_BENCH_DIR=${TMPDIR:-/tmp}
    shm_free_kib=$(df -k --output=avail /dev/shm 2>/dev/null | tail -n 1 || echo 0)
    if ((shm_free_kib > 2 * 1024 * 1024)); then
        PELMORA_BENCH_DIR=/dev/shm
    fi
fi
export PELMORA_BENCH_DIR
echo "replays in $PELMORA_BENCH_DIR"

status=0
ratios=()
for decoder in liblzma sdk; do
    log=build/native/bench-$decoder.log
    if ! build/native/bench/bench_conversion_$decoder \
        --benchmark_enable_random_interleaving=true | tee "$log"; then
        status=1
    fi
    while IFS= read -r line; do
        ratios+=("$line")
    done < <(grep -E '^(conversion|sdk)/floor ' "$log")
done
log=build/native/bench-damaged.log
if ! build/native/bench/bench_damaged --benchmark_enable_random_interleaving=true | tee "$log"; then
    status=1
fi
while IFS= read -r line; do
    ratios+=("$line")
done < <(grep -E '^damaged/whole ' "$log")
log=build/native/bench-cli.log
if ! build/native/bench/bench_cli --benchmark_enable_random_interleaving=true | tee "$log"; then
    status=1
fi
while IFS= read -r line; do
    ratios+=("$line")
done < <(grep -E '^(cli/floor|batch/serial|batch peak memory|bomb peak memory) ' "$log")
cmake --build --preset native --target pelmora make_replay >/dev/null
ratios+=("$(/usr/bin/python3 -B bench/bench_cli_disk.py build/native | tee /dev/stderr |
    grep '^cli ')") || status=1
ratios+=("$(scripts/bench-web.sh | tee /dev/stderr |
    grep -E '^web(/native | batch/native | longest | language switch | bomb peak | zip | read peak)')") || status=1
cmake --build --preset native --target js_package make_replay >/dev/null
ratios+=("$(/usr/bin/python3 -B scripts/bench_js.py build/native "$PELMORA_BENCH_DIR" |
    tee /dev/stderr | grep -E '^js(/native | pool/native | cold start| bomb )')") || status=1
for line in "${ratios[@]}"; do
    echo "$line"
done
exit "$status"
