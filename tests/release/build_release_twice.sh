#!/usr/bin/env bash
# Builds the release twice from clean clones of the source tree as it stands, as two strangers
# would: HEAD, and the working tree's uncommitted edits and new files laid over it, so that
# what is tested is what is being changed. `make dist` in OUT/first, then in a folder of
# another name and depth, under another time zone, umask and locale, with a clock nine hours
# later. Each build's output goes to OUT/NAME.log; the deliverables stay in each clone's dist/.
# Usage: build_release_twice.sh SOURCE_DIR OUT_DIR
set -euo pipefail

if (($# != 2)); then
    echo "usage: build_release_twice.sh SOURCE_DIR OUT_DIR" >&2
    exit 2
fi
source_dir=$1
out=$2
commit=$(git -C "$source_dir" rev-parse HEAD)
edits=$(mktemp)
untracked=$(mktemp)
trap 'rm -f "$edits" "$untracked"' EXIT
git -C "$source_dir" diff --binary HEAD >"$edits"
git -C "$source_dir" ls-files -z --others --exclude-standard >"$untracked"

# build NAME COMMAND... : clones HEAD into OUT/NAME and runs `make dist` there under COMMAND.
build() {
    local name=$1
    shift
    local clone=$out/$name
    local log=$out/$(basename "$name").log
    echo "building $commit in $clone"
    if ! "$@" bash -c 'set -e
                       git clone -q --no-checkout "$1" "$2"
                       git -C "$2" checkout -q --detach "$3"
                       if [[ -s $4 ]]; then git -C "$2" apply --whitespace=nowarn "$4"; fi
                       (cd "$1" && xargs -0 -r cp --parents -t "$2") <"$5"
                       make -C "$2" dist' build "$source_dir" "$clone" "$commit" "$edits" \
            "$untracked" >"$log" 2>&1; then
        echo "the build in $clone failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}

rm -rf "$out"
mkdir -p "$out"
build first env TZ=UTC LC_ALL=C.UTF-8 bash -c 'umask 022 && exec "$@"' umask
build second/in/a/deeper/folder env TZ=Pacific/Chatham LC_ALL=zh_CN.UTF-8 \
    faketime -f +9h bash -c 'umask 077 && exec "$@"' umask
