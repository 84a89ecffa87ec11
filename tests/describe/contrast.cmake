# Tests of the gradient images and the contrast-augmented run. Included by this folder's
# CMakeLists.txt. Most process rows run the program as built, with three directories in a folder of
# their own as its arguments. Two builds of it for tests have a pixel limit of their own: the first
# a small one, so a small image just over it shows the refusal, and its configured directories in
# the build tree, where the one row without arguments runs; the second the default limit, so that
# an image within it can need more memory than the row allows. The second is always given its
# directories: its configured ones are the first's.
set(contrast_test_max_pixels 1000000)

set(contrast_test_image_dir "${CMAKE_CURRENT_BINARY_DIR}/contrast_process/images/")
set(contrast_test_region_dir "${contrast_test_image_dir}description/contrast/regions/")
set(contrast_test_descriptor_dir "${contrast_test_image_dir}description/contrast/descriptors/")
salient_contrast_program(describe-regions-contrast-in-build-tree
  "${contrast_test_image_dir}" "${contrast_test_region_dir}" "${contrast_test_descriptor_dir}"
  ${contrast_test_max_pixels})
salient_contrast_program(describe-regions-contrast-memory
  "${contrast_test_image_dir}" "${contrast_test_region_dir}" "${contrast_test_descriptor_dir}"
  268435456)

salient_add_test(contrast_tests
  SOURCES
    contrast_cli_test.cpp
    contrast_hostile_test.cpp
    contrast_race_test.cpp
    contrast_run_test.cpp
    contrast_test_files.cpp
    gradient_images_test.cpp
  LIBRARIES contrast contrast_run opencv_imgcodecs
  EXECUTABLES describe-regions-contrast-in-build-tree describe-regions-contrast
              describe-regions-contrast-memory)
target_compile_definitions(contrast_tests PRIVATE
  CONTRAST_TEST_IMAGE_DIR="${contrast_test_image_dir}"
  CONTRAST_TEST_REGION_DIR="${contrast_test_region_dir}"
  CONTRAST_TEST_DESCRIPTOR_DIR="${contrast_test_descriptor_dir}"
  CONTRAST_TEST_MAX_PIXELS=${contrast_test_max_pixels}
  CONTRAST_BUILT_IN_IMAGE_DIR="${CONTRAST_IMAGE_DIR}")
