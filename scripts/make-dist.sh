#!/usr/bin/env bash
# Makes the release in dist/: Pelmora-win32.zip (Pelmora.exe, LZMA.dll, README.txt,
# LICENSE.txt), the command's pelmora_V_amd64.deb, the page's pelmora-web.zip and the
# JavaScript package's pelmora-V.tgz, with
# SHA256SUMS over them and BUILDINFO.txt beside. One commit gives the same bytes wherever, whenever and by whomever it
# is built. Run after building the windows preset (`make dist` does both).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist=$root/dist
bin_dir=$root/build/windows/bin
release_tree=$root/build/release

# Archives take their times from the commit and their modes from here, not from the caller.
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
# Outside a git checkout: the first second of 2024.
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1704067200)
export SOURCE_DATE_EPOCH

for file in Pelmora.exe LZMA.dll; do
    if [[ ! -f $bin_dir/$file ]]; then
        echo "make-dist.sh: $bin_dir/$file is missing; build it with: make windows" >&2
        exit 1
    fi
done

rm -rf "$dist"
mkdir -p "$dist"
windows_staging=$(mktemp -d)
trap 'rm -rf "$windows_staging"' EXIT

cp "$bin_dir/Pelmora.exe" "$bin_dir/LZMA.dll" "$windows_staging/"
# Notepad on every Windows version reads UTF-8 with a byte-order mark and CR LF lines.
{
    printf '\xEF\xBB\xBF'
    sed 's/$/\r/' <<'TEXT'
Pelmora: replay files to deck files
===================================

1. Unzip Pelmora.exe and LZMA.dll into the same folder. Pelmora.exe does not start
   without LZMA.dll beside it.
2. Run Pelmora.exe. A small window opens.
3. Drag one or more replay files from Explorer onto the window.

For each replay, Pelmora writes 2 or 4 deck files (.ydk) into the replay's own folder,
named after the whole replay file name with 1.ydk, 2.ydk, ... appended, for example
final.rep1.ydk and final.rep2.ydk. Deck files of the same name are replaced.
If a replay cannot be unpacked, a message box says so; the decks that could be
read are still written. Close the window to quit.

Pelmora is under the MIT licence (LICENSE.txt). LZMA.dll is built from the LZMA
SDK's decoder, which is in the public domain.

使用方法
1. 把 Pelmora.exe 和 LZMA.dll 解压到同一个文件夹。
2. 运行 Pelmora.exe。
3. 把录像文件拖放到窗口上, 会在录像文件的同目录内生成卡组文件 2~4 个 (.ydk)。
TEXT
} >"$windows_staging/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$windows_staging/LICENSE.txt"
"$root/scripts/dist-zip.sh" "$dist/Pelmora-win32.zip" "$windows_staging" \
    Pelmora.exe LZMA.dll README.txt LICENSE.txt

cmake --preset release -B "$release_tree" -DPELMORA_REPRODUCIBLE=ON \
    -DPELMORA_ZSH_COMPLETIONS_DIR=share/zsh/vendor-completions >/dev/null
cmake --build "$release_tree" --parallel "$(nproc)"
rm -rf "$release_tree/package"
(cd "$release_tree" && cpack -G DEB -B "$release_tree/package" >/dev/null)
cp "$release_tree"/package/pelmora_*.deb "$dist/"

"$root/scripts/build-web.sh" "$root/build/web"
"$root/scripts/dist-zip.sh" "$dist/pelmora-web.zip" "$root/build/web"
# The JavaScript package, packed by npm in the page's Emscripten tree (js/pack_package.cmake
# stages its files with mode 0644).
rm -f "$root"/build/web.build/core/js/pelmora-*.tgz
cmake --build "$root/build/web.build/core" --target pelmora_js_package
cp "$root"/build/web.build/core/js/pelmora-*.tgz "$dist/"

(cd "$dist" && sha256sum -- * >SHA256SUMS)
"$root/scripts/dist-buildinfo.sh" >"$dist/BUILDINFO.txt"
ls -l "$dist"
