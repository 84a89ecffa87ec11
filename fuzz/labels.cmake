# Fuzz targets of the label-image reading, built with the programs that read images. The run is
# fuzzed within a pixel limit of its own (128 x 128), so that no header can ask a decoder for much
# memory, and the slowest tracing of an image within it (every label two pixels at opposite ends
# of the image, each label's box near the whole image) stays well inside libFuzzer's time-out.
set(salient_fuzz_labels_max_pixels 16384)

# The one rewrite of a TIFF's bytes, against a reading of its directory written in the target.
salient_add_fuzzer(tiff_rewrite_fuzz tiff_rewrite_fuzz.cpp)
target_link_libraries(tiff_rewrite_fuzz PRIVATE describe_contrast opencv_core opencv_imgcodecs)

salient_add_fuzzer(label_regions_fuzz label_regions_fuzz.cpp)
target_link_libraries(label_regions_fuzz PRIVATE describe regions_from_labels_run)
target_compile_definitions(label_regions_fuzz PRIVATE
  SALIENT_LABELS_MAX_PIXELS=${salient_fuzz_labels_max_pixels}ULL)
