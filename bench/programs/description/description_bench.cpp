// The twelve-value description against the literal loop (DescriptorKernel::kLiteral, one thread),
// as bench/programs/description/run-describe-bench.sh drives it:
//   description_bench inputs DIR     DIR/regions500.region (500 traced regions of 200 to 3,000
//                                    points inside a 4000 x 3000 image), DIR/region20000.region
//                                    and DIR/segmentation.region (the 40,000 regions of a
//                                    4096 x 4096 Voronoi label image, as regions-from-labels
//                                    traces them)
//   description_bench descriptors DIR [--rounds=N] [--literal-rounds=M] [--threads=1,2,4,8]
//       computeBeamDescriptors over every region of both files, in-process: the literal loop, the
//       default path at each thread count and on every core, and the portable path on one thread;
//       medians of interleaved rounds (the literal and portable ones in the first M of the N),
//       with one pool for all regions, as the runs keep it, besides a pool per region; every
//       array compared byte for byte with the literal one; a table of ratios and targets
//   description_bench run REGION_DIR DESCRIPTOR_DIR BASE PATH THREADS
//       one whole describe-regions run in-process (runDescribeRegions with --threads THREADS on
//       PATH); prints "SECONDS PEAK_KIB", its console in DESCRIPTOR_DIR/console.txt
// Exit status 1 on any failure or difference, with a line on standard error.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <opencv2/core.hpp>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/descriptor_pool.hpp"
#include "description_bench_support.hpp"
#include "labels/label_regions.hpp"
#include "programs/describe_regions_run.hpp"

namespace {

using salient::Contour;
using salient::DescriptorKernel;
using Clock = std::chrono::steady_clock;

constexpr auto kRow = static_cast<std::size_t>(salient::kNumBins);

int fail(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
}

// The regions of a 4096 x 4096 segmentation as regions-from-labels traces them: the cells of a
// Voronoi diagram of 40,000 seeds, one placed at random in each square of a 200 x 200 grid, each
// pixel labelled by its nearest seed (the seeds of its own square and the eight around it).
std::vector<Contour> segmentationRegions() {
    constexpr int kSide = 4096;
    constexpr int kGrid = 200;
    constexpr double kSquare = static_cast<double>(kSide) / kGrid;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> within(0.0, kSquare);
    constexpr std::size_t kSeeds = std::size_t{kGrid} * kGrid;
    std::vector<double> seedX(kSeeds);
    std::vector<double> seedY(kSeeds);
    for (int gy = 0; gy < kGrid; ++gy) {
        for (int gx = 0; gx < kGrid; ++gx) {
            const std::size_t k =
                std::size_t{kGrid} * static_cast<std::size_t>(gy) + static_cast<std::size_t>(gx);
            seedX[k] = gx * kSquare + within(random);
            seedY[k] = gy * kSquare + within(random);
        }
    }
    cv::Mat labels(kSide, kSide, CV_32S);
    for (int y = 0; y < kSide; ++y) {
        const int gy = std::min(kGrid - 1, static_cast<int>(y / kSquare));
        for (int x = 0; x < kSide; ++x) {
            const int gx = std::min(kGrid - 1, static_cast<int>(x / kSquare));
            double best = 1e300;
            int label = 0;
            for (int ny = std::max(0, gy - 1); ny <= std::min(kGrid - 1, gy + 1); ++ny) {
                for (int nx = std::max(0, gx - 1); nx <= std::min(kGrid - 1, gx + 1); ++nx) {
                    const std::size_t k = std::size_t{kGrid} * static_cast<std::size_t>(ny) +
                                          static_cast<std::size_t>(nx);
                    const double dx = x + 0.5 - seedX[k];
                    const double dy = y + 0.5 - seedY[k];
                    const double d = dx * dx + dy * dy;
                    if (d < best) {
                        best = d;
                        label = static_cast<int>(k) + 1;
                    }
                }
            }
            labels.at<std::int32_t>(y, x) = label;
        }
    }
    const salient::LabelImageView view{.data = labels.data,
                                       .rows = labels.rows,
                                       .cols = labels.cols,
                                       .rowBytes = labels.step[0],
                                       .pixel = salient::LabelPixel::kInt32};
    salient::Result<salient::LabelRegions> traced = salient::regionsFromLabels(view);
    if (!traced.ok()) {
        std::fprintf(stderr, "%s\n", traced.message().c_str());
        std::exit(1);
    }
    std::vector<Contour> regions;
    regions.reserve(traced.value().size());
    for (std::size_t i = 0; i < traced.value().size(); ++i) {
        const std::span<const salient::Point> contour = traced.value().contour(i);
        regions.emplace_back(contour.begin(), contour.end());
    }
    return regions;
}

int writeInputs(const std::string& dir) {
    const std::vector<Contour> regions = salient::bench::tracedRegions(500, 200, 3000);
    const Contour large[] = {salient::bench::tracedRegion(20000, 20000)};
    const std::vector<Contour> segmentation = segmentationRegions();
    for (const auto& [base, contours] :
         {std::pair<const char*, std::span<const Contour>>{"regions500", regions},
          std::pair<const char*, std::span<const Contour>>{"region20000", large},
          std::pair<const char*, std::span<const Contour>>{"segmentation", segmentation}}) {
        const std::string path = dir + "/" + base + ".region";
        const salient::Status written = salient::bench::writeRegionFile(path, contours);
        if (!written.ok()) return fail(written.message());
        std::size_t total = 0;
        std::size_t smallest = SIZE_MAX;
        std::size_t largest = 0;
        for (const Contour& contour : contours) {
            total += contour.size();
            smallest = std::min(smallest, contour.size());
            largest = std::max(largest, contour.size());
        }
        if (contours.size() == 1) {
            std::printf("%s: 1 region of %zu points\n", path.c_str(), total);
        } else {
            std::printf("%s: %zu regions of %zu to %zu points, %zu points in all\n", path.c_str(),
                        contours.size(), smallest, largest, total);
        }
    }
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One way of computing the descriptors of every region of an input.
struct Variant {
    DescriptorKernel path = DescriptorKernel::kAuto;
    std::int32_t threads = 1;
    // One DescriptorPool for all the regions of the input, as the description runs keep one,
    // instead of computeBeamDescriptors' pool of its own per region.
    bool sharedPool = false;
    // Runs only in the rounds the literal loop runs in: too slow for every round.
    bool slow = false;
    std::vector<double> seconds;
};

std::string variantName(const Variant& variant) {
    std::string name = salient::kernelName(variant.path);
    if (variant.path == DescriptorKernel::kAuto) {
        name += std::string(" (") + salient::kernelName(salient::resolveKernel(variant.path)) + ")";
    }
    if (variant.sharedPool) name += ", one pool";
    return name;
}

struct Input {
    std::string name;
    std::vector<Contour> regions;
    std::vector<std::size_t> offsets;  // where each region's rows start in the values
    std::size_t points = 0;
    double angles = 0;  // turning angles the literal loop takes over all regions
};

Input loadInput(const std::string& dir, const std::string& base) {
    Input input;
    input.name = base;
    salient::Result<std::vector<Contour>> read =
        salient::bench::readRegionFile(dir + "/" + base + ".region");
    if (!read.ok()) {
        std::fprintf(stderr, "%s\n", read.message().c_str());
        std::exit(1);
    }
    input.regions = std::move(read).value();
    for (const Contour& contour : input.regions) {
        input.offsets.push_back(input.points * kRow);
        input.points += contour.size();
        const auto n = static_cast<std::int32_t>(contour.size());
        input.angles += static_cast<double>(n) * (salient::descriptorWindowCount(n) - 1);
    }
    return input;
}

void describeAll(const Input& input, const Variant& variant, std::vector<double>& values) {
    const auto rowsOf = [&](std::size_t r) {
        return std::span<double>(values.data() + input.offsets[r], input.regions[r].size() * kRow);
    };
    if (variant.path == DescriptorKernel::kLiteral) {
        // Today's loop: computeBeamDescriptor point by point on the calling thread.
        for (std::size_t r = 0; r < input.regions.size(); ++r) {
            salient::computeBeamDescriptors(input.regions[r], rowsOf(r),
                                            DescriptorKernel::kLiteral);
        }
        return;
    }
    if (!variant.sharedPool) {
        for (std::size_t r = 0; r < input.regions.size(); ++r) {
            (void)salient::computeBeamDescriptors(input.regions[r], rowsOf(r), variant.threads,
                                                  variant.path);
        }
        return;
    }
    salient::DescriptorPool pool(variant.threads, variant.path);
    for (std::size_t r = 0; r < input.regions.size(); ++r) {
        const std::span<double> rows = rowsOf(r);
        (void)pool.describe(input.regions[r], [&](std::int32_t firstPoint,
                                                  std::span<const double> block) {
            std::copy(block.begin(), block.end(),
                      rows.begin() +
                          static_cast<std::ptrdiff_t>(static_cast<std::size_t>(firstPoint) * kRow));
            return true;
        });
    }
}

// The targets for the descriptors alone, literal / variant at least this; 0 for none.
double targetRatio(const std::string& input, const Variant& variant, std::int32_t cores) {
    if (variant.path != DescriptorKernel::kAuto) return 0;
    const bool large = input == "region20000";
    if (variant.threads == 1) return large ? 40 : 20;
    if (variant.threads == cores) return large ? 300 : 100;
    return 0;
}

std::vector<std::int32_t> parseThreadList(const char* text) {
    std::vector<std::int32_t> threads;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const int value = std::atoi(item.c_str());
        if (value >= 1) threads.push_back(value);
    }
    return threads;
}

int compareDescriptors(const std::string& dir, int rounds, int literalRounds,
                       std::vector<std::int32_t> threadCounts) {
    const std::int32_t cores = salient::availableCores();
    threadCounts.push_back(1);
    threadCounts.push_back(cores);
    std::erase_if(threadCounts, [&](std::int32_t t) { return t > cores; });
    std::sort(threadCounts.begin(), threadCounts.end());
    threadCounts.erase(std::unique(threadCounts.begin(), threadCounts.end()), threadCounts.end());

    std::printf(
        "computeBeamDescriptors over every region, in-process: %d interleaved rounds, the literal "
        "loop and the portable path in the first %d of them; medians; %d cores available; the "
        "default path is %s\n\n",
        rounds, literalRounds, cores,
        salient::kernelName(salient::resolveKernel(DescriptorKernel::kAuto)));
    std::printf(
        "| input | path | threads | ms | rounds | literal / this | over 1 thread | per thread | "
        "ns per angle | target |\n|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
    std::fflush(stdout);

    bool allMet = true;
    for (const char* base : {"regions500", "region20000"}) {
        const Input input = loadInput(dir, base);
        std::vector<Variant> variants;
        variants.push_back({DescriptorKernel::kLiteral, 1, false, true, {}});
        for (const std::int32_t t : threadCounts) {
            variants.push_back({DescriptorKernel::kAuto, t, false, false, {}});
        }
        if (input.regions.size() > 1) {
            for (const std::int32_t t : threadCounts) {
                if (t > 1) variants.push_back({DescriptorKernel::kAuto, t, true, false, {}});
            }
        }
        if (salient::resolveKernel(DescriptorKernel::kAuto) != DescriptorKernel::kPortable) {
            variants.push_back({DescriptorKernel::kPortable, 1, false, true, {}});
        }

        std::vector<double> reference(input.points * kRow);
        std::vector<double> values(input.points * kRow);
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < variants.size(); ++k) {
                // Round 0 begins with the literal loop, whose values the others are held to.
                Variant& variant =
                    variants[(k + static_cast<std::size_t>(round)) % variants.size()];
                const bool literal = variant.path == DescriptorKernel::kLiteral;
                if (variant.slow && round >= literalRounds) continue;
                std::vector<double>& out = round == 0 && literal ? reference : values;
                // Every byte is overwritten before the run, so a row left out shows.
                std::memset(out.data(), 0xA5, out.size() * sizeof(double));
                const auto start = Clock::now();
                describeAll(input, variant, out);
                variant.seconds.push_back(
                    std::chrono::duration<double>(Clock::now() - start).count());
                if (&out != &reference &&
                    std::memcmp(out.data(), reference.data(), out.size() * sizeof(double)) != 0) {
                    const std::size_t at = static_cast<std::size_t>(
                        std::mismatch(out.begin(), out.end(), reference.begin()).first -
                        out.begin());
                    return fail("DIFFERENCE: " + input.name + ", " + variantName(variant) + " on " +
                                std::to_string(variant.threads) + " threads: value " +
                                std::to_string(at) + " (point " + std::to_string(at / kRow) +
                                ") differs from the literal loop's");
                }
            }
        }

        const double literalSeconds = median(variants[0].seconds);
        double oneThread = 0;
        for (const Variant& variant : variants) {
            if (variant.path == DescriptorKernel::kAuto && variant.threads == 1) {
                oneThread = median(variant.seconds);
            }
        }
        for (const Variant& variant : variants) {
            const double seconds = median(variant.seconds);
            const double ratio = literalSeconds / seconds;
            std::printf("| %s (%zu points) | %s | %d | %.2f | %zu | %.1f |", input.name.c_str(),
                        input.points, variantName(variant).c_str(), variant.threads, 1e3 * seconds,
                        variant.seconds.size(), ratio);
            if (variant.path == DescriptorKernel::kAuto) {
                const double speedup = oneThread / seconds;
                std::printf(" %.2f | %.2f |", speedup, speedup / variant.threads);
            } else {
                std::printf(" | |");
            }
            std::printf(" %.2f |", 1e9 * seconds / input.angles);
            const double target = targetRatio(input.name, variant, cores);
            if (target > 0) {
                const bool met = ratio >= target;
                allMet = allMet && met;
                std::printf(" >= %g: %s |\n", target, met ? "met" : "NOT MET");
            } else {
                std::printf(" |\n");
            }
            std::fflush(stdout);
        }
    }
    std::printf(
        "\nEvery array of every round identical to the literal loop's, byte for byte. Targets "
        "%s.\n",
        allMet ? "all met" : "NOT all met");
    return 0;
}

int describeOnce(char** argv) {
    const std::optional<DescriptorKernel> path = salient::kernelFromName<DescriptorKernel>(argv[5]);
    if (!path) return fail(std::string("no descriptor path named ") + argv[5]);
    const std::string descriptorDir = argv[3];
    const char* args[] = {"describe-regions", argv[2], argv[3], argv[4], "--threads", argv[6]};
    return salient::bench::timedRun(
        [&](std::ostream& console) {
            std::istringstream input;
            return salient::runDescribeRegions(args, input, console, *path);
        },
        descriptorDir + "/console.txt");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "inputs" && argc == 3) return writeInputs(argv[2]);
    if (mode == "run" && argc == 7) return describeOnce(argv);
    if (mode == "descriptors" && argc >= 3) {
        int rounds = 11;
        int literalRounds = 3;
        std::vector<std::int32_t> threads = {2, 4, 8};
        for (int i = 3; i < argc; ++i) {
            if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
                rounds = std::max(1, std::atoi(argv[i] + 9));
            } else if (std::strncmp(argv[i], "--literal-rounds=", 17) == 0) {
                literalRounds = std::max(1, std::atoi(argv[i] + 17));
            } else if (std::strncmp(argv[i], "--threads=", 10) == 0) {
                threads = parseThreadList(argv[i] + 10);
            } else {
                return fail(std::string("unknown option ") + argv[i]);
            }
        }
        return compareDescriptors(argv[2], std::max(rounds, literalRounds), literalRounds, threads);
    }
    return fail(
        "usage: description_bench inputs DIR | descriptors DIR [--rounds=N] [--literal-rounds=M] "
        "[--threads=LIST] | run REGION_DIR DESCRIPTOR_DIR BASE PATH THREADS");
}
