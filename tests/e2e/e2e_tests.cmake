# End-to-end tests: the stand-in game and the autopilot as real processes on the test display.
# Included from tests/CMakeLists.txt, so that paths below are relative to tests/.
if(NOT WIN32)
    morvane_test(test_e2e X11_GUI
        SOURCES e2e/test_e2e.cpp e2e/e2e_support.h e2e/e2e_support.cpp
                e2e/x_session.h e2e/x_session.cpp
        LIBS morvane_ui morvane_game_model morvane_game_state X11::X11 X11::Xtst)
    target_include_directories(test_e2e PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    add_dependencies(test_e2e morvane-demo-game morvane-autopilot)
    target_compile_definitions(test_e2e PRIVATE
        MORVANE_DEMO_GAME_PATH="$<TARGET_FILE:morvane-demo-game>"
        MORVANE_AUTOPILOT_PATH="$<TARGET_FILE:morvane-autopilot>")
endif()
# Games that draw in ways the run was not tuned to.
if(NOT WIN32)
    morvane_test(test_e2e_eyes X11_GUI
        SOURCES e2e/test_e2e_eyes.cpp e2e/e2e_support.h e2e/e2e_support.cpp
                e2e/x_session.h e2e/x_session.cpp
        LIBS morvane_ui morvane_game_model morvane_game_state X11::X11 X11::Xtst)
    target_include_directories(test_e2e_eyes PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    add_dependencies(test_e2e_eyes morvane-demo-game morvane-autopilot)
    target_compile_definitions(test_e2e_eyes PRIVATE
        MORVANE_DEMO_GAME_PATH="$<TARGET_FILE:morvane-demo-game>"
        MORVANE_AUTOPILOT_PATH="$<TARGET_FILE:morvane-autopilot>")
endif()
