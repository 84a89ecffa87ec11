# The contrast-augmented description: gradient images and the run that reads an image, the one
# target of the project that links opencv_imgcodecs. Included by this folder's CMakeLists.txt.
add_library(describe_contrast
  gradient_images.cpp)
target_link_libraries(describe_contrast
  PUBLIC describe opencv_core opencv_imgproc
  PRIVATE opencv_imgcodecs salient_strict_fp salient_warnings)
