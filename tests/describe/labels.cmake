# Tests of the regions of a label image: the library routine in-process, against cv::findContours
# on each label's whole-image mask, and regions-from-labels as a process, with README's chain from
# a label image to CSV. Included by this folder's CMakeLists.txt where the contrast run is built.
salient_add_test(label_regions_tests
  SOURCES
    contrast_test_files.cpp
    label_regions_test.cpp
    regions_from_labels_cli_test.cpp
  LIBRARIES labels opencv_imgcodecs opencv_imgproc support_label_images
  EXECUTABLES regions-from-labels describe-regions print-descriptors)
# The chain README shows is read from it and run over the checkout's sample label image.
target_compile_definitions(label_regions_tests PRIVATE SALIENT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The polygons of a label image: the corners geometry against what any exact answer satisfies and
# cv::connectedComponents, the centres geometry against cv::findContours (RETR_CCOMP).
salient_add_test(label_polygons_tests
  SOURCES label_polygons_test.cpp
  LIBRARIES labels opencv_imgproc support_label_images)
