# Fuzz targets of the region description library.
salient_add_fuzzer(region_file_fuzz region_file_fuzz.cpp)
target_link_libraries(region_file_fuzz PRIVATE describe)

salient_add_fuzzer(describe_regions_run_fuzz describe_regions_run_fuzz.cpp)
target_link_libraries(describe_regions_run_fuzz PRIVATE describe describe_regions_run)

# print-regions' rows and contour text against the region reader's regions.
salient_add_fuzzer(print_regions_run_fuzz print_regions_run_fuzz.cpp)
target_link_libraries(print_regions_run_fuzz PRIVATE contour describe print_regions_run)

# The sector classifier against the literal bin, and every descriptor path against the literal one.
salient_add_fuzzer(turning_sector_fuzz turning_sector_fuzz.cpp)
target_link_libraries(turning_sector_fuzz PRIVATE describe salient_strict_fp)
