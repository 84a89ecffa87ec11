// Every program the tests of the kit run, by name, with the path of its built executable (the
// programs this build makes).
#pragma once

#include <vector>

namespace salient::testing {

struct Program {
    const char* name;
    const char* path;
};

inline const std::vector<Program>& everyProgram() {
    static const std::vector<Program> all = {
        {"salient-points", SALIENT_POINTS_EXE},
        {"salient-explore", SALIENT_EXPLORE_EXE},
        {"describe-regions", DESCRIBE_REGIONS_EXE},
#ifdef DESCRIBE_REGIONS_CONTRAST_EXE
        {"describe-regions-contrast", DESCRIBE_REGIONS_CONTRAST_EXE},
#endif
#ifdef REGIONS_FROM_LABELS_EXE
        {"regions-from-labels", REGIONS_FROM_LABELS_EXE},
#endif
        {"descriptor-batch", DESCRIPTOR_BATCH_EXE},
        {"write-test-sequence", WRITE_TEST_SEQUENCE_EXE},
        {"make-region-file", MAKE_REGION_FILE_EXE},
        {"print-descriptors", PRINT_DESCRIPTORS_EXE},
        {"print-regions", PRINT_REGIONS_EXE},
    };
    return all;
}

}  // namespace salient::testing
