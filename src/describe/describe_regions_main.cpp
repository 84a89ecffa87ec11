// describe-regions REGION_DIR DESCRIPTOR_DIR BASE_NAME
#include "describe/describe_regions_run.hpp"

int main(int argc, char** argv) { return salient::describeRegions(argc, argv); }
