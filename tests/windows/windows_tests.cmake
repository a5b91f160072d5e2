# The Windows release under Wine (label windows): the programs of the unpacked zip, with
# morvane-autopilot.exe beside them, in build/windows-test/Morvane, which the windows tier of
# test.sh makes from the cross build. Included from tests/CMakeLists.txt.
if(NOT WIN32)
    morvane_test(test_windows
        SOURCES windows/test_windows.cpp e2e/e2e_support.h e2e/e2e_support.cpp
                e2e/x_session.h e2e/x_session.cpp
        LIBS morvane_core morvane_game_model morvane_game_state X11::X11 X11::Xtst
        LABELS windows RESOURCE_LOCK xdisplay)
    target_include_directories(test_windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    add_dependencies(test_windows morvane-cli)
    target_compile_definitions(test_windows PRIVATE
        MORVANE_WINDOWS_DIR="${CMAKE_BINARY_DIR}/windows-test/Morvane"
        MORVANE_WINE_RUN="${CMAKE_CURRENT_SOURCE_DIR}/win32/wine_run.sh"
        MORVANE_WINE_PREFIX="${CMAKE_BINARY_DIR}/wine-prefix"
        MORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        MORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
        MORVANE_CLI_PATH="$<TARGET_FILE:morvane-cli>")
endif()
