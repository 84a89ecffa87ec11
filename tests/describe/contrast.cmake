# Tests of the gradient images and the contrast-augmented run. Included by this folder's
# CMakeLists.txt.
salient_add_test(contrast_tests
  SOURCES
    contrast_run_test.cpp
    contrast_test_files.cpp
    gradient_images_test.cpp
  LIBRARIES describe_contrast opencv_imgcodecs)
