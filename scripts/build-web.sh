#!/usr/bin/env bash
# Builds the page into a folder of static files (default build/web): the conversion core
# compiled to WebAssembly, the page's own files, the zip library from the lock file and the
# program's icon. The same sources give the same bytes: fixed flags, no build paths inside,
# every file dated to the last commit.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/web}
# The zip library's install and the objects live beside the output, in the build tree.
work=$out.build
lzma_sdk=${LZMA_SDK_DIR:-/usr/include/lzma}

for tool in emcc npm; do
    if ! command -v "$tool" >/dev/null; then
        echo "build-web: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

rm -rf "$out" "$work"
mkdir -p "$out" "$work"

cp "$root/web/package.json" "$root/web/package-lock.json" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
cp "$work/node_modules/fflate/esm/browser.js" "$out/fflate.js"
cp "$work/node_modules/fflate/LICENSE" "$out/fflate-LICENSE.txt"

# Debian's emscripten runs its optimiser with the node on the PATH and needs Debian's modules.
# The memory grows to a stated cap, and a failed allocation is a null, never an abort.
cd "$root"
export NODE_PATH=/usr/share/nodejs
prefix_maps=("-ffile-prefix-map=$root=." "-ffile-prefix-map=$lzma_sdk=lzma")
# Third-party C: built as it is, without our warning policy.
emcc -O2 -w "${prefix_maps[@]}" -c "$lzma_sdk/LzmaDec.c" -o "$work/LzmaDec.o"
emcc -O2 -std=c++17 -Wall -Wextra -Werror "${prefix_maps[@]}" \
    -Iconvert -Idecoder "-I$lzma_sdk" \
    web/wasm_entry.cpp \
    convert/replay_file.cpp convert/replay_report.cpp convert/replay_outcome.cpp \
    convert/deck_text.cpp convert/card_code_posix.cpp convert/task_memory_posix.cpp \
    convert/unpack_failure_posix.cpp \
    decoder/lzma_uncompress_sdk.cpp "$work/LzmaDec.o" \
    -sMODULARIZE -sEXPORT_NAME=createPelmoraCore -sENVIRONMENT=web,worker \
    -sALLOW_MEMORY_GROWTH -sMAXIMUM_MEMORY=2GB -sABORTING_MALLOC=0 -sDYNAMIC_EXECUTION=0 \
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString -sFILESYSTEM=0 \
    -o "$out/pelmora_core.js"

cp web/index.html web/page.css web/*.js "$out/"
/usr/bin/python3 -B resources/make_icon.py "$out/pelmora.ico"

stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
chmod 644 "$out"/*
find "$out" -exec touch -h -d "@$stamp" {} +
echo "build-web: the page is in $out"
