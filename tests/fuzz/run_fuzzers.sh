#!/usr/bin/env bash
# Runs the libFuzzer targets of a sanitize build (cmake --preset sanitize).
#
#   tests/fuzz/run_fuzzers.sh BIN_DIR [SECONDS [TARGET...]]
#       each target first replays its seeds and regressions, then fuzzes for its share of
#       SECONDS (default 280 for all of them together) from the corpus it has grown so far.
#       Fails on a crash, a sanitizer report, a leak, a timeout or running out of memory; the
#       input that did it is kept in BIN_DIR/../fuzz/findings and named in the output.
#   tests/fuzz/run_fuzzers.sh --replay BIN_DIR TARGET
#       only replays the seeds and regressions of TARGET (the ctest test of that name).
#
# To fuzz longer, give more seconds, e.g. an hour over all targets or ten minutes of one:
#   tests/fuzz/run_fuzzers.sh build-sanitize/bin 3600
#   tests/fuzz/run_fuzzers.sh build-sanitize/bin 600 fuzz_scene
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sanitizers="$here/../sanitizers"

# Leaks are looked for; the suppressions file names the few that lie in the system's
# libraries, each with its reason.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$sanitizers/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

TARGETS=(fuzz_settings fuzz_palette fuzz_picture fuzz_capture fuzz_scene fuzz_extract_palette
    fuzz_game_options fuzz_game_state fuzz_press_pace fuzz_conversion fuzz_press_look
    fuzz_stroke_plan)

# The most one input may take while fuzzing. Planning the strokes of a whole canvas of one
# colour takes a quarter of a second in the program and about ten under AddressSanitizer.
input_timeout() { # input_timeout TARGET
    case "$1" in
        fuzz_stroke_plan) echo 30 ;;
        *) echo 10 ;;
    esac
}

# The seeds and regression inputs of one target, each run once.
replay() { # replay BIN_DIR TARGET
    local files=()
    mapfile -t files < <(find "$here/corpus/$2" "$here/regressions/$2" -type f 2>/dev/null | sort)
    if [ ${#files[@]} -eq 0 ]; then
        echo "$2: no seeds in $here/corpus/$2" >&2
        return 1
    fi
    "$1/$2" -timeout=30 -rss_limit_mb=3072 "${files[@]}" >"$1/$2.replay.log" 2>&1 ||
        { tail -n 60 "$1/$2.replay.log" >&2; echo "$2: an input of the corpus fails" >&2; return 1; }
    echo "$2: ${#files[@]} inputs replayed"
}

if [ "${1:-}" = "--replay" ]; then
    replay "$2" "$3"
    exit
fi

bin="${1:?usage: $0 BIN_DIR [SECONDS [TARGET...]]}"
bin="$(cd "$bin" && pwd)"
total="${2:-280}"
shift $(($# >= 2 ? 2 : 1))
[ $# -gt 0 ] && TARGETS=("$@")
each=$((total / ${#TARGETS[@]}))
[ "$each" -ge 1 ] || each=1
work="$bin/../fuzz"
status=0
for t in "${TARGETS[@]}"; do
    replay "$bin" "$t" || { status=1; continue; }
    # The corpus grows in the build folder from run to run; the seeds stay as committed.
    mkdir -p "$work/corpus/$t" "$work/findings"
    started=$(date +%s)
    if "$bin/$t" -max_total_time="$each" -timeout="$(input_timeout "$t")" -rss_limit_mb=3072 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$work/findings/$t-" \
        "$work/corpus/$t" "$here/corpus/$t" >"$work/$t.log" 2>&1; then
        echo "$t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" |
            grep -o '[0-9]*$') runs in $(($(date +%s) - started)) s, no finding"
    else
        status=1
        tail -n 80 "$work/$t.log"
        echo "$t: FINDING, input kept in $(grep -o "$work/findings/[^ ]*" "$work/$t.log" | tail -n 1)"
        echo "   replay it with $bin/$t FILE; once fixed, keep it in tests/fuzz/regressions/$t/"
    fi
done
exit "$status"
