#!/usr/bin/env bash
# Zips files so that the archive's bytes depend only on theirs: entries in the order given,
# mode 0644, dated SOURCE_DATE_EPOCH in UTC (Info-ZIP stores local time), no extra fields and
# no folder entries.
# Usage: dist-zip.sh ARCHIVE DIR [NAME...]  (NAMEs relative to DIR; default: every file in
# DIR, in byte order of their paths)
set -euo pipefail

if (($# < 2)); then
    echo "usage: dist-zip.sh ARCHIVE DIR [NAME...]" >&2
    exit 2
fi
archive=$(realpath -m "$1")
source_dir=$2
shift 2
: "${SOURCE_DATE_EPOCH:?dist-zip.sh needs SOURCE_DATE_EPOCH}"

names=("$@")
if ((${#names[@]} == 0)); then
    mapfile -t names < <(cd "$source_dir" && find . -type f -printf '%P\n' | LC_ALL=C sort)
fi

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
for name in "${names[@]}"; do
    mkdir -p "$staging/$(dirname "$name")"
    cp "$source_dir/$name" "$staging/$name"
    chmod 0644 "$staging/$name"
    touch -d "@$SOURCE_DATE_EPOCH" "$staging/$name"
done

rm -f "$archive"
(cd "$staging" && TZ=UTC zip -q -X -D "$archive" "${names[@]}")
