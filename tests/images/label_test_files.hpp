// Label files of every kind the reader takes or refuses, written with libtiff and libpng or by
// hand, and the samples each holds: what the label-file reader's tests and regions-from-labels'
// rows share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace salient::testing {

// A grid of samples, row after row.
struct LabelSamples {
    int rows = 0;
    int cols = 0;
    std::vector<std::int64_t> values;

    [[nodiscard]] std::int64_t at(int x, int y) const {
        return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) +
                      static_cast<std::size_t>(x)];
    }
};

// rows x cols samples of `bits` (signed or not) that reach both ends of the type's range: pixel
// (0, 0) holds the largest value, pixel (1, 0) the smallest (0, or the most negative), the rest a
// pattern of every size in between.
[[nodiscard]] LabelSamples rangeSamples(int rows, int cols, int bits, bool isSigned);

// How a TIFF is written.
struct TiffLayout {
    int bits = 8;
    int sampleFormat = 1;  // 1 unsigned, 2 signed, 3 floating point
    int photometric = 1;   // 1 min-is-black, 0 min-is-white, 3 palette, 2 RGB
    int samplesPerPixel = 1;
    int compression = 1;  // libtiff's COMPRESSION_* values; 1 none
    int predictor = 1;
    int rowsPerStrip = 0;  // 0: libtiff's default
    int tileSide = 0;      // > 0: square tiles of this side (a multiple of 16) instead of strips
    bool bigTiff = false;
    bool bigEndian = false;
    int fillOrder = 1;  // 2: the least significant bit of a byte first (1-bit images)
};

// A TIFF of one page per item of `pages`, each written as `layout` says (a palette image gets a
// grey ramp as its colour map; samplesPerPixel > 1 repeats each sample); throws when libtiff
// cannot write it. For 32- and 64-bit floating point the samples are written as such.
[[nodiscard]] std::string tiffFile(const std::vector<LabelSamples>& pages,
                                   const TiffLayout& layout);

// A PNG of `samples` with libpng: colour type 0 (grey) of `bits` (1, 2, 4, 8, 16), or another
// colour type (2 RGB, 3 palette, 4 grey and alpha, 6 RGBA) of 8 bits; interlaced on request.
[[nodiscard]] std::string pngFile(const LabelSamples& samples, int bits, int colourType = 0,
                                  bool interlaced = false);

// A classic TIFF written byte by byte: one strip of 32-bit unsigned samples, no SampleFormat tag,
// in the byte order asked for.
[[nodiscard]] std::string handMadeUint32Tiff(const LabelSamples& samples, bool bigEndian);

// The start of a classic little-endian TIFF that announces `width` x `height` 32-bit samples and
// ends before its one strip: what a reader must refuse or fail to hold before it reads a pixel.
[[nodiscard]] std::string tiffHeaderOnly(std::uint32_t width, std::uint32_t height);

// The first bytes of files of formats that carry no labels, each enough to be known by.
[[nodiscard]] std::string jpegStart();
[[nodiscard]] std::string bmpStart();
[[nodiscard]] std::string webpStart();
[[nodiscard]] std::string gifStart();

}  // namespace salient::testing
