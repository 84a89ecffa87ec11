// Writes the inputs of the memory bench: a pixel-traced contour text file of N points, or a region
// file of R regions of P points each (a small traced loop repeated with changing labels).
//   memory_inputs contour N FILE
//   memory_inputs regions R P FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contour/contour.hpp"
#include "io/io.hpp"
#include "support/region_bytes.hpp"

namespace {

using salient::Contour;
using salient::Point;

// A random 8-connected walk that turns now and then: what a traced boundary looks like locally.
Contour walk(std::size_t n, std::uint32_t seed) {
    Contour points;
    points.reserve(n);
    const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    std::uint32_t state = seed;
    int direction = 0;
    Point p(100000, 100000);
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        if ((state >> 24) < 51) direction = (direction + ((state >> 16) & 1 ? 1 : 7)) % 8;
        p.x += dx[direction];
        p.y += dy[direction];
        points.push_back(p);
    }
    return points;
}

salient::Result<salient::FileWriter> createFile(const char* path) {
    return salient::FileWriter::create(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "contour") == 0) {
        const auto n = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
        salient::Result<salient::FileWriter> out = createFile(argv[3]);
        if (!out.ok()) return 1;
        salient::appendContourText(out.value(), walk(n, 1));
        return out.value().close().ok() ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "regions") == 0) {
        const auto regions = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
        const auto pointsPerRegion = static_cast<std::size_t>(std::strtoul(argv[3], nullptr, 10));
        const Contour loop = walk(pointsPerRegion, 7);
        salient::Result<salient::FileWriter> out = createFile(argv[4]);
        if (!out.ok()) return 1;
        out.value().append(salient::testing::int32Bytes(regions));
        for (std::int32_t r = 0; r < regions; ++r) {
            out.value().append(salient::testing::regionRecord(r, loop));
        }
        return out.value().close().ok() ? 0 : 1;
    }
    std::fprintf(stderr, "usage: memory_inputs contour N FILE | regions R P FILE\n");
    return 2;
}
