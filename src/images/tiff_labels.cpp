// Label TIFFs through libtiff: one sample a pixel of 1, 8, 16 or 32 bits, unsigned or signed
// integers, classic or BigTIFF, strips or tiles, each sample a label as stored (1-bit samples
// unpacked to 0 and 1 whatever the photometric tag says). libtiff's messages reach handlers of this
// file's own, never standard error.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "label_file_parts.hpp"

namespace salient::label_files {
namespace {

// What libtiff's callbacks read from and say.
struct TiffState {
    LabelBytes* bytes = nullptr;
    std::uint64_t offset = 0;
    bool cut = false;        // a read found the file ending, or failing, before what it asked for
    std::string firstError;  // libtiff's own words for the first fault it met
    const std::string* path = nullptr;  // the name libtiff was given, which it names as a module
};

tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t size) {
    auto* state = static_cast<TiffState*>(handle);
    if (size <= 0) return 0;
    const std::size_t got = state->bytes->readAt(
        state->offset, {static_cast<unsigned char*>(out), static_cast<std::size_t>(size)});
    state->offset += got;
    if (got != static_cast<std::size_t>(size)) state->cut = true;
    return static_cast<tmsize_t>(got);
}

tmsize_t tiffWrite(thandle_t /*handle*/, void* /*in*/, tmsize_t /*size*/) { return -1; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* state = static_cast<TiffState*>(handle);
    // Offsets wrap as libtiff's unsigned ones do: a step back is a large unsigned one.
    if (whence == SEEK_SET) {
        state->offset = offset;
    } else if (whence == SEEK_CUR) {
        state->offset += offset;
    } else if (whence == SEEK_END) {
        state->offset = state->bytes->size() + offset;
    } else {
        return static_cast<toff_t>(-1);
    }
    return state->offset;
}

int tiffClose(thandle_t /*handle*/) { return 0; }

toff_t tiffSize(thandle_t handle) { return static_cast<TiffState*>(handle)->bytes->size(); }

// No file is mapped: every byte comes through tiffRead.
int tiffMap(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) { return 0; }
void tiffUnmap(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// The first error is kept, as "<module>: <message>" (the message alone where the module is the
// file's name, which the line names already); returning 1 tells libtiff it was handled, so
// its own handler, which prints, is never called.
int tiffError(TIFF* /*tiff*/, void* user, const char* module, const char* format, va_list args) {
    auto* state = static_cast<TiffState*>(user);
    if (!state->firstError.empty()) return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);  // NOLINT: libtiff's printf-style message
    const bool named = module != nullptr && *module != '\0' && *state->path != module;
    state->firstError = named ? std::string(module) + ": " + text : std::string(text);
    return 1;
}

// Warnings go unheard: a label file that decodes is read.
int tiffWarning(TIFF* /*tiff*/, void* /*user*/, const char* /*module*/, const char* /*format*/,
                va_list /*args*/) {
    return 1;
}

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

Status tiffFault(const Decoding& decoding, const TiffState& state) {
    if (state.cut || state.firstError.empty()) return notAnImage(decoding.path);
    return notAnImage(decoding.path, state.firstError);
}

// The largest block libtiff may ask for at once: the decoded image's bytes, twice over, and room
// for its directories, so a header cannot make it take much more than the pixel limit allows.
tmsize_t mostAllocation(std::uint64_t maxPixels) {
    constexpr std::uint64_t kDirectories = std::uint64_t{64} << 20;
    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<tmsize_t>::max());
    const std::uint64_t pixels = std::min(maxPixels, (kMost - kDirectories) / 8);
    return static_cast<tmsize_t>(pixels * 8 + kDirectories);
}

// The pixel type of a sample of `bits` in `format`, or the line that refuses it.
Result<LabelPixel> pixelOf(const Decoding& decoding, std::uint16_t bits, std::uint16_t format) {
    const std::string size = std::to_string(bits) + "-bit ";
    if (format == SAMPLEFORMAT_IEEEFP) {
        return badLabelImage(decoding.path, "its pixels are " + size +
                                                "floating-point numbers, and labels are 8-, 16- "
                                                "or 32-bit integers");
    }
    if (format == SAMPLEFORMAT_COMPLEXINT || format == SAMPLEFORMAT_COMPLEXIEEEFP) {
        return badLabelImage(decoding.path, "its pixels are " + size +
                                                "complex numbers, and labels are 8-, 16- or 32-bit "
                                                "integers");
    }
    // SAMPLEFORMAT_VOID, data of no stated kind, is read as unsigned, as stored.
    const bool isSigned = format == SAMPLEFORMAT_INT;
    switch (bits) {
        case 1:
            return LabelPixel::kUint8;
        case 8:
            return isSigned ? LabelPixel::kInt8 : LabelPixel::kUint8;
        case 16:
            return isSigned ? LabelPixel::kInt16 : LabelPixel::kUint16;
        case 32:
            return isSigned ? LabelPixel::kInt32 : LabelPixel::kUint32;
        default:
            return badLabelImage(decoding.path, "its pixels are " + size +
                                                    "integers, and labels are 1-, 8-, 16- or "
                                                    "32-bit integers");
    }
}

// Copies `cols` samples of one stored row to `out`: 1-bit samples, most significant bit first,
// become a byte each; wider ones are already in this machine's order.
void copyRow(const unsigned char* stored, std::size_t cols, std::uint16_t bits,
             unsigned char* out) {
    if (bits == 1) {
        for (std::size_t x = 0; x < cols; ++x) {
            out[x] = static_cast<unsigned char>((stored[x / 8] >> (7 - x % 8)) & 1U);
        }
        return;
    }
    std::copy_n(stored, cols * (bits / 8U), out);
}

// The pixels of a tiled image, tile by tile.
bool readTiles(TIFF* tiff, LabelPixels& image, std::uint16_t bits) {
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight) != 1 || tileWidth == 0 ||
        tileHeight == 0) {
        return false;
    }
    const std::uint64_t tileBytes = TIFFTileSize64(tiff);
    const std::uint64_t tileRowBytes = TIFFTileRowSize64(tiff);
    if (tileBytes == 0 || tileRowBytes == 0 || tileRowBytes * tileHeight > tileBytes) return false;
    std::vector<unsigned char> tile(static_cast<std::size_t>(tileBytes));
    const auto rows = static_cast<std::uint64_t>(image.rows);
    const auto cols = static_cast<std::uint64_t>(image.cols);
    const std::size_t sample = sampleBytes(image.pixel);
    for (std::uint64_t y = 0; y < rows; y += tileHeight) {
        for (std::uint64_t x = 0; x < cols; x += tileWidth) {
            if (TIFFReadTile(tiff, tile.data(), static_cast<std::uint32_t>(x),
                             static_cast<std::uint32_t>(y), 0, 0) < 0) {
                return false;
            }
            const std::uint64_t across = std::min<std::uint64_t>(tileWidth, cols - x);
            const std::uint64_t down = std::min<std::uint64_t>(tileHeight, rows - y);
            for (std::uint64_t r = 0; r < down; ++r) {
                copyRow(tile.data() + r * tileRowBytes, across, bits,
                        image.data.get() + ((y + r) * cols + x) * sample);
            }
        }
    }
    return true;
}

// The pixels of an image in strips, each decoded in place where its rows are stored as they are
// held (8 bits or more), or through one strip's buffer (1 bit).
bool readStrips(TIFF* tiff, LabelPixels& image, std::uint16_t bits) {
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const auto rows = static_cast<std::uint64_t>(image.rows);
    const auto cols = static_cast<std::size_t>(image.cols);
    const std::uint64_t perStrip =
        rowsPerStrip == 0 ? rows : std::min<std::uint64_t>(rowsPerStrip, rows);
    const std::uint64_t storedRow = TIFFScanlineSize64(tiff);
    const std::size_t heldRow = cols * sampleBytes(image.pixel);
    if (storedRow == 0 || (bits != 1 && storedRow != heldRow)) return false;
    const std::uint64_t strips = (rows + perStrip - 1) / perStrip;
    if (strips > TIFFNumberOfStrips(tiff)) return false;
    std::vector<unsigned char> strip;
    if (bits == 1) strip.resize(static_cast<std::size_t>(storedRow * perStrip));
    for (std::uint64_t s = 0; s < strips; ++s) {
        const std::uint64_t first = s * perStrip;
        const std::uint64_t down = std::min(perStrip, rows - first);
        const std::uint64_t wanted = down * storedRow;
        unsigned char* out = image.data.get() + first * heldRow;
        void* into = bits == 1 ? static_cast<void*>(strip.data()) : static_cast<void*>(out);
        const tmsize_t got = TIFFReadEncodedStrip(tiff, static_cast<std::uint32_t>(s), into,
                                                  static_cast<tmsize_t>(wanted));
        if (got < 0 || static_cast<std::uint64_t>(got) < wanted) return false;
        if (bits == 1) {
            for (std::uint64_t r = 0; r < down; ++r) {
                copyRow(strip.data() + r * storedRow, cols, bits, out + r * heldRow);
            }
        }
    }
    return true;
}

}  // namespace

Result<LabelPixels> decodeTiffLabels(const Decoding& decoding) {
    TiffState state;
    state.bytes = &decoding.bytes;
    state.path = &decoding.path;
    const std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffError, &state);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffWarning, &state);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), mostAllocation(decoding.request.maxPixels));
    // "m": nothing mapped, every byte read through tiffRead.
    const std::unique_ptr<TIFF, TiffClose> tiff(
        TIFFClientOpenExt(decoding.path.c_str(), "rm", &state, tiffRead, tiffWrite, tiffSeek,
                          tiffClose, tiffSize, tiffMap, tiffUnmap, options.get()));
    if (!tiff) return tiffFault(decoding, state);
    const tdir_t pages = TIFFNumberOfDirectories(tiff.get());
    if (pages == 0) return tiffFault(decoding, state);
    if (Status page = checkPage(decoding.path, pages, decoding.request); !page.ok()) return page;
    if (decoding.request.page && *decoding.request.page != 0 &&
        TIFFSetDirectory(tiff.get(), *decoding.request.page) != 1) {
        return tiffFault(decoding, state);
    }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1) {
        return tiffFault(decoding, state);
    }
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    if (samples != 1) return badLabelImage(decoding.path, channelsDetail(samples));
    if (photometric == PHOTOMETRIC_PALETTE) {
        return badLabelImage(decoding.path,
                             "it is a palette image, and labels are one channel of 8-, 16- or "
                             "32-bit integers");
    }
    const Result<LabelPixel> pixel = pixelOf(decoding, bits, format);
    if (!pixel.ok()) return pixel.status();
    if (width == 0 || height == 0) return notAnImage(decoding.path, "it holds no pixel");
    Result<LabelPixels> pixels = pixelsFor(decoding, width, height, pixel.value());
    if (!pixels.ok()) return pixels;
    pixels.value().pages = pages;
    const bool read = TIFFIsTiled(tiff.get()) != 0 ? readTiles(tiff.get(), pixels.value(), bits)
                                                   : readStrips(tiff.get(), pixels.value(), bits);
    if (!read) return tiffFault(decoding, state);
    return pixels;
}

}  // namespace salient::label_files
