// describe-regions REGION_DIR DESCRIPTOR_DIR BASE_NAME [--threads N]
#include "describe/describe_regions_run.hpp"
#include "io/standard_streams.hpp"

int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    return salient::describeRegions(argc, argv);
}
