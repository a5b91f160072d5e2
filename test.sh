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

# Test tiers: a ctest label and the function that provides what its tests need. Adding a
# tier is one line here.
TIERS=(
    "display start_test_display"
    "wine prepare_wine"
)
for tier in "${TIERS[@]}"; do
    read -r label setup <<<"$tier"
    echo "-- setting up the '$label' tier"
    "$setup"
done

ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
