# Included before project(): a cross build with the mingw-w64 toolchain file finds the Windows
# SDK (Qt and OpenCV built for Windows) that scripts/windows-sdk.sh makes once per machine.
# MORVANE_WINDOWS_SDK, as a cache or environment variable, names another folder.
if(NOT CMAKE_TOOLCHAIN_FILE MATCHES "mingw-w64-x86_64\\.cmake$")
    return()
endif()
if(NOT MORVANE_WINDOWS_SDK AND DEFINED ENV{MORVANE_WINDOWS_SDK})
    set(MORVANE_WINDOWS_SDK "$ENV{MORVANE_WINDOWS_SDK}" CACHE PATH "The Windows SDK folder")
endif()
if(NOT MORVANE_WINDOWS_SDK)
    execute_process(
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-sdk.sh --print
        OUTPUT_VARIABLE sdk OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "scripts/windows-sdk.sh --print failed")
    endif()
    set(MORVANE_WINDOWS_SDK "${sdk}" CACHE PATH "The Windows SDK folder")
endif()
if(NOT EXISTS "${MORVANE_WINDOWS_SDK}/.complete")
    message(FATAL_ERROR
        "The Windows SDK is not in ${MORVANE_WINDOWS_SDK}. Make it once with "
        "scripts/windows-sdk.sh (about 45 minutes on two cores), then configure again.")
endif()
