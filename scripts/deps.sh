#!/usr/bin/env bash
# Installs the Debian packages Morvane needs, only when some are missing.
#   scripts/deps.sh run    what building and running needs
#   scripts/deps.sh test   that plus the test tools
set -euo pipefail

RUN_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n qt6-l10n-tools
    libopencv-core-dev libopencv-imgproc-dev
    nlohmann-json3-dev
    libx11-dev libxtst-dev libxext-dev libxi-dev libxrandr-dev
    fonts-wqy-microhei
    xvfb xauth imagemagick
)
TEST_PACKAGES=(
    clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    x11-xserver-utils
    # A real window manager for the window-placement test of the display tier.
    openbox
    g++-mingw-w64-x86-64-posix wine64 wine fonts-wine zip unzip
    # The sanitizer and fuzz tiers: clang with its sanitizer and libFuzzer runtimes, and
    # llvm-symbolizer for the reports' stacks.
    clang libclang-rt-14-dev llvm
)

case "${1:-run}" in
    run) wanted=("${RUN_PACKAGES[@]}") ;;
    test) wanted=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
    *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" 2>/dev/null |
    awk '$1 == "installed" { printf "%s ", $2 }' || true)"
missing=()
for p in "${wanted[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
