#!/usr/bin/env bash
# Packs the built Windows program for users: dist/Pelmora-win32.zip with Pelmora.exe,
# LZMA.dll and a README.txt. Run after building the windows preset (`make dist` does both).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin_dir=$root/build/windows/bin
archive=$root/dist/Pelmora-win32.zip

for file in Pelmora.exe LZMA.dll; do
    if [[ ! -f $bin_dir/$file ]]; then
        echo "make-dist.sh: $bin_dir/$file is missing; build it with: make windows" >&2
        exit 1
    fi
done

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

cp "$bin_dir/Pelmora.exe" "$bin_dir/LZMA.dll" "$staging/"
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

使用方法
1. 把 Pelmora.exe 和 LZMA.dll 解压到同一个文件夹。
2. 运行 Pelmora.exe。
3. 把录像文件拖放到窗口上, 会在录像文件的同目录内生成卡组文件 2~4 个 (.ydk)。
TEXT
} >"$staging/README.txt"

mkdir -p "$root/dist"
rm -f "$archive"
(cd "$staging" && zip -q -X "$archive" Pelmora.exe LZMA.dll README.txt)
echo "$archive"
