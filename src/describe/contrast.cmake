# The contrast-augmented description: gradient images and the run that reads an image (the one
# target of the project that links opencv_imgcodecs), and its executable, whose three directories
# are fixed when it is built. Included by this folder's CMakeLists.txt.
add_library(describe_contrast
  contrast_run.cpp
  gradient_images.cpp
  opencv_runtime.cpp)
target_link_libraries(describe_contrast
  PUBLIC describe io opencv_core opencv_imgproc
  PRIVATE opencv_imgcodecs salient_strict_fp salient_warnings)

# The image directory; the region and descriptor directories are siblings in one directory two
# levels below it. Set at the first configure, the image directory also moves the defaults of the
# other two.
set(CONTRAST_IMAGE_DIR "/srv/salient/images/" CACHE STRING
    "describe-regions-contrast: directory of img2.png (absolute, ending in /)")
set(CONTRAST_REGION_DIR "${CONTRAST_IMAGE_DIR}description/contrast/regions/" CACHE STRING
    "describe-regions-contrast: directory of img2.region (absolute, ending in /)")
set(CONTRAST_DESCRIPTOR_DIR "${CONTRAST_IMAGE_DIR}description/contrast/descriptors/" CACHE STRING
    "describe-regions-contrast: directory that receives img2.beam_desc (absolute, ending in /)")

# salient_contrast_directories(<target> <image dir> <region dir> <descriptor dir>)
# Checks the three prefixes and hands them to <target>'s sources as the run's fixed directories.
function(salient_contrast_directories target image region descriptor)
  foreach(variable IN ITEMS image region descriptor)
    set(dir "${${variable}}")
    if(NOT IS_ABSOLUTE "${dir}" OR NOT dir MATCHES "/$" OR dir MATCHES "[\"\\\\\n]")
      message(FATAL_ERROR "The ${variable} directory of ${target} must be an absolute path that "
                          "ends in / and holds no quote, backslash or line break; got '${dir}'")
    endif()
  endforeach()
  target_compile_definitions(${target} PRIVATE
    SALIENT_CONTRAST_IMAGE_DIR="${image}"
    SALIENT_CONTRAST_REGION_DIR="${region}"
    SALIENT_CONTRAST_DESCRIPTOR_DIR="${descriptor}")
endfunction()

add_executable(describe-regions-contrast contrast_main.cpp)
target_link_libraries(describe-regions-contrast PRIVATE describe_contrast salient_warnings)
salient_contrast_directories(describe-regions-contrast
  "${CONTRAST_IMAGE_DIR}" "${CONTRAST_REGION_DIR}" "${CONTRAST_DESCRIPTOR_DIR}")

install(TARGETS describe-regions-contrast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
