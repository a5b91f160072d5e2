#!/usr/bin/env bash
# Installs what is missing, builds, checks formatting and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/xvfb.sh

scripts/deps.sh test
# Cache entries keyed by paths inside the clone, so that any fresh clone reuses them.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake --preset dev >/dev/null
cmake --build --preset dev

# Formatting drift fails the run; `clang-format -i` on the files listed mends it.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t sources < <(find src tools tests bench -name '*.cpp' -o -name '*.h')
fi
clang-format --dry-run -Werror "${sources[@]}"

# What the tiers below need. Two monitors side by side, each large enough for a full-HD
# capture, so that the desktop tests meet the corners and coordinates of a multi-monitor desktop.
start_test_display() {
    start_xvfb 3840x1200x24 2
}
# The Win32 self-test runs in a Wine prefix of the build folder, made here the first time: a
# first start of Wine takes a while, not to be spent inside a test's time limit.
prepare_wine() {
    if ! command -v wine >/dev/null 2>&1; then
        echo "no wine: the Win32 self-test is not run"
        return 0
    fi
    tests/win32/wine_run.sh "$PWD/build/wine-prefix" ||
        echo "could not make the Wine prefix; the self-test tries again and reports"
}

# The Windows release: cross-built against the Windows SDK (Qt and OpenCV built for Windows
# once per machine, about 45 minutes on two cores), packed into the release zip, unpacked into
# build/windows-test with morvane-autopilot.exe beside it, and run under Wine by the tests
# labelled windows. A fresh machine's whole run with the SDK build would pass the 90 minutes
# CI allows, so the SDK is made here only with MORVANE_WINDOWS=1; without it the tier runs
# when the SDK is already there and says loudly that it does not run otherwise.
WINDOWS_NOTE=""
prepare_windows() {
    rm -rf build/windows-test
    local sdk
    sdk="$(scripts/windows-sdk.sh --print)"
    if ! command -v wine >/dev/null 2>&1; then
        WINDOWS_NOTE="no wine on this machine (scripts/deps.sh test installs it)"
    elif [ ! -f "$sdk/.complete" ] && [ "${MORVANE_WINDOWS:-0}" != 1 ]; then
        WINDOWS_NOTE="the Windows SDK is not built ($sdk). Make it once with
##   scripts/windows-sdk.sh          (about 45 minutes on two cores), or run
##   MORVANE_WINDOWS=1 ./test.sh     to have this script make it"
    fi
    if [ -n "$WINDOWS_NOTE" ]; then
        windows_banner
        return 0
    fi
    scripts/windows-sdk.sh >/dev/null
    cmake --preset windows-cross >/dev/null
    cmake --build --preset windows-cross --parallel "$(nproc)"
    scripts/package-windows.sh
    mkdir -p build/windows-test
    unzip -q dist/morvane-windows-x64.zip -d build/windows-test
    cp build-windows-cross/bin/morvane-autopilot.exe build/windows-test/Morvane/
    tests/win32/wine_run.sh "$PWD/build/wine-prefix"
    MORVANE_WINE_LOGPIXELS=144 tests/win32/wine_run.sh "$PWD/build/wine-prefix-dpi144"
}
windows_banner() {
    echo "##########################################################################"
    echo "## The 'windows' tier does NOT run: $WINDOWS_NOTE"
    echo "## Its tests (label windows) skip."
    echo "##########################################################################"
}

# Test tiers: a ctest label and the function that provides what its tests need. Adding a
# tier is one line here.
TIERS=(
    "display start_test_display"
    "wine prepare_wine"
    "windows prepare_windows"
)
for tier in "${TIERS[@]}"; do
    read -r label setup <<<"$tier"
    echo "-- setting up the '$label' tier"
    "$setup"
done

status=0
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" || status=$?
if [ -n "$WINDOWS_NOTE" ]; then
    windows_banner
fi
exit "$status"
