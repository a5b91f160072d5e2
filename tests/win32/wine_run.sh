#!/usr/bin/env bash
# wine_run.sh PREFIX [PROGRAM.exe [ARGS...]]
# Makes the Wine prefix PREFIX once (the first start of Wine takes a while, so each build folder
# keeps its own), then runs the program in it on $DISPLAY. Without a program it only makes the
# prefix. Exits 77, for ctest to count a skip, when there is no display.
#
# MORVANE_WINE_LOGPIXELS, when set as the prefix is made, is the display scaling of the prefix
# in dots per inch (96 is 100 %, 144 is 150 %).
set -euo pipefail
prefix="$1"
shift
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# Leaves out the .NET and HTML engines, whose first start would ask to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ -z "${DISPLAY:-}" ]; then
    echo "needs an X display: set DISPLAY (test.sh starts Xvfb)"
    exit 77
fi

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.ready" ]; then
    echo "-- making the Wine prefix $prefix (once per build folder)"
    rm -rf "$prefix"
    wineboot -i >/dev/null 2>&1 || true
    if [ -n "${MORVANE_WINE_LOGPIXELS:-}" ]; then
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
            /d "$MORVANE_WINE_LOGPIXELS" /f >/dev/null 2>&1
    fi
    # The registry reaches the disk when the server leaves.
    wineserver -w
    if [ ! -f "$prefix/system.reg" ]; then
        echo "wineboot did not make the prefix $prefix" >&2
        exit 1
    fi
    touch "$prefix/.ready"
fi
# Without Wine's own Tahoma in the prefix, Latin text of Windows programs comes out garbled
# (Chinese finds the host's WenQuanYi through fontconfig by itself).
fonts="$prefix/drive_c/windows/Fonts"
for font in tahoma.ttf tahomabd.ttf; do
    if [ ! -f "$fonts/$font" ] && [ -f "/usr/share/wine/fonts/$font" ]; then
        cp "/usr/share/wine/fonts/$font" "$fonts/"
    fi
done
flock -u 9

[ $# -gt 0 ] || exit 0
exec wine "$@"
