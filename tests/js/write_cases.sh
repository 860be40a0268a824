#!/usr/bin/env bash
# Writes the package's test replays into OUT: page/ (the page's fixture table, read as it is;
# its manifest, page-native.json, is not read), js/ (the package's own), the native core's
# reports on them under each body limit the tests use (native-LIMIT.json), and decks/ (copies
# converted by the native converter, for their deck files).
# Usage: write_cases.sh OUT WRITE_PAGE_FIXTURES WRITE_JS_FIXTURES NATIVE_REPORTS CONVERT_NATIVE
set -euo pipefail

usage="usage: write_cases.sh OUT WRITE_PAGE_FIXTURES WRITE_JS_FIXTURES NATIVE_REPORTS"
usage+=" CONVERT_NATIVE"
(($# == 5)) || { echo "$usage" >&2; exit 2; }
out=$1
rm -rf "$out"
mkdir -p "$out/page" "$out/js" "$out/decks"
"$2" "$out/page" "$out/page-native.json"
"$3" "$out/js"

# Each report names its replays as page/NAME.rep and js/NAME.rep. Under the default limit
# (256 MiB) and one that much of the table is over, random bytes too; with no limit, whose
# random headers declare bodies that wasm32 has no room for, the rest.
cd "$out"
for limit in 268435456 1000; do
    "$4" "$limit" page/*.rep js/over-the-limit.rep js/random-*.rep >"native-$limit.json"
done
"$4" 4294967295 page/*.rep js/over-the-limit.rep >native-4294967295.json

cp page/two-decks.rep page/four-decks-end-marker.rep page/cut-in-the-third-deck.rep \
    js/big-second-deck.rep decks/
"$5" decks/*.rep
