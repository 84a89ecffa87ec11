# Fuzz targets of the label-image reading, built with regions-from-labels. The run is
# fuzzed within a pixel limit of its own (128 x 128), so that no header can ask a decoder for much
# memory; the tracing, one pass, stays well inside libFuzzer's time-out on any image within it.
set(salient_fuzz_labels_max_pixels 16384)

# The label-file reader on any bytes, from memory and from a file, the two compared.
salient_add_fuzzer(label_file_fuzz label_file_fuzz.cpp)
target_link_libraries(label_file_fuzz PRIVATE images)
target_compile_definitions(label_file_fuzz PRIVATE
  SALIENT_LABELS_MAX_PIXELS=${salient_fuzz_labels_max_pixels}ULL)

salient_add_fuzzer(label_regions_fuzz label_regions_fuzz.cpp)
target_link_libraries(label_regions_fuzz PRIVATE describe labels regions_from_labels_run
                      opencv_core opencv_imgproc)
# The tests' reference tracing, cv::findContours on each label's own mask (a header).
target_include_directories(label_regions_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(label_regions_fuzz PRIVATE
  SALIENT_LABELS_MAX_PIXELS=${salient_fuzz_labels_max_pixels}ULL)

# Fuzzed label arrays traced into polygons: the corners' exactness checked as the tests check it,
# the centres against cv::findContours (RETR_CCOMP); the tests' references (headers).
salient_add_fuzzer(label_polygons_fuzz label_polygons_fuzz.cpp)
target_link_libraries(label_polygons_fuzz PRIVATE labels opencv_core opencv_imgproc)
target_include_directories(label_polygons_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
