#!/usr/bin/env bash
# Installs what is missing, builds, checks formatting and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/xvfb.sh

scripts/deps.sh test
cmake --preset dev >/dev/null
cmake --build --preset dev

# Formatting drift fails the run; `clang-format -i` on the files listed mends it.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t sources < <(find src tools tests bench -name '*.cpp' -o -name '*.h')
fi
clang-format --dry-run -Werror "${sources[@]}"

# Test tiers: a ctest label and the function that provides what its tests need. Adding a
# tier is one line here.
TIERS=(
    "display start_xvfb"
)
for tier in "${TIERS[@]}"; do
    read -r label setup <<<"$tier"
    echo "-- setting up the '$label' tier"
    "$setup"
done

ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
