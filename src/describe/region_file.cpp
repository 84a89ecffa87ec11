// Region file readers.
#include "describe/region_file.hpp"

namespace salient {

ContourBinaryResult readContourBinary(BinaryReader& file) {
    ContourBinaryResult result;
    result.error = "not yet implemented: " + file.path();
    return result;
}

RegionCountResult readRegionCount(BinaryReader& file) {
    RegionCountResult result;
    result.error = "not yet implemented: " + file.path();
    return result;
}

RegionResult readRegion(BinaryReader& file, std::int32_t, std::int32_t) {
    RegionResult result;
    result.error = "not yet implemented: " + file.path();
    return result;
}

}  // namespace salient
