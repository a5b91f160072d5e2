# End-to-end tests: the stand-in game and the autopilot as real processes on the test display.
# Included from tests/CMakeLists.txt, so that paths below are relative to tests/.
if(NOT WIN32)
    morvane_test(test_e2e X11_GUI
        SOURCES e2e/test_e2e.cpp e2e/e2e_support.h e2e/e2e_support.cpp
                e2e/x_session.h e2e/x_session.cpp e2e/native_launch.cpp
        LIBS morvane_ui morvane_game_model morvane_game_state X11::X11 X11::Xtst)
    target_include_directories(test_e2e PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    add_dependencies(test_e2e morvane-demo-game morvane-autopilot)
    target_compile_definitions(test_e2e PRIVATE
        MORVANE_DEMO_GAME_PATH="$<TARGET_FILE:morvane-demo-game>"
        MORVANE_AUTOPILOT_PATH="$<TARGET_FILE:morvane-autopilot>")
endif()
if(NOT WIN32)
    morvane_test(test_e2e_hand X11_GUI
        SOURCES e2e/test_e2e_hand.cpp e2e/e2e_support.h e2e/e2e_support.cpp
                e2e/x_session.h e2e/x_session.cpp e2e/native_launch.cpp
        LIBS morvane_ui morvane_game_model morvane_game_state X11::X11 X11::Xtst)
    target_include_directories(test_e2e_hand PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    add_dependencies(test_e2e_hand morvane-demo-game morvane-autopilot)
    target_compile_definitions(test_e2e_hand PRIVATE
        MORVANE_DEMO_GAME_PATH="$<TARGET_FILE:morvane-demo-game>"
        MORVANE_AUTOPILOT_PATH="$<TARGET_FILE:morvane-autopilot>")
endif()
# Games that draw in ways the run was not tuned to.
if(NOT WIN32)
    morvane_test(test_e2e_eyes X11_GUI
        SOURCES e2e/test_e2e_eyes.cpp e2e/e2e_support.h e2e/e2e_support.cpp
                e2e/x_session.h e2e/x_session.cpp e2e/native_launch.cpp
        LIBS morvane_ui morvane_game_model morvane_game_state X11::X11 X11::Xtst)
    target_include_directories(test_e2e_eyes PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    add_dependencies(test_e2e_eyes morvane-demo-game morvane-autopilot)
    target_compile_definitions(test_e2e_eyes PRIVATE
        MORVANE_DEMO_GAME_PATH="$<TARGET_FILE:morvane-demo-game>"
        MORVANE_AUTOPILOT_PATH="$<TARGET_FILE:morvane-autopilot>")
endif()

# The zoo: the practice game with the personality of each of these seeds, painted whole. Each
# seed is a ctest test on a private display of its own (they do not share the test display),
# labelled zoo, so that they run side by side: ctest -L zoo.
set(MORVANE_ZOO_SEEDS 1 3 4 8 13 15 27 29 32 36 70 838)
if(NOT WIN32 AND NOT "display" IN_LIST MORVANE_SKIP_TEST_LABELS)
    add_executable(test_e2e_zoo e2e/test_e2e_zoo.cpp e2e/e2e_support.h e2e/e2e_support.cpp
        e2e/x_session.h e2e/x_session.cpp e2e/native_launch.cpp test_main.cpp)
    target_link_libraries(test_e2e_zoo PRIVATE morvane_ui morvane_game_model morvane_game_state
        X11::X11 X11::Xtst Qt6::Core Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
    target_include_directories(test_e2e_zoo PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    add_dependencies(test_e2e_zoo morvane-demo-game morvane-autopilot)
    list(JOIN MORVANE_ZOO_SEEDS "," zoo_seed_list)
    target_compile_definitions(test_e2e_zoo PRIVATE MORVANE_TEST_GUI=1 MORVANE_TEST_X11=1
        MORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
        MORVANE_ZOO_SEEDS="${zoo_seed_list}"
        MORVANE_DEMO_GAME_PATH="$<TARGET_FILE:morvane-demo-game>"
        MORVANE_AUTOPILOT_PATH="$<TARGET_FILE:morvane-autopilot>")
    foreach(seed IN LISTS MORVANE_ZOO_SEEDS)
        add_test(NAME Zoo.seed_${seed}
            COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/own_display.sh $<TARGET_FILE:test_e2e_zoo>
                --gtest_filter=Seeds/E2eZoo.*/seed_${seed})
        # Two processes paint at once (the game and the run).
        set_tests_properties(Zoo.seed_${seed} PROPERTIES LABELS "display;zoo" PROCESSORS 2
            TIMEOUT 600)
    endforeach()
    set_property(GLOBAL APPEND PROPERTY MORVANE_TEST_PROGRAMS test_e2e_zoo)
endif()
