#!/usr/bin/env bash
# Builds the Windows SDK that the mingw-w64 cross build of Morvane links against: Qt (Core,
# Gui, Widgets, the windows platform plugin, PNG/JPEG/BMP and WebP reading) and OpenCV (core,
# imgproc), release and shared, from Debian's own source packages of the versions the Linux
# build uses.
#
#   scripts/windows-sdk.sh             makes the SDK when it is missing, then prints its folder
#   scripts/windows-sdk.sh --print     only prints the folder it would use
#   scripts/windows-sdk.sh --pack FILE makes the SDK when it is missing, then writes it as one
#                                      tar.xz: FILE is KEY.tar.xz or a folder to write it into
#
# The SDK goes to $MORVANE_WINDOWS_SDK_ROOT (default ~/.cache/morvane) in a folder named after
# SDK_KEY below, so a second run is a no-op. With MORVANE_WINDOWS_SDK_ARCHIVE=FILE, a missing
# SDK is unpacked from FILE (made by --pack) instead of built, when FILE is named after the
# current key; an interrupted install leaves no folder behind. The last line printed is the SDK
# folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"

QT_SRC_VERSION=6.4.2+dfsg-10
QTIF_SRC_VERSION=6.4.2-1
OPENCV_SRC_VERSION=4.6.0+dfsg-12
# The content version of the SDK: bump the last number by hand whenever what the SDK holds
# changes (the sources above, configure options, patches, the toolchain file), so that every
# machine and archive made before is known to be out of date. Other edits keep it.
SDK_KEY=windows-sdk-qt6.4.2-opencv4.6.0-r1
PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev qt6-base-dev qt6-base-dev-tools
    cmake ninja-build dpkg-dev xz-utils)

key="$SDK_KEY"
root="${MORVANE_WINDOWS_SDK_ROOT:-$HOME/.cache/morvane}"
sdk="$root/$key"
case "${1:-}" in
    "") ;;
    --print)
        echo "$sdk"
        exit 0
        ;;
    --pack)
        [ $# -eq 2 ] || { echo "usage: $0 --pack FILE" >&2; exit 2; }
        out="$2"
        [ -d "$out" ] && out="$out/$key.tar.xz"
        if [ "$(basename "$out")" != "$key.tar.xz" ]; then
            echo "the archive must be named $key.tar.xz, to say which SDK it holds" >&2
            exit 2
        fi
        "$0" >/dev/null
        # Written beside its place and renamed, so that a half-written archive is never seen.
        tmp="$(mktemp "$out.XXXXXX")"
        trap 'rm -f "$tmp"' EXIT
        tar -C "$root" -cf - "$key" | xz -T0 -6 >"$tmp"
        chmod 644 "$tmp"
        mv "$tmp" "$out"
        trap - EXIT
        echo "$out"
        exit 0
        ;;
    *)
        echo "usage: $0 [--print | --pack FILE]" >&2
        exit 2
        ;;
esac
if [ -f "$sdk/.complete" ]; then
    echo "$sdk"
    exit 0
fi

started=$(date +%s)
stage() { echo "== windows-sdk [$(($(date +%s) - started)) s] $*" >&2; }
jobs="$(nproc)"
work="$root/windows-sdk-work-$key"
mkdir -p "$root"
exec 9>"$root/$key.lock"
if ! flock -n 9; then
    stage "another build of this SDK is running; waiting for it"
    flock 9
    if [ -f "$sdk/.complete" ]; then
        echo "$sdk"
        exit 0
    fi
fi

# From an archive made by --pack: unpacked into a scratch folder beside the SDK's and renamed
# into place only once whole, so an interrupted install leaves nothing half-made.
archive="${MORVANE_WINDOWS_SDK_ARCHIVE:-}"
if [ -n "$archive" ]; then
    if [ "$(basename "$archive")" != "$key.tar.xz" ]; then
        stage "$archive is not an archive of $key; building the SDK instead"
    elif [ ! -f "$archive" ]; then
        stage "$archive does not exist; building the SDK instead"
    else
        stage "unpacking $archive"
        # Left by an install that was cut off (this one holds the lock now).
        rm -rf "$root/.$key-unpack."*
        unpack="$(mktemp -d "$root/.$key-unpack.XXXXXX")"
        trap 'rm -rf "$unpack"' EXIT
        if tar -xJf "$archive" -C "$unpack" && [ -f "$unpack/$key/.complete" ]; then
            rm -rf "$sdk"
            mv "$unpack/$key" "$sdk"
            rm -rf "$unpack"
            trap - EXIT
            stage "done"
            echo "$sdk"
            exit 0
        fi
        rm -rf "$unpack"
        trap - EXIT
        stage "$archive does not hold a whole $key; building the SDK instead"
    fi
fi
mkdir -p "$work" "$sdk"

stage "packages"
installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null |
    awk '$1 == "installed" { printf "%s ", $2 }' || true)"
missing=()
for p in "${PACKAGES[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# apt-get source needs a deb-src entry for the archive the machine already uses.
src_list=/etc/apt/sources.list.d/morvane-deb-src.sources
need_update=0
if [ ! -f "$src_list" ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $SUDO tee "$src_list" >/dev/null
    need_update=1
fi
if [ ! -f "$src_list" ] && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    grep -s '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        $SUDO tee /etc/apt/sources.list.d/morvane-deb-src.list >/dev/null
    need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
    $SUDO apt-get update -q >/dev/null
fi
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

fetch() { # fetch SOURCE VERSION DIRNAME
    if [ ! -d "$work/src/$3" ]; then
        stage "fetching the source of $1 $2"
        rm -rf "$work/src/tmp-$1"
        mkdir -p "$work/src/tmp-$1"
        (cd "$work/src/tmp-$1" && apt-get source -q "$1=$2" >/dev/null)
        local dir
        dir="$(find "$work/src/tmp-$1" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
        mv "$dir" "$work/src/$3"
        rm -rf "$work/src/tmp-$1"
    fi
}
fetch qt6-base "$QT_SRC_VERSION" qtbase
fetch qt6-imageformats "$QTIF_SRC_VERSION" qtimageformats
fetch opencv "$OPENCV_SRC_VERSION" opencv

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DMORVANE_WINDOWS_SDK="$sdk")

if [ ! -f "$sdk/qt/.built" ]; then
    stage "qtbase: configure"
    # With Direct2D off, Qt 6.4 still picks the DirectWrite font database, which is built
    # only with Direct2D: linking qwindows.dll then fails.
    integration="$work/src/qtbase/src/plugins/platforms/windows/qwindowsintegration.cpp"
    sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
        "$integration"
    rm -rf "$work/build/qtbase"
    off=(opengl vulkan direct2d network sql dbus testlib printsupport xml concurrent icu zstd
        tabletevent sql_sqlite gif ico accessibility_atspi_bridge)
    features=()
    for f in "${off[@]}"; do features+=("-DFEATURE_$f=OFF"); done
    for f in zlib pcre2 png jpeg harfbuzz freetype doubleconversion libb2; do
        features+=("-DFEATURE_system_$f=OFF")
    done
    cmake -S "$work/src/qtbase" -B "$work/build/qtbase" "${cross[@]}" \
        -DCMAKE_INSTALL_PREFIX="$sdk/qt" -DBUILD_SHARED_LIBS=ON \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DINPUT_opengl=no -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_png=ON \
        -DFEATURE_jpeg=ON "${features[@]}" >"$work/qtbase-configure.log" 2>&1 ||
        { tail -n 40 "$work/qtbase-configure.log" >&2; exit 1; }
    stage "qtbase: build (the longest stage, about half an hour on two cores)"
    cmake --build "$work/build/qtbase" --parallel "$jobs" >"$work/qtbase-build.log" 2>&1 ||
        { tail -n 40 "$work/qtbase-build.log" >&2; exit 1; }
    cmake --install "$work/build/qtbase" >/dev/null
    touch "$sdk/qt/.built"
fi

if [ ! -f "$sdk/qt/.webp-built" ]; then
    stage "qtimageformats: WebP plugin"
    rm -rf "$work/build/qtimageformats"
    cmake -S "$work/src/qtimageformats" -B "$work/build/qtimageformats" "${cross[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$sdk/qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$sdk/qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DFEATURE_webp=ON -DFEATURE_system_webp=OFF -DFEATURE_tiff=OFF -DFEATURE_mng=OFF \
        -DFEATURE_jasper=OFF -DFEATURE_wbmp=OFF -DFEATURE_tga=OFF -DFEATURE_icns=OFF \
        -DFEATURE_macheif=OFF >"$work/qtimageformats-configure.log" 2>&1 ||
        { tail -n 40 "$work/qtimageformats-configure.log" >&2; exit 1; }
    cmake --build "$work/build/qtimageformats" --parallel "$jobs" \
        >"$work/qtimageformats-build.log" 2>&1 ||
        { tail -n 40 "$work/qtimageformats-build.log" >&2; exit 1; }
    cmake --install "$work/build/qtimageformats" >/dev/null
    touch "$sdk/qt/.webp-built"
fi

if [ ! -f "$sdk/opencv/.built" ]; then
    stage "opencv: core and imgproc"
    rm -rf "$work/build/opencv"
    without=(IPP ITT OPENCL EIGEN LAPACK PROTOBUF FFMPEG GSTREAMER JPEG PNG TIFF WEBP OPENEXR
        JASPER OPENJPEG IMGCODEC_HDR IMGCODEC_SUNRASTER IMGCODEC_PXM IMGCODEC_PFM DSHOW MSMF
        DIRECTX DIRECTML VTK QT GTK WIN32UI ADE QUIRC OPENVX 1394 V4L VA VA_INTEL TBB OPENMP
        CUDA OPENCLAMDFFT OPENCLAMDBLAS HALIDE VULKAN OBSENSOR AVIF SPNG GDAL GDCM CAROTENE)
    flags=()
    for w in "${without[@]}"; do flags+=("-DWITH_$w=OFF"); done
    # Debian's source has no 3rdparty/ folder: zlib comes from the mingw zlib package, and the
    # pthread check that would find the threads of the mingw runtime is answered up front.
    cmake -S "$work/src/opencv" -B "$work/build/opencv" "${cross[@]}" \
        -DCMAKE_INSTALL_PREFIX="$sdk/opencv" -DBUILD_SHARED_LIBS=ON -DBUILD_LIST=core,imgproc \
        -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF \
        -DBUILD_DOCS=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_ZLIB=OFF \
        -DOPENCV_GENERATE_PKGCONFIG=OFF -DHAVE_PTHREAD=1 -DCV_TRACE=OFF \
        "${flags[@]}" >"$work/opencv-configure.log" 2>&1 ||
        { tail -n 40 "$work/opencv-configure.log" >&2; exit 1; }
    cmake --build "$work/build/opencv" --parallel "$jobs" >"$work/opencv-build.log" 2>&1 ||
        { tail -n 40 "$work/opencv-build.log" >&2; exit 1; }
    cmake --install "$work/build/opencv" >/dev/null
    touch "$sdk/opencv/.built"
fi

cp /usr/x86_64-w64-mingw32/lib/zlib1.dll "$sdk/opencv/" 2>/dev/null ||
    find /usr/x86_64-w64-mingw32 -name zlib1.dll -exec cp {} "$sdk/opencv/" \; -quit
touch "$sdk/.complete"
rm -rf "$work/build"
stage "done in $(($(date +%s) - started)) s"
echo "$sdk"
