#!/usr/bin/env bash
# Paints N random seeds of the practice game's personalities (morvane-demo-game --personality)
# on the real window, each on a private two-monitor Xvfb display, and prints one line per seed:
# its outcome, its time against the plain game's (the same picture on the game without styles,
# painted just before on the same display), cells right, presses into the cover and stray
# presses, and its styles as the game's options (to replay it). Then the share that passed and
# the median and worst ratio.
#   bench/zoo.sh [N [JOBS [BUILD_DIR]]]
#     N       seeds (default 10), drawn at random unless ZOO_SEEDS="s1 s2 ..." gives them
#     JOBS    seeds painted side by side, each on its own display (default 1; more is faster
#             but the runs then share the processors)
# A seed passes as in the zoo tier (ctest -L zoo): 576/576, at most one press into the cover,
# no stray press, within 1.4 x the plain game's time plus the time the cover shows.
set -euo pipefail
cd "$(dirname "$0")/.."

n="${1:-10}"
jobs="${2:-1}"
build="${3:-build}"
[ -f "$build/CMakeCache.txt" ] || cmake --preset dev -B "$build" >/dev/null
cmake --build "$build" --target test_e2e_zoo morvane-demo-game morvane-autopilot >/dev/null

if [ -n "${ZOO_SEEDS:-}" ]; then
    read -r -a seeds <<<"$ZOO_SEEDS"
else
    seeds=()
    for _ in $(seq "$n"); do
        seeds+=("$(($(od -An -N4 -tu4 /dev/urandom) % 2147483647))")
    done
fi
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

run_seed() {
    local seed="$1"
    MORVANE_ZOO_SEEDS="$seed" tests/e2e/own_display.sh "$build/bin/test_e2e_zoo" \
        --gtest_filter="Seeds/E2eZoo.*/seed_$seed" >"$logs/$seed.log" 2>&1 || true
}

running=0
for seed in "${seeds[@]}"; do
    run_seed "$seed" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

passed=0
ratios=()
for seed in "${seeds[@]}"; do
    log="$logs/$seed.log"
    styles="$(sed -n 's/^游戏性格 [0-9]*：//p' "$log" | head -n 1)"
    line="$(grep -m1 '^zoo seed ' "$log" || true)"
    if grep -q '^\[  PASSED  \] 1 test' "$log"; then
        outcome=ok
        passed=$((passed + 1))
    else
        outcome=FAILED
    fi
    if [ -n "$line" ]; then
        # "zoo seed S: T s against the plain game's P s (R x), cells C/576, presses into the
        # cover K, stray presses J"
        read -r t p r c k j < <(sed -E 's/^zoo seed [0-9]+: ([0-9.-]+) s against the plain game.s ([0-9.-]+) s \(([0-9.inf-]+) x\), cells ([0-9]+)\/576, presses into the cover ([0-9]+), stray presses ([0-9]+)$/\1 \2 \3 \4 \5 \6/' <<<"$line")
        ratios+=("$r")
        printf '%-10s %-6s %6s s / plain %5s s = %5s x  cells %3s/576  cover presses %s  stray %s  %s\n' \
            "$seed" "$outcome" "$t" "$p" "$r" "$c" "$k" "$j" "$styles"
        if [ "$outcome" = FAILED ]; then
            # What the run said: its first warning and its result.
            grep -m1 -E '^(⚠|✗)' "$log" | sed 's/^/           /' || true
            grep -m1 '^结果' "$log" | sed 's/^/           /' || true
            # And the checks that failed.
            grep -A2 ': Failure$' "$log" | grep -v -E 'Failure$|^--$|Expected equality' |
                head -n 4 | sed 's/^ */           check: /' || true
        fi
    else
        printf '%-10s %-6s (no run: %s)  %s\n' "$seed" "$outcome" \
            "$(grep -m1 -E 'Failure|error' "$log" || echo 'see the test output')" "$styles"
    fi
done
echo "passed: $passed/${#seeds[@]}"
if [ "${#ratios[@]}" -gt 0 ]; then
    printf '%s\n' "${ratios[@]}" | sort -g | awk '{ r[NR] = $1 } END {
        m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
        printf "ratio to the plain game: median %.2f x, best %.2f x, worst %.2f x (%d seeds)\n", m, r[1], r[NR], NR }'
fi
