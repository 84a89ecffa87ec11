# Tests of regions-from-labels' GeoJSON: the writer in-process, its bytes pinned and against a plain
# formatting, and the program as a process against the labels library's polygons written in the
# test. Included by this folder's CMakeLists.txt where regions-from-labels is built.
salient_add_test(regions_geojson_tests
  SOURCES
    polygons_geojson_test.cpp
    regions_from_labels_geojson_test.cpp
  LIBRARIES regions_from_labels_run labels opencv_imgcodecs opencv_imgproc
            support_label_images
  EXECUTABLES regions-from-labels)
