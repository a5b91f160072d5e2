# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads flavour).
# MORVANE_WINDOWS_SDK (a cache variable or the environment variable of that name) names the
# folder that scripts/windows-sdk.sh installed Qt and OpenCV into; libraries and CMake packages
# are looked up there and in the mingw sysroot only, never in the build machine's own folders.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVANE_MINGW_TRIPLE}-windres)

if(NOT MORVANE_WINDOWS_SDK AND DEFINED ENV{MORVANE_WINDOWS_SDK})
    set(MORVANE_WINDOWS_SDK "$ENV{MORVANE_WINDOWS_SDK}")
endif()
# Try-compile projects run this file again; hand the SDK folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVANE_WINDOWS_SDK)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVANE_MINGW_TRIPLE})
if(MORVANE_WINDOWS_SDK)
    list(APPEND CMAKE_FIND_ROOT_PATH ${MORVANE_WINDOWS_SDK}/qt ${MORVANE_WINDOWS_SDK}/opencv
         ${MORVANE_WINDOWS_SDK}/webp)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools (moc, uic, rcc) come from the build machine's own Qt of the same version.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
