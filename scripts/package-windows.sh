#!/usr/bin/env bash
# Makes the Windows release zip from the cross build (cmake --preset windows-cross):
#
#   scripts/package-windows.sh [BUILD_DIR]     BUILD_DIR defaults to build-windows-cross
#
# dist/morvane-windows-x64.zip holds one folder, Morvane/, with the four programs, the DLLs
# their import tables name (followed through the DLLs themselves), the Qt plugins they load
# at run time with those plugins' DLLs, qt.conf, known_palette.json, Qt's Chinese texts
# (qtbase_zh_CN.qm, when the build has it), our translation of the few texts it lacks
# (morvane_qt_zh_CN.qm, built with the build machine's lrelease) and 使用说明.txt. Unpacked
# anywhere, morvane.exe runs from it; config.json and debug/ go beside it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-windows-cross}"
build="$(cd "$build" && pwd)"
out="$here/dist/morvane-windows-x64.zip"
PROGRAMS=(morvane.exe morvane-cli.exe morvane-extract-palette.exe morvane-demo-game.exe)
OBJDUMP=x86_64-w64-mingw32-objdump
STRIP=x86_64-w64-mingw32-strip

sdk="$(sed -n 's/^MORVANE_WINDOWS_SDK:PATH=//p' "$build/CMakeCache.txt")"
if [ -z "$sdk" ] || [ ! -f "$sdk/.complete" ]; then
    echo "package-windows: $build is not a windows-cross build with a complete SDK" >&2
    exit 1
fi
command -v zip >/dev/null || { echo "package-windows: needs zip (scripts/deps.sh test)" >&2; exit 1; }
for p in "${PROGRAMS[@]}"; do
    [ -f "$build/bin/$p" ] || { echo "package-windows: $build/bin/$p is missing; build first" >&2; exit 1; }
done

# Where the DLLs that Windows does not bring come from: the SDK and the mingw runtime.
gcc_dir="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
SEARCH=("$sdk/qt/bin" "$sdk/opencv" /usr/x86_64-w64-mingw32/lib "$gcc_dir")
while IFS= read -r d; do SEARCH+=("$d"); done < <(find "$sdk/opencv" -type d -name bin)
# What every Windows has; Wine's copies name them.
SYSTEM_DIR=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
dest="$stage/Morvane"
mkdir -p "$dest/platforms" "$dest/styles" "$dest/imageformats"

imports() {
    "$OBJDUMP" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'
}
find_dll() { # a DLL's file among SEARCH, names compared without case as Windows does
    local d hit
    for d in "${SEARCH[@]}"; do
        [ -d "$d" ] || continue
        hit="$(find "$d" -maxdepth 1 -iname "$1" -print -quit)"
        if [ -n "$hit" ]; then
            echo "$hit"
            return 0
        fi
    done
    return 1
}
is_system_dll() {
    case "${1,,}" in api-ms-win-* | ext-ms-win-*) return 0 ;; esac
    [ -n "$(find "$SYSTEM_DIR" -maxdepth 1 -iname "$1" -print -quit)" ]
}

declare -A seen=()
queue=()
add() { # add FILE DEST_SUBDIR: copies a binary in, queues what it imports
    cp "$1" "$dest/$2/"
    queue+=("$1")
}
for p in "${PROGRAMS[@]}"; do add "$build/bin/$p" .; done
add "$sdk/qt/plugins/platforms/qwindows.dll" platforms
for style in "$sdk"/qt/plugins/styles/*.dll; do [ -f "$style" ] && add "$style" styles; done
for format in qjpeg qwebp; do
    add "$sdk/qt/plugins/imageformats/$format.dll" imageformats
done

while [ ${#queue[@]} -gt 0 ]; do
    file="${queue[0]}"
    queue=("${queue[@]:1}")
    while IFS= read -r dll; do
        key="${dll,,}"
        [ -z "${seen[$key]:-}" ] || continue
        seen[$key]=1
        if found="$(find_dll "$dll")"; then
            add "$found" .
        elif ! is_system_dll "$dll"; then
            echo "package-windows: $(basename "$file") needs $dll, found neither in the SDK" \
                "nor in the mingw runtime nor among the system's DLLs" >&2
            exit 1
        fi
    done < <(imports "$file")
done
rmdir "$dest/styles" 2>/dev/null || true
find "$dest" -iname '*.exe' -o -iname '*.dll' | xargs "$STRIP" --strip-unneeded

# Plugins beside the programs, and Qt asked for the same per-monitor DPI awareness that the
# programs set before it starts, so that it does not try to change it.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\n\r\n[Platforms]\r\nWindowsArguments = dpiawareness=2\r\n' \
    >"$dest/qt.conf"
cp "$here/resources/known_palette.json" "$dest/"
# Qt's Chinese texts, which morvane.exe loads from beside itself; the build copies them there.
qm=qtbase_zh_CN.qm
qm_from=""
for f in "$build/bin/$qm" /usr/share/qt6/translations/$qm; do
    if [ -f "$f" ]; then qm_from="$f"; break; fi
done
if [ -n "$qm_from" ]; then
    cp "$qm_from" "$dest/"
else
    echo "package-windows: $qm not found (Debian: qt6-translations-l10n); the zip goes without it" \
        "and Qt's dialogs will show English texts" >&2
fi
# The texts Qt's translation lacks (the file dialog's "Folder"), made by the build's lrelease.
own_qm="$build/bin/morvane_qt_zh_CN.qm"
if [ -f "$own_qm" ]; then
    cp "$own_qm" "$dest/"
else
    echo "package-windows: $own_qm not found (the build needs lrelease, Debian: qt6-l10n-tools);" \
        "the zip goes without it and a few of Qt's dialog texts will show English" >&2
fi
# Notepad of older Windows takes a text without a byte-order mark for the local code page.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$here/resources/windows/使用说明.txt"; } >"$dest/使用说明.txt"

mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && zip -q -r -9 -X "$out" Morvane)
echo "package-windows: $out, $(du -k "$out" | cut -f1) KB, $(find "$dest" -iname '*.dll' | wc -l) DLLs"
