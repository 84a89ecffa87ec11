# Tests of the gradient images and the contrast-augmented run. Included by this folder's
# CMakeLists.txt.
salient_add_test(contrast_tests
  SOURCES gradient_images_test.cpp
  LIBRARIES describe_contrast)
