// literal_baseline INPUT OUTPUT PRECISION MODE: the salient-point run as the straightforward
// program writes it, for the timings to measure the tool against: fscanf per number,
// cv::approxPolyDP, the two-pass index mapping, fprintf per value. Same console lines and output
// bytes as the tool on well-formed input; no checks beyond the mode.
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    std::printf("argc: %d\n", argc);
    if (argc < 5) {
        std::printf("Not enough arguments\n");
        return -1;
    }
    const auto precision = static_cast<float>(std::atof(argv[3]));
    const int mode = std::atoi(argv[4]);
    if (mode != 1 && mode != 2) {
        std::printf("4th argument should be 1(write indices) or 2(write points)\n");
        return -1;
    }
    std::FILE* in = std::fopen(argv[1], "r");
    if (in == nullptr) {
        std::printf("Cannot read file %s\n", argv[1]);
        return -1;
    }
    std::FILE* out = std::fopen(argv[2], "w+");
    if (out == nullptr) {
        std::printf("Cannot write file %s\n", argv[2]);
        return -1;
    }
    int count = 0;
    if (std::fscanf(in, "%d", &count) != 1) count = 0;
    std::vector<cv::Point> contour;
    for (int k = 0; k < count; ++k) {
        cv::Point p;
        if (std::fscanf(in, "%d", &p.x) != 1 || std::fscanf(in, "%d", &p.y) != 1) break;
        contour.push_back(p);
    }
    std::fclose(in);
    if (count > 0) {
        std::printf("Compute salient points...\n  %d original contour points\n", count);
        std::vector<cv::Point> approximation;
        cv::approxPolyDP(contour, approximation, static_cast<double>(precision), false);
        const auto m = approximation.size();
        std::fprintf(out, "%d\n", static_cast<int>(m));
        std::printf("  %d salient points\n", static_cast<int>(m));
        if (mode == 1) {
            std::vector<int> indices(m, -1);
            std::size_t k = 0;
            for (int pass = 0; pass < 2 && k < m; ++pass) {
                for (std::size_t j = 0; j < contour.size() && k < m; ++j) {
                    if (contour[j] == approximation[k]) indices[k++] = static_cast<int>(j);
                }
            }
            for (const int index : indices) std::fprintf(out, "%d ", index);
        } else {
            for (const cv::Point& p : approximation) std::fprintf(out, "%d %d ", p.x, p.y);
        }
    }
    std::fclose(out);
    std::printf("%s written\n", argv[2]);
    return 0;
}
