#!/usr/bin/env bash
# Builds the page into a folder of static files (default build/web), laid out as the tree has
# them: in web/ the page's own files, the zip library from the lock file, the licences, the
# program's icon (and larger ones for the manifest) and the service worker that keeps them all
# for use offline; in wasm/ the conversion core in WebAssembly with its converter (CMake's
# `web` preset); at the top a page that sends visitors of the host's root to web/. The same sources
# give the same bytes: fixed flags, no build paths inside, every file dated to the last commit.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/web}
# The core's build tree and the zip library's install live beside the output.
work=$out.build

for tool in cmake emcc npm; do
    if ! command -v "$tool" >/dev/null; then
        echo "build-web: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

rm -rf "$out" "$work/npm"
# Laid out as the tree has it, so that every relative import holds in the build as in the
# tree: the page in web/, the binding it runs in wasm/ beside it, and at the top what a visitor
# of the host's root meets (web/host_root/).
mkdir -p "$out/web" "$out/wasm" "$work/npm"

cd "$root"
cmake --preset web -B "$work/core" >/dev/null
cmake --build "$work/core" --target pelmora_wasm
cp "$work/core/wasm/pelmora.js" "$work/core/wasm/pelmora.wasm" "$work/core/wasm/core_constants.js" \
    wasm/*.js \
    "$out/wasm/"

cp web/package.json web/package-lock.json "$work/npm/"
(cd "$work/npm" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
# Where npm puts it beside web/package.json, so that the page imports it at the same path in
# the tree (after npm ci in web/) and in the build.
mkdir -p "$out/web/node_modules/fflate/esm"
cp "$work/npm/node_modules/fflate/esm/browser.js" "$out/web/node_modules/fflate/esm/"
cp "$work/npm/node_modules/fflate/LICENSE" "$out/web/fflate-LICENSE.txt"
if [[ -f LICENSE ]]; then
    cp LICENSE "$out/web/LICENSE.txt"
fi

cp web/index.html web/page.css web/manifest.webmanifest web/*.js "$out/web/"
/usr/bin/python3 -B resources/make_icon.py "$out/web/pelmora.ico"
for size in 192 512; do
    /usr/bin/python3 -B resources/make_icon.py "$out/web/pelmora-$size.png" "$size"
done
cp web/host_root/index.html web/host_root/service_worker.js "$out/"
# The service worker keeps every other file of the page and of the binding, under a version
# that is their digest: both come in through page_files.js, the one script the build writes,
# which the worker imports. Their names are relative to the worker, in web/.
mapfile -t cached < <(
    cd "$out/web"
    { find . -type f ! -name service_worker.js -printf '%P\n' && find ../wasm -type f; } |
        LC_ALL=C sort
)
version=$(cd "$out/web" && sha256sum -- "${cached[@]}" | sha256sum | cut -c 1-16)
names=$(printf "'%s', " "${cached[@]}")
{
    echo "// Made by build-web.sh: the page's files as this build laid them out."
    echo "self.pageFiles = { version: '$version', files: [${names%, }] };"
} >"$out/web/page_files.js"

stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
find "$out" -type f -exec chmod 644 {} +
find "$out" -exec touch -h -d "@$stamp" {} +
echo "build-web: the page is in $out"
