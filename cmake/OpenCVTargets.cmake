# Provides the IMPORTED targets opencv_core, opencv_imgproc and opencv_imgcodecs.
# Debian's split -dev packages ship no CMake config, so when find_package fails the targets are
# made here from the installed headers and libraries. Imported include directories are SYSTEM
# includes, which keeps OpenCV's own headers out of the project's -Werror.
find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs)

if(OpenCV_FOUND AND TARGET opencv_core AND TARGET opencv_imgproc AND TARGET opencv_imgcodecs)
  message(STATUS "OpenCV ${OpenCV_VERSION} found through its CMake config")
else()
  find_path(SALIENT_OPENCV_INCLUDE_DIR opencv2/core.hpp
    PATH_SUFFIXES opencv4
    DOC "Directory that holds opencv2/core.hpp")
  if(NOT SALIENT_OPENCV_INCLUDE_DIR)
    message(FATAL_ERROR "OpenCV headers not found: install libopencv-core-dev, "
                        "libopencv-imgproc-dev and libopencv-imgcodecs-dev")
  endif()
  foreach(module IN ITEMS core imgproc imgcodecs)
    find_library(SALIENT_OPENCV_${module}_LIBRARY opencv_${module})
    if(NOT SALIENT_OPENCV_${module}_LIBRARY)
      message(FATAL_ERROR "libopencv_${module} not found: install libopencv-${module}-dev")
    endif()
    add_library(opencv_${module} SHARED IMPORTED GLOBAL)
    set_target_properties(opencv_${module} PROPERTIES
      IMPORTED_LOCATION "${SALIENT_OPENCV_${module}_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${SALIENT_OPENCV_INCLUDE_DIR}")
  endforeach()
  set_property(TARGET opencv_imgproc APPEND PROPERTY INTERFACE_LINK_LIBRARIES opencv_core)
  set_property(TARGET opencv_imgcodecs APPEND PROPERTY INTERFACE_LINK_LIBRARIES opencv_core)
  message(STATUS "OpenCV found at ${SALIENT_OPENCV_INCLUDE_DIR}")
endif()
