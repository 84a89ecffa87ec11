// Traced regions are the tests' traced shapes (testing/support/traced_shapes, without
// GoogleTest), so that the benchmarks need no test build.
#include "description_bench_support.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "describe/binary_io.hpp"
#include "describe/region_file.hpp"
#include "describe/region_file_writer.hpp"
#include "support/traced_shapes.hpp"

namespace salient::bench {
namespace {

// Moves the points so that the smallest x and y are 1.
void moveToCorner(Contour& contour) {
    std::int32_t minX = INT32_MAX;
    std::int32_t minY = INT32_MAX;
    for (const Point& p : contour) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
    }
    for (Point& p : contour) p += Point(1 - minX, 1 - minY);
}

}  // namespace

Contour tracedRegion(std::int32_t points, std::uint32_t seed) {
    if (points < 16) throw std::invalid_argument("a traced region needs at least 16 points");
    const auto wanted = static_cast<std::size_t>(points);
    testing::TracedShape shape;
    shape.approxPoints = points;
    shape.seed = seed;
    // Each region starts somewhere else round its shape, as a tracer that starts at the first
    // pixel of a scan would.
    shape.startFraction = std::fmod(0.6180339887498949 * seed, 1.0);
    // The walk's length follows its request only roughly: the request is scaled until the
    // boundary is at most 1 % longer than wanted, and points spread evenly round it are then
    // dropped, each leaving a step of two pixels; the boundary stays closed.
    const std::size_t slack = 2 + wanted / 100;
    Contour loop;
    for (int attempt = 0; attempt < 40; ++attempt) {
        loop = testing::traceShape(shape);
        if (loop.size() >= wanted && loop.size() <= wanted + slack) break;
        const double scale = static_cast<double>(points) / static_cast<double>(loop.size());
        int next = static_cast<int>(std::lround(shape.approxPoints * scale));
        if (next == shape.approxPoints) next += loop.size() < wanted ? 1 : -1;
        shape.approxPoints = next;
    }
    for (int attempt = 0; loop.size() < wanted && attempt < 40; ++attempt) {
        shape.approxPoints += 1;
        loop = testing::traceShape(shape);
    }
    if (loop.size() < wanted) throw std::runtime_error("traced region came out too short");
    Contour region;
    region.reserve(wanted);
    for (std::size_t k = 0; k < wanted; ++k) region.push_back(loop[k * loop.size() / wanted]);
    loop = std::move(region);
    moveToCorner(loop);
    return loop;
}

std::vector<Contour> tracedRegions(std::int32_t count, std::int32_t minPoints,
                                   std::int32_t maxPoints) {
    std::mt19937 random(19);
    std::uniform_int_distribution<std::int32_t> length(minPoints, maxPoints);
    std::vector<Contour> regions;
    regions.reserve(static_cast<std::size_t>(count));
    for (std::int32_t r = 0; r < count; ++r) {
        Contour region = tracedRegion(length(random), static_cast<std::uint32_t>(r) + 1);
        std::int32_t maxX = 0;
        std::int32_t maxY = 0;
        for (const Point& p : region) {
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        // The region's points run from 1 to maxX; the moved ones from 1 + dx up to at most
        // kImageWidth - 2, one pixel inside the last column.
        if (maxX > kImageWidth - 2 || maxY > kImageHeight - 2) {
            throw std::runtime_error("a traced region does not fit the image");
        }
        std::uniform_int_distribution<std::int32_t> dx(0, kImageWidth - 2 - maxX);
        std::uniform_int_distribution<std::int32_t> dy(0, kImageHeight - 2 - maxY);
        const Point shift(dx(random), dy(random));
        for (Point& p : region) p += shift;
        regions.push_back(std::move(region));
    }
    return regions;
}

Status writeRegionFile(const std::string& path, std::span<const Contour> regions) {
    Result<RegionFileWriter> created =
        RegionFileWriter::create(path, static_cast<std::int32_t>(regions.size()));
    if (!created.ok()) return created.status();
    RegionFileWriter out = std::move(created).value();
    std::int32_t label = 1;
    for (const Contour& region : regions) out.writeRegion(label++, region);
    return out.close();
}

Result<std::vector<Contour>> readRegionFile(const std::string& path) {
    Result<BinaryReader> opened = BinaryReader::open(path);
    if (!opened.ok()) return opened.status();
    std::vector<Contour> regions;
    RegionRecord region;
    const Status read = salient::readRegionFile(
        opened.value(), region, [](std::int32_t /*numRegions*/) {},
        [&](std::int32_t /*regionIndex*/, RegionRecord& got) {
            regions.push_back(std::move(got.contour));
            return true;
        });
    if (!read.ok()) return read;
    return regions;
}

int timedRun(const std::function<int(std::ostream& console)>& run, const std::string& consolePath) {
    std::ostringstream console;
    const auto start = std::chrono::steady_clock::now();
    const int status = run(console);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::string printed = console.str();
    std::ofstream out(consolePath, std::ios::binary | std::ios::trunc);
    out << printed;
    out.close();
    if (status != 0) {
        std::fprintf(stderr, "the run returned %d after printing:\n%s", status, printed.c_str());
        return 1;
    }
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", consolePath.c_str());
        return 1;
    }
    std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
    return 0;
}

}  // namespace salient::bench
