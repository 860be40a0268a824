#!/usr/bin/env bash
# Builds the fuzz tree and runs every libFuzzer target for SECONDS, side by side, from the
# seed corpus, the corpus of earlier runs and the committed crash regressions. Exits
# non-zero on any finding (crash, sanitizer report, leak, failed folder check, timeout).
# FUZZ_FORKS=N runs N fuzzing processes per target.
set -euo pipefail

seconds=${1:?usage: scripts/fuzz.sh SECONDS}
forks=${FUZZ_FORKS:-1}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

build=build/fuzz
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
"$build/fuzz/make_seed_corpus" "$seeds"
corpora=("$seeds")
if [[ -d fuzz/regressions ]]; then
    corpora+=(fuzz/regressions)
fi

# A body buffer above 32 MiB is refused as if memory ran short, which the conversion handles
# as any allocation failure: letting the 4 GiB a header may ask for through would cost a
# 512 MiB shadow fill per input. Less than 32 MiB would refuse libFuzzer its own tables.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=32:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Runs one target; each refused body buffer makes the sanitizer print a warning, left out.
run_target() {
    local target=$1
    local fork_flags=()
    if ((forks > 1)); then
        fork_flags=(-fork="$forks")
    fi
    "$build/fuzz/fuzz_convert_replay_$target" \
        -max_total_time="$seconds" -max_len=8192 -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target/" "${fork_flags[@]}" \
        "$build/corpus/$target" "${corpora[@]}" 2>&1 |
        grep --line-buffered -v 'AddressSanitizer failed to allocate' >"$build/fuzz-$target.log"
    return "${PIPESTATUS[0]}"
}

targets=(sdk liblzma)
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target" "$build/findings/$target"
    run_target "$target" &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$build/fuzz-$target.log
    if ! wait "${pids[$i]}"; then
        status=1
        echo "fuzz $target: FINDING, see $log and $build/findings/$target/"
        tail -n 40 "$log"
    fi
    # The last status line carries the coverage; the final stats (or the fork mode's own
    # counter) the executions.
    last=$(grep -E '^#[0-9]+:?[[:space:]]' "$log" | tail -n 1 || true)
    runs=$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    runs=${runs:-$(sed -nE 's/^#([0-9]+):?[[:space:]].*/\1/p' <<<"$last")}
    cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | tail -n 1 || true)
    ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | tail -n 1 || true)
    corp=$(grep -oE 'corp: [0-9]+' <<<"$last" | tail -n 1 || true)
    echo "fuzz $target: ${runs:-0} executions in $seconds s, ${cov:-cov: ?}, ${ft:-ft: ?}, ${corp:-corp: ?}"
done
exit "$status"
