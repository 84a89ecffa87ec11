// Label PNGs through libpng: grey of 1, 2, 4, 8 or 16 bits, each sample a label as stored (packed
// samples unpacked, never scaled; 16-bit ones big-endian in the file, native here). libpng's
// errors end in a longjmp back to the one frame that set it, which holds no object to destroy.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "label_file_parts.hpp"

namespace salient::label_files {
namespace {

// What libpng's callbacks read from and say.
struct PngState {
    LabelBytes* bytes = nullptr;
    std::uint64_t offset = 0;
    bool cut = false;        // the file ended, or a read failed, before libpng had what it read
    std::string firstError;  // libpng's own words for the fault that stopped it
};

void pngRead(png_structp png, png_bytep out, std::size_t size) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    const std::size_t got = state->bytes->readAt(state->offset, {out, size});
    state->offset += got;
    if (got != size) {
        state->cut = true;
        png_error(png, "the file ends early");
    }
}

void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    if (state->firstError.empty()) state->firstError = message;
    png_longjmp(png, 1);
}

// Warnings go unheard: a label file that decodes is read.
void pngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// The header as libpng reads it, up to the first image data.
struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

// Reads the header and sets the reading's transforms: packed samples unpacked to a byte each,
// 16-bit ones swapped to this machine's order. False when libpng stopped.
bool readPngHeader(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    // A PNG's sides may be as long as its format allows: the pixel limit bounds them.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->colourType = png_get_color_type(png, info);
    if (header->colourType == PNG_COLOR_TYPE_GRAY) {
        if (header->bitDepth < 8) png_set_packing(png);
        if (header->bitDepth == 16 && std::endian::native == std::endian::little) {
            png_set_swap(png);
        }
        (void)png_set_interlace_handling(png);
        png_read_update_info(png, info);
    }
    return true;
}

// Decodes every row into `rows`. False when libpng stopped.
bool readPngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// The read struct and its info, destroyed together.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PngReader(PngState& state) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

Status pngFault(const Decoding& decoding, const PngState& state) {
    if (state.cut || state.firstError.empty()) return notAnImage(decoding.path);
    return notAnImage(decoding.path, state.firstError);
}

}  // namespace

Result<LabelPixels> decodePngLabels(const Decoding& decoding) {
    PngState state;
    state.bytes = &decoding.bytes;
    const PngReader reader(state);
    if (reader.png == nullptr || reader.info == nullptr) throw std::bad_alloc();
    png_set_read_fn(reader.png, &state, pngRead);
    PngHeader header;
    if (!readPngHeader(reader.png, reader.info, &header)) return pngFault(decoding, state);
    switch (header.colourType) {
        case PNG_COLOR_TYPE_GRAY:
            break;
        case PNG_COLOR_TYPE_PALETTE:
            return badLabelImage(decoding.path,
                                 "it is a palette image, and labels are one channel of 8-, 16- or "
                                 "32-bit integers");
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return badLabelImage(decoding.path, channelsDetail(2));
        case PNG_COLOR_TYPE_RGB:
            return badLabelImage(decoding.path, channelsDetail(3));
        default:
            return badLabelImage(decoding.path, channelsDetail(4));
    }
    if (Status page = checkPage(decoding.path, 1, decoding.request); !page.ok()) return page;
    Result<LabelPixels> pixels =
        pixelsFor(decoding, header.width, header.height,
                  header.bitDepth == 16 ? LabelPixel::kUint16 : LabelPixel::kUint8);
    if (!pixels.ok()) return pixels;
    LabelPixels& image = pixels.value();
    const std::size_t rowBytes = static_cast<std::size_t>(image.cols) * sampleBytes(image.pixel);
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.rows));
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = image.data.get() + r * rowBytes;
    if (!readPngRows(reader.png, rows.data())) return pngFault(decoding, state);
    return pixels;
}

}  // namespace salient::label_files
