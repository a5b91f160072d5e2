#!/usr/bin/env bash
# Whole-process timings of morvane-cli against its aims, in one run, as ratios to the aim:
# below 1.00 meets it. Medians of hyperfine runs.
#
#   bench/startup.sh [BIN_DIR [RUNS]]     BIN_DIR defaults to build/bin, RUNS to 15
#
# The 12-megapixel conversion is compared with the same pipeline in Pillow + numpy
# (bench/pillow_convert.py); python3-pil and python3-numpy are installed for the bench alone
# when missing. The inputs come from make_fixtures in BIN_DIR, or in build/bin when timing
# another build's programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(realpath "${1:-build/bin}")"
runs="${2:-15}"
fixtures_tool="$bin/make_fixtures"
[ -x "$fixtures_tool" ] || fixtures_tool="build/bin/make_fixtures"

# Debian's packages belong to the system's Python, whatever else is first on the PATH.
py=/usr/bin/python3
[ -x "$py" ] || py="$(command -v python3)"
if ! "$py" -c 'import PIL, numpy' 2>/dev/null; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
        python3-pil python3-numpy >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$fixtures_tool" "$work"
cli="$bin/morvane-cli"
palette="$bin/known_palette.json"

median_ms() {  # NAME COMMAND...: the median wall time of the whole process, in ms
    local name="$1"
    shift
    hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/$name.json" "$*" >/dev/null 2>&1
    python3 -c 'import json,sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' \
        "$work/$name.json"
}

help_ms=$(median_ms help "$cli" --help)
small_ms=$(median_ms small "$cli" convert "$work/small.png" --palette "$palette")
photo_ms=$(median_ms photo "$cli" convert "$work/photo.jpg" --palette "$palette")
pillow_ms=$(median_ms pillow "$py" bench/pillow_convert.py "$work/photo.jpg" "$palette")
detect_ms=$(median_ms detect "$cli" detect "$work/screen.png" --palette "$palette")

python3 - "$help_ms" "$small_ms" "$photo_ms" "$pillow_ms" "$detect_ms" <<'PY'
import sys
help_ms, small_ms, photo_ms, pillow_ms, detect_ms = map(float, sys.argv[1:])
speedup = pillow_ms / photo_ms
rows = [
    ("morvane-cli --help", f"{help_ms:.1f} ms", "<= 40 ms", help_ms / 40),
    ("convert 24x24 PNG", f"{small_ms:.1f} ms", "<= 60 ms", small_ms / 60),
    ("convert 12 MP JPEG", f"{photo_ms:.1f} ms ({speedup:.2f}x Pillow's {pillow_ms:.0f} ms)",
     ">= 1.5x Pillow", 1.5 / speedup),
    ("detect 1080p PNG", f"{detect_ms:.1f} ms", "<= 80 ms", detect_ms / 80),
]
print(f"{'':22} {'median':40} {'aim':16} ratio")
for name, value, aim, ratio in rows:
    print(f"{name:22} {value:40} {aim:16} {ratio:.2f}")
PY
