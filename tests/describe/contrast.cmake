# Tests of the gradient images and the contrast-augmented run. Included by this folder's
# CMakeLists.txt. The process tests run a second build of describe-regions-contrast whose three
# directories lie inside the build tree, laid out as the installed program's defaults are.
set(contrast_test_image_dir "${CMAKE_CURRENT_BINARY_DIR}/contrast_process/images/")
set(contrast_test_region_dir "${contrast_test_image_dir}description/contrast/regions/")
set(contrast_test_descriptor_dir "${contrast_test_image_dir}description/contrast/descriptors/")

add_executable(describe-regions-contrast-in-build-tree
  ${PROJECT_SOURCE_DIR}/src/describe/contrast/contrast_main.cpp)
target_link_libraries(describe-regions-contrast-in-build-tree PRIVATE io describe_contrast
                      salient_warnings)
salient_contrast_directories(describe-regions-contrast-in-build-tree
  "${contrast_test_image_dir}" "${contrast_test_region_dir}" "${contrast_test_descriptor_dir}")

salient_add_test(contrast_tests
  SOURCES
    contrast_cli_test.cpp
    contrast_run_test.cpp
    contrast_test_files.cpp
    gradient_images_test.cpp
  LIBRARIES describe_contrast opencv_imgcodecs
  EXECUTABLES describe-regions-contrast-in-build-tree describe-regions-contrast)
target_compile_definitions(contrast_tests PRIVATE
  CONTRAST_TEST_IMAGE_DIR="${contrast_test_image_dir}"
  CONTRAST_TEST_REGION_DIR="${contrast_test_region_dir}"
  CONTRAST_TEST_DESCRIPTOR_DIR="${contrast_test_descriptor_dir}"
  CONTRAST_BUILT_IN_IMAGE_DIR="${CONTRAST_IMAGE_DIR}")
