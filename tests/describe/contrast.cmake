# Tests of the gradient images and the contrast-augmented run. Included by this folder's
# CMakeLists.txt. The process tests run builds of describe-regions-contrast whose three
# directories lie inside the build tree: one laid out as the installed program's defaults are, and
# one for each test of contrast_hostile_test.cpp, so that tests run in parallel never share the
# fixed files. The first two have a small pixel limit, so a small image just over it shows the
# refusal; the third has the default one, so that an image within it can need more memory than the
# row allows.
set(contrast_test_max_pixels 1000000)

# salient_contrast_test_copy(<target> <image dir> <region dir> <descriptor dir> <max pixels>)
function(salient_contrast_test_copy target image region descriptor max_pixels)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/src/describe/contrast/contrast_main.cpp)
  target_link_libraries(${target} PRIVATE io describe_contrast salient_warnings)
  salient_contrast_directories(${target} "${image}" "${region}" "${descriptor}" ${max_pixels})
endfunction()

set(contrast_test_image_dir "${CMAKE_CURRENT_BINARY_DIR}/contrast_process/images/")
set(contrast_test_region_dir "${contrast_test_image_dir}description/contrast/regions/")
set(contrast_test_descriptor_dir "${contrast_test_image_dir}description/contrast/descriptors/")
salient_contrast_test_copy(describe-regions-contrast-in-build-tree
  "${contrast_test_image_dir}" "${contrast_test_region_dir}" "${contrast_test_descriptor_dir}"
  ${contrast_test_max_pixels})

# The hostile rows: the default layout in a tree of their own.
set(contrast_hostile_image_dir "${CMAKE_CURRENT_BINARY_DIR}/contrast_hostile/images/")
set(contrast_hostile_region_dir "${contrast_hostile_image_dir}description/contrast/regions/")
set(contrast_hostile_descriptor_dir
    "${contrast_hostile_image_dir}description/contrast/descriptors/")
salient_contrast_test_copy(describe-regions-contrast-hostile
  "${contrast_hostile_image_dir}" "${contrast_hostile_region_dir}"
  "${contrast_hostile_descriptor_dir}" ${contrast_test_max_pixels})

# The memory-limit rows: the region file of one of a hundred and sixty megabytes (sparse) lies beside the
# image directory rather than below it, outside the folder the row compares before and after.
set(contrast_memory_root "${CMAKE_CURRENT_BINARY_DIR}/contrast_memory/")
salient_contrast_test_copy(describe-regions-contrast-memory
  "${contrast_memory_root}images/" "${contrast_memory_root}regions/"
  "${contrast_memory_root}descriptors/" 268435456)

salient_add_test(contrast_tests
  SOURCES
    contrast_cli_test.cpp
    contrast_hostile_test.cpp
    contrast_run_test.cpp
    contrast_test_files.cpp
    gradient_images_test.cpp
  LIBRARIES describe_contrast opencv_imgcodecs
  EXECUTABLES describe-regions-contrast-in-build-tree describe-regions-contrast
              describe-regions-contrast-hostile describe-regions-contrast-memory)
target_compile_definitions(contrast_tests PRIVATE
  CONTRAST_TEST_IMAGE_DIR="${contrast_test_image_dir}"
  CONTRAST_TEST_REGION_DIR="${contrast_test_region_dir}"
  CONTRAST_TEST_DESCRIPTOR_DIR="${contrast_test_descriptor_dir}"
  CONTRAST_HOSTILE_IMAGE_DIR="${contrast_hostile_image_dir}"
  CONTRAST_HOSTILE_REGION_DIR="${contrast_hostile_region_dir}"
  CONTRAST_HOSTILE_DESCRIPTOR_DIR="${contrast_hostile_descriptor_dir}"
  CONTRAST_MEMORY_ROOT="${contrast_memory_root}"
  CONTRAST_TEST_MAX_PIXELS=${contrast_test_max_pixels}
  CONTRAST_BUILT_IN_IMAGE_DIR="${CONTRAST_IMAGE_DIR}")
