# OpenCV core and imgproc as one imported target, morvane::opencv. Image files are read and
# written by Qt: OpenCV's codec module would bring a hundred more libraries into every start.
# vcpkg and full installs ship OpenCVConfig.cmake; Debian's narrow -dev packages ship only
# headers and libraries, so fall back to finding those directly.
find_package(OpenCV QUIET COMPONENTS core imgproc)
add_library(morvane::opencv INTERFACE IMPORTED)
if(OpenCV_FOUND)
    target_link_libraries(morvane::opencv INTERFACE opencv_core opencv_imgproc)
else()
    find_path(MORVANE_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
    foreach(module core imgproc)
        find_library(MORVANE_OPENCV_${module} opencv_${module} REQUIRED)
        target_link_libraries(morvane::opencv INTERFACE ${MORVANE_OPENCV_${module}})
    endforeach()
    target_include_directories(morvane::opencv INTERFACE ${MORVANE_OPENCV_INCLUDE})
endif()
