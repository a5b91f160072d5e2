cmake_minimum_required(VERSION 3.25)
# Run at build time (cmake -P) for one folder of src/core: fails when one of its files includes a
# header of a layer it may not use, so that the colour <- screen <- run order holds, and within
# the run the order of its rooms (a header of src/core/run/look/ is layer run/look; one directly
# in src/core/run/ is layer run).
#   -DLAYER=screen -DALLOWED="colour;screen" -DFILES="a.h;a.cpp" -DSTAMP=file
# (ALLOWED may also be given with commas, where a semicolon cannot be passed.)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
string(REPLACE ";" ", " allowed_shown "${ALLOWED}")
set(bad "")
foreach(file IN LISTS FILES)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]core/")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "core/(run/[a-z_]+/|[a-z_]+/)" _ "${line}")
        string(REGEX REPLACE "/$" "" used "${CMAKE_MATCH_1}")
        if(used STREQUAL "")
            string(APPEND bad "\n  ${file}: ${line} (a header of src/core lives in colour/, screen/, run/ or a room of run/)")
        elseif(NOT used IN_LIST ALLOWED)
            string(APPEND bad "\n  ${file}: ${line} (${LAYER}/ may use only ${allowed_shown})")
        endif()
    endforeach()
endforeach()
if(bad)
    message(FATAL_ERROR "src/core/${LAYER} includes what lies above it:${bad}")
endif()
file(TOUCH "${STAMP}")
