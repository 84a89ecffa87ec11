# Tests of the regions of a label image: the library routine in-process, against cv::findContours
# on each label's whole-image mask. Included by this folder's CMakeLists.txt where the labels
# library is built.
salient_add_test(label_regions_tests
  SOURCES label_regions_test.cpp
  LIBRARIES labels opencv_imgproc support_label_images)

# The polygons of a label image: the corners geometry against what any exact answer satisfies and
# cv::connectedComponents, the centres geometry against cv::findContours (RETR_CCOMP).
salient_add_test(label_polygons_tests
  SOURCES label_polygons_test.cpp
  LIBRARIES labels opencv_imgproc support_label_images)
