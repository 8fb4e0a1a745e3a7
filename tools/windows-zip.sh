#!/usr/bin/env bash
# Packs a Windows build into the download, after checking that its programs
# import no DLL beyond those of Windows itself:
#
#   bash tools/windows-zip.sh i686|x86_64
#
# Writes build-win-ARCH/gomoku-windows-ARCH.zip: gomoku.exe, gomoku-relay.exe,
# gomoku-brain.exe (stripped) and README.txt (Chinese and English, UTF-8
# with a byte-order mark and CR LF line ends, as Notepad reads it anywhere).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: windows-zip.sh i686|x86_64}
build=build-win-$arch
triple=$arch-w64-mingw32
programs=("$build/ui/gomoku.exe" "$build/tools/relay/gomoku-relay.exe" "$build/tools/brain/gomoku-brain.exe")

# Windows' own DLLs (msvcrt.dll has shipped with every Windows since 2000;
# uxtheme.dll's buffered painting, like WSAPoll, since Vista).
allowed=" kernel32.dll user32.dll gdi32.dll shell32.dll winmm.dll ws2_32.dll wsock32.dll msvcrt.dll advapi32.dll uxtheme.dll "
status=0
for p in "${programs[@]}"; do
  [ -f "$p" ] || { echo "windows-zip: $p is missing; run tools/cross-build.sh" >&2; exit 1; }
  dlls=$("$triple-objdump" -p "$p" | awk '/DLL Name:/ {print tolower($3)}')
  [ -n "$dlls" ] || { echo "windows-zip: no import table read from $p" >&2; exit 1; }
  for dll in $dlls; do
    if [[ "$allowed" != *" $dll "* ]]; then
      echo "windows-zip: $p imports $dll, which is not one of the Windows DLLs listed here" >&2
      status=1
    fi
  done
  echo "$(basename "$p"): imports $(echo $dlls)"
done
[ "$status" = 0 ] || exit 1

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir=$stage/gomoku-windows-$arch
mkdir -p "$dir"
for p in "${programs[@]}"; do "$triple-strip" -o "$dir/$(basename "$p")" "$p"; done
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' tools/windows/README.txt; } > "$dir/README.txt"
zip="$PWD/$build/gomoku-windows-$arch.zip"
rm -f "$zip"
# Fixed times, so the same build gives the same archive.
touch -d 2000-01-01T00:00:00Z "$dir"/* "$dir"
(cd "$stage" && zip -q -X -r "$zip" "gomoku-windows-$arch")
unzip -l "$zip"
