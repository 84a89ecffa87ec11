// Writes the inputs of the memory bench: a pixel-traced contour text file of N points, or a region
// file of R regions of P points each (a small traced loop repeated with changing labels).
//   memory_inputs contour N FILE
//   memory_inputs regions R P FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Point {
    std::int32_t x, y;
};

// A random 8-connected walk that turns now and then: what a traced boundary looks like locally.
std::vector<Point> walk(std::size_t n, std::uint32_t seed) {
    std::vector<Point> points;
    points.reserve(n);
    const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    std::uint32_t state = seed;
    int direction = 0;
    Point p{100000, 100000};
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        if ((state >> 24) < 51) direction = (direction + ((state >> 16) & 1 ? 1 : 7)) % 8;
        p.x += dx[direction];
        p.y += dy[direction];
        points.push_back(p);
    }
    return points;
}

void putInt32(std::FILE* out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16),
                                    static_cast<unsigned char>(u >> 24)};
    std::fwrite(bytes, 1, 4, out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "contour") == 0) {
        const auto n = std::strtoull(argv[2], nullptr, 10);
        std::FILE* out = std::fopen(argv[3], "w");
        if (out == nullptr) return 1;
        std::fprintf(out, "%llu\n", n);
        for (const Point& p : walk(n, 1)) std::fprintf(out, "%d %d ", p.x, p.y);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "regions") == 0) {
        const auto regions = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
        const auto pointsPerRegion = static_cast<std::size_t>(std::strtoul(argv[3], nullptr, 10));
        const std::vector<Point> loop = walk(pointsPerRegion, 7);
        std::FILE* out = std::fopen(argv[4], "wb");
        if (out == nullptr) return 1;
        putInt32(out, regions);
        for (std::int32_t r = 0; r < regions; ++r) {
            putInt32(out, r);
            putInt32(out, static_cast<std::int32_t>(loop.size()));
            for (const Point& p : loop) {
                putInt32(out, p.x);
                putInt32(out, p.y);
            }
            putInt32(out, 0);
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: memory_inputs contour N FILE | regions R P FILE\n");
    return 2;
}
