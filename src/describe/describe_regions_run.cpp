#include "describe/describe_regions_run.hpp"

#include <cstddef>
#include <iostream>

namespace salient {

int runDescribeRegions(std::span<const char* const>, std::istream&, std::ostream&) { return -1; }

int describeRegions(int argc, char** argv) {
    return runDescribeRegions(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                              std::cin, std::cout);
}

}  // namespace salient
