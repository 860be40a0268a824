#!/usr/bin/env bash
# Runs one fuzz target of an already built fuzz tree: its seed corpus and its saved regressions
# first, each input once, then, for SECONDS more, fuzzing from them and the corpus of earlier
# runs. SECONDS 0 replays the inputs alone. Exits non-zero on any finding; the log is
# FUZZ_BUILD/fuzz-TARGET.log, the inputs that failed land in FUZZ_BUILD/findings/TARGET/.
# Usage: run_target.sh FUZZ_BUILD TARGET SECONDS
# TARGET is a libFuzzer program's name without "fuzz_", or wasm_converter: the package's loop
# under Node.js, which needs PELMORA_PACKAGE_PROJECT, a project with the package installed.
set -euo pipefail

(($# == 3)) || { echo "usage: run_target.sh FUZZ_BUILD TARGET SECONDS" >&2; exit 2; }
build=$(cd "$1" && pwd)
target=$2
seconds=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

case $target in
    name_quoting | json_text | path_lines) kind=text max_len=4096 ;;
    *) kind=replay max_len=8192 ;;
esac
seeder=$build/fuzz/make_seed_corpus
if [[ ! -x $seeder ]]; then
    echo "$seeder is missing: build the fuzz preset first (make test does)" >&2
    exit 2
fi
# A folder per target, so that targets run side by side never share one being rewritten.
seeds=$build/seeds/$target
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus/$target" "$build/findings/$target"
"$seeder" "$kind" "$seeds"
corpora=("$seeds")
if [[ -d $root/fuzz/regressions/$target ]]; then
    corpora+=("$root/fuzz/regressions/$target")
fi
log=$build/fuzz-$target.log

if [[ $target == wasm_converter ]]; then
    project=${PELMORA_PACKAGE_PROJECT:?"set PELMORA_PACKAGE_PROJECT to a project with the package installed"}
    node "$root/fuzz/fuzz_wasm_converter.mjs" "$project" "$seconds" \
        "$build/findings/$target" "${corpora[@]}" 2>&1 | tee "$log"
    exit 0
fi

program=$build/fuzz/fuzz_$target
if [[ ! -x $program ]]; then
    echo "$program is missing: build the fuzz preset first (make test does)" >&2
    exit 2
fi

# A body buffer above 32 MiB is refused as if memory ran short, which the reader handles as
# any allocation failure: letting the 4 GiB a header may ask for through would cost a 512 MiB
# shadow fill per input. Less than 32 MiB would refuse libFuzzer its own tables. A small
# quarantine, no fill of fresh blocks and short allocation stacks double the inputs a second.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=32:detect_leaks=1:quarantine_size_mb=8:max_malloc_fill_size=0:malloc_context_size=4
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Each refused body buffer makes the sanitizer print a warning, left out of the log.
run() {
    "$program" -max_len="$max_len" -timeout=30 -artifact_prefix="$build/findings/$target/" "$@" \
        2>&1 | grep --line-buffered -v 'AddressSanitizer failed to allocate' >>"$log"
    return "${PIPESTATUS[0]}"
}

: >"$log"
status=0
# Each input once, by name: libFuzzer runs files given alone without fuzzing.
mapfile -t inputs < <(find "${corpora[@]}" -type f | sort)
run "${inputs[@]}" || status=$?
if ((status == 0 && seconds > 0)); then
    fork_flags=()
    if ((${FUZZ_FORKS:-1} > 1)); then
        fork_flags=(-fork="$FUZZ_FORKS")
    fi
    run -max_total_time="$seconds" -print_final_stats=1 "${fork_flags[@]}" \
        "$build/corpus/$target" "${corpora[@]}" || status=$?
fi

# The final stats (or the fork mode's own counter) give the executions and their rate; the last
# status line the coverage.
last=$(grep -E '^#[0-9]+:?[[:space:]]' "$log" | tail -n 1 || true)
runs=$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
runs=${runs:-$(sed -nE 's/^#([0-9]+):?[[:space:]].*/\1/p' <<<"$last")}
rate=$(grep -oE '^stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | tail -n 1 || true)
corp=$(grep -oE 'corp: [0-9]+' <<<"$last" | tail -n 1 || true)
if ((status != 0)); then
    echo "fuzz $target: FINDING, see $log and $build/findings/$target/"
    tail -n 40 "$log"
elif ((seconds == 0)); then
    echo "fuzz $target: ${#inputs[@]} inputs replayed"
else
    echo "fuzz $target: ${#inputs[@]} inputs replayed; ${runs:-0} executions in $seconds s" \
        "(${rate:-?}/s), ${cov:-cov: ?}, ${corp:-corp: ?}"
fi
exit "$status"
