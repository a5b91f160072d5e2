#!/usr/bin/env bash
# Installs what is missing, builds, checks formatting and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/xvfb.sh

# Each stage's time, printed at the end.
TIMES=()
stage_started=$(date +%s)
stage_done() {
    TIMES+=("$(printf '%-34s %5d s' "$1" $(($(date +%s) - stage_started)))")
    stage_started=$(date +%s)
}

scripts/deps.sh test
# Cache entries keyed by paths inside the clone, so that any fresh clone reuses them.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake --preset dev >/dev/null
cmake --build --preset dev
stage_done "build (dev)"

# Formatting drift fails the run; `clang-format -i` on the files listed mends it.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t sources < <(find src tools tests bench -name '*.cpp' -o -name '*.h')
fi
clang-format --dry-run -Werror "${sources[@]}"
stage_done "format check"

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
##   MORVANE_WINDOWS=1 ./test.sh     to have this script make it; with
##   MORVANE_WINDOWS_SDK_ARCHIVE=FILE it is unpacked from an archive that
##   scripts/windows-sdk.sh --pack made"
    fi
    if [ -n "$WINDOWS_NOTE" ]; then
        windows_banner
        return 0
    fi
    # With MORVANE_WINDOWS_SDK_ARCHIVE naming an archive of the current SDK, it is unpacked
    # from there instead of built.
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
    stage_done "set-up of the '$label' tier"
done

# The sanitizer tiers' settings (the builds below may run what they build).
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The sanitizer builds go on behind the dev tests, which spend most of their time waiting on
# the display: at the idle scheduling class they take only the processor time nothing else
# wants, so the tests' timing is what it would be without them. Each tier below waits for its
# build and then builds again, which is only a check once the build behind is done.
BG_LOGS="$(mktemp -d)"
# BACKGROUND COMMAND...: runs COMMAND (a function too) in this subshell at the idle class.
background() {
    chrt -i -p 0 "$BASHPID" 2>/dev/null || renice -n 19 -p "$BASHPID" >/dev/null 2>&1 || true
    "$@"
}
sanitize_build() {
    cmake --preset sanitize >/dev/null &&
        cmake --build --preset sanitize --target morvane_test_programs
}
TSAN_TESTS=(test_painter test_run_control test_main_window test_hotkey_x11 test_input_x11)
tsan_build() {
    cmake --preset tsan >/dev/null &&
        cmake --build --preset tsan --target "${TSAN_TESTS[@]}" tsan_race_check \
            tsan_opencv_check
}
background sanitize_build >"$BG_LOGS/sanitize.log" 2>&1 &
SANITIZE_BUILD_PID=$!
(
    wait_for() { while kill -0 "$1" 2>/dev/null; do sleep 1; done; }
    wait_for "$SANITIZE_BUILD_PID"
    background tsan_build
) >"$BG_LOGS/tsan.log" 2>&1 &
TSAN_BUILD_PID=$!
# WAITED_BUILD PID NAME: waits for the build behind and shows what it printed.
waited_build() {
    wait "$1" || true
    echo "-- the '$2' build made behind the dev tests:"
    tail -n 5 "$BG_LOGS/$2.log"
}

status=0
# The zoo (label zoo) paints twelve game personalities whole, each on a display of its own;
# MORVANE_ZOO=0 ./test.sh leaves it out.
zoo=(-LE zoo)
[ "${MORVANE_ZOO:-1}" = 1 ] && zoo=()
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" "${zoo[@]}" || status=$?
stage_done "tests (dev, all tiers)"

# Sanitizer tiers, in builds of their own made with clang (tests/sanitizers holds the
# suppressions, each with its reason). A report ends the program with a failure.

# sanitize: AddressSanitizer + UndefinedBehaviorSanitizer + leaks over the library, the tools
# and every test that needs neither the display nor the Windows build, and the fuzz targets'
# seeds and regressions (label fuzz). Only what those tests run is built (morvane_test_programs:
# the test programs, the fuzz targets and the tools the tests start). The worker tests that paint
# whole pictures in strokes take up to a minute or two each instrumented where they share two
# cores: hence the long limit per test.
sanitize_tier() {
    waited_build "$SANITIZE_BUILD_PID" sanitize
    sanitize_build &&
        ctest --test-dir build-sanitize --output-on-failure --timeout 1200 -j "$(nproc)"
}
# tsan: ThreadSanitizer over the tests with threads: the paint worker, run control, the main
# window's stop from another thread, the key hook and input threads on the display; and the
# checks that a race in our code is still reported under the suppressions and that OpenCV's
# thread pool, as uninstrumented as Qt, never starts (tests/sanitizers/opencv_one_thread.cpp).
# (TSAN_TESTS, above, are the programs of its build.)
# The tests on the display share it, so they run one after the other, and first: the key hook
# of the main window in the others would take their key presses as its stop key. The others
# then run side by side, the worker suites split into a part per core (GoogleTest's shards), as
# they take the longest.
TSAN_DISPLAY_TESTS=(test_hotkey_x11 test_input_x11)
TSAN_SHARDED_TESTS=(test_painter test_run_control)
tsan_tier() {
    waited_build "$TSAN_BUILD_PID" tsan
    tsan_build || return 1
    local failed=0 t logs
    export TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp:second_deadlock_stack=1"
    export QT_QPA_PLATFORM="offscreen:configfile=$PWD/tests/data/offscreen_screen.json"
    ctest --test-dir build-tsan -L tsan-check --output-on-failure || failed=1
    logs="$(mktemp -d)"
    # tsan_run NAME LOG [SHARD COUNT]: one test program, or one shard of it, its output in LOG.
    tsan_run() {
        if [ $# -gt 2 ]; then
            GTEST_SHARD_INDEX="$3" GTEST_TOTAL_SHARDS="$4" "build-tsan/bin/$1" --gtest_brief=1
        else
            "build-tsan/bin/$1" --gtest_brief=1
        fi >"$2" 2>&1 || echo "$1${3:+ (part $(($3 + 1)) of $4)}" >>"$logs/FAILED"
    }
    local shards i pids=()
    shards="$(nproc)"
    [ "$shards" -ge 2 ] || shards=2
    for t in "${TSAN_DISPLAY_TESTS[@]}"; do
        tsan_run "$t" "$logs/$t.log"
    done
    for t in "${TSAN_TESTS[@]}"; do
        if [[ " ${TSAN_DISPLAY_TESTS[*]} " == *" $t "* ]]; then
            continue
        elif [[ " ${TSAN_SHARDED_TESTS[*]} " == *" $t "* ]]; then
            for ((i = 0; i < shards; ++i)); do
                tsan_run "$t" "$logs/$t.$i.log" "$i" "$shards" &
                pids+=($!)
            done
        else
            tsan_run "$t" "$logs/$t.log" &
            pids+=($!)
        fi
    done
    # Only these: the display's Xvfb runs in the background of this shell too.
    wait "${pids[@]}"
    for t in "$logs"/*.log; do
        echo "-- tsan: $(basename "$t" .log)"
        cat "$t"
    done
    if [ -f "$logs/FAILED" ]; then
        sed 's/^/-- tsan: FAILED /' "$logs/FAILED"
        failed=1
    fi
    rm -rf "$logs"
    unset TSAN_OPTIONS QT_QPA_PLATFORM
    return "$failed"
}
# fuzz: every libFuzzer target for its share of MORVANE_FUZZ_SECONDS (280 s in all); a crash,
# sanitizer report, leak or timeout fails. tests/fuzz/run_fuzzers.sh runs them longer.
fuzz_tier() {
    tests/fuzz/run_fuzzers.sh build-sanitize/bin "${MORVANE_FUZZ_SECONDS:-280}"
}
SANITIZER_TIERS=(sanitize tsan fuzz)
for tier in "${SANITIZER_TIERS[@]}"; do
    echo "-- the '$tier' tier"
    if ! "${tier}_tier"; then
        echo "-- the '$tier' tier FAILED"
        status=1
    fi
    stage_done "the '$tier' tier"
done

rm -rf "$BG_LOGS"
echo "-- times"
printf '   %s\n' "${TIMES[@]}"
if [ -n "$WINDOWS_NOTE" ]; then
    windows_banner
fi
exit "$status"
