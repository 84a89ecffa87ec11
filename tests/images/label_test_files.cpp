// Label files written with libtiff and libpng into memory, and the few written byte by byte.
#include "images/label_test_files.hpp"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace salient::testing {
namespace {

// A file in memory that libtiff writes, seeks in and reads back.
struct MemoryFile {
    // The whole file so far. It grows as libtiff writes, and tiffFile returns it once the handle
    // is closed.
    std::string bytes;
    // The one position shared by reading, writing and seeking. A seek may set it past the end, and
    // the gap is filled only when something is written there.
    std::uint64_t at = 0;
};

// Reads as much as is left, so a request that crosses the end gets a short count, as from a real
// file.
tmsize_t memoryRead(thandle_t handle, void* out, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    // This must come before the subtraction below, which is unsigned and would wrap to a huge
    // length if the position were past the end.
    if (file->at >= file->bytes.size()) return 0;
    const auto got =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->bytes.size() - file->at);
    std::memcpy(out, file->bytes.data() + file->at, got);
    file->at += got;
    return static_cast<tmsize_t>(got);
}

// Overwrites in place and grows the file only when the write runs past its end. libtiff goes back
// to fill in offsets it could not know earlier, and the bytes behind such a write must stay.
tmsize_t memoryWrite(thandle_t handle, void* in, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const auto count = static_cast<std::size_t>(size);
    // With 100 bytes held, 4 bytes written at 120 make the file 124 long, and the 20 bytes between
    // become zeros.
    if (file->bytes.size() < file->at + count) file->bytes.resize(file->at + count, '\0');
    std::memcpy(file->bytes.data() + file->at, in, count);
    file->at += count;
    return size;
}

// Offsets are unsigned, so a negative one arrives wrapped, and the addition wraps it back: -4 from
// the end of 100 bytes gives 96. The new position is returned, as libtiff expects of a seek.
toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (whence == SEEK_SET) file->at = offset;
    if (whence == SEEK_CUR) file->at += offset;
    if (whence == SEEK_END) file->at = file->bytes.size() + offset;
    return file->at;
}

// There is nothing to release, because the MemoryFile belongs to tiffFile, which still needs its
// bytes after the close.
int memoryClose(thandle_t /*handle*/) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Returning 0 says that the file can't be mapped, which makes libtiff go through memoryRead
// instead.
int memoryMap(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) { return 0; }
void memoryUnmap(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// The bytes of one sample of `layout` holding `value`, in this machine's order (libtiff swaps them
// to the file's).
void appendSample(std::vector<unsigned char>& out, std::int64_t value, const TiffLayout& layout) {
    // Only whole bytes can be appended here. Narrower samples are packed by storedRow and don't
    // reach this function.
    const int bytes = layout.bits / 8;
    if (layout.sampleFormat == 3) {
        // The label is converted to a number of the same value and not copied as a bit pattern, so
        // 7 is stored as 7.0. A floating-point layout of any other width than 32 is written as a
        // double, so 64 is the one that fits.
        if (layout.bits == 32) {
            const auto f = static_cast<float>(value);
            const auto* p = reinterpret_cast<const unsigned char*>(&f);
            out.insert(out.end(), p, p + sizeof f);
        } else {
            const auto d = static_cast<double>(value);
            const auto* p = reinterpret_cast<const unsigned char*>(&d);
            out.insert(out.end(), p, p + sizeof d);
        }
        return;
    }
    // The conversion is modulo 2^64, which gives a negative label its two's complement bits. For
    // -2 at 16 bits the loop appends FE and then FF.
    const auto bits = static_cast<std::uint64_t>(value);
    for (int k = 0; k < bytes; ++k) {
        out.push_back(static_cast<unsigned char>(bits >> (8 * k)));  // little-endian machine
    }
}

// One row of samples x0 .. x0 + width of `samples` as libtiff takes it (samples of fewer than 8
// bits packed, most significant bit first), padded with zeros past the image's last column.
std::vector<unsigned char> storedRow(const LabelSamples& samples, int y, int x0, int width,
                                     const TiffLayout& layout) {
    std::vector<unsigned char> row;
    if (layout.bits < 8) {
        // The bit count is rounded up to whole bytes: 37 samples of 1 bit need 5 bytes, and 37 of
        // 4 bits need 19. Starting from zeros matters, since the samples are then OR-ed in.
        row.assign(static_cast<std::size_t>((width * layout.bits + 7) / 8), 0);
        for (int x = 0; x < width; ++x) {
            // Positions outside the image keep their zeros, which pads the tiles at the right and
            // bottom edges.
            if (x0 + x >= samples.cols || y >= samples.rows) continue;
            const int bit = x * layout.bits;
            const auto value = static_cast<unsigned>(samples.at(x0 + x, y));
            // The first sample takes the highest bits. At 4 bits, x = 0 is shifted by 4 and x = 1
            // by 0, sharing byte 0. The depth must divide 8 and the value must fit in it, or bits
            // would spill into a neighbour.
            row[static_cast<std::size_t>(bit / 8)] |=
                static_cast<unsigned char>(value << (8 - layout.bits - bit % 8));
        }
        return row;
    }
    for (int x = 0; x < width; ++x) {
        const bool inside = x0 + x < samples.cols && y < samples.rows;
        // Every channel gets the same label, so an RGB layout holds grey pixels.
        for (int s = 0; s < layout.samplesPerPixel; ++s) {
            appendSample(row, inside ? samples.at(x0 + x, y) : 0, layout);
        }
    }
    return row;
}

// Writes one page and closes its directory, after which the handle is ready for the next. The tags
// come first because libtiff fixes the layout once pixel data is being written.
void writePage(TIFF* tiff, const LabelSamples& samples, const TiffLayout& layout) {
    // TIFFSetField takes variable arguments and can't check or convert them, so each call casts
    // its value to the type that the tag calls for.
    const auto set = [&](ttag_t tag, auto value) {
        if (TIFFSetField(tiff, tag, value) != 1) throw std::runtime_error("TIFFSetField failed");
    };
    set(TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(samples.cols));
    set(TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(samples.rows));
    set(TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(layout.bits));
    set(TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(layout.samplesPerPixel));
    set(TIFFTAG_SAMPLEFORMAT, static_cast<std::uint16_t>(layout.sampleFormat));
    set(TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(layout.photometric));
    set(TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    set(TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(layout.compression));
    set(TIFFTAG_FILLORDER, static_cast<std::uint16_t>(layout.fillOrder));
    // The predictor is a tag that the codec itself brings along, so it has to be set after the
    // compression, and fails under a codec that has none.
    if (layout.predictor != 1) set(TIFFTAG_PREDICTOR, static_cast<std::uint16_t>(layout.predictor));
    std::vector<std::uint16_t> ramp;
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        // libtiff reads 2^bits entries from each of the three channel arrays, so the ramp must be
        // that long: 256 for 8-bit samples.
        ramp.resize(std::size_t{1} << layout.bits);
        // Colour map entries are 16 bits wide, and a factor of 257 spreads a byte over them
        // exactly: 255 becomes 65535.
        for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint16_t>(i * 257);
        // This tag takes three pointers, one per channel, so it can't go through the helper above.
        // Passing one ramp three times makes a grey palette.
        if (TIFFSetField(tiff, TIFFTAG_COLORMAP, ramp.data(), ramp.data(), ramp.data()) != 1) {
            throw std::runtime_error("TIFFSetField failed");
        }
    }
    // A tile side above 0 chooses tiles and otherwise the page is stored in strips. TIFF wants
    // tile sides to be multiples of 16.
    if (layout.tileSide > 0) {
        set(TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(layout.tileSide));
        set(TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(layout.tileSide));
        // Tiles at the edges are written at full size too. An image of 21 rows and 37 columns with
        // side 16 takes tiles at y 0 and 16 and at x 0, 16 and 32, six in all.
        for (int y = 0; y < samples.rows; y += layout.tileSide) {
            for (int x = 0; x < samples.cols; x += layout.tileSide) {
                std::vector<unsigned char> tile;
                for (int r = 0; r < layout.tileSide; ++r) {
                    const std::vector<unsigned char> row =
                        storedRow(samples, y + r, x, layout.tileSide, layout);
                    tile.insert(tile.end(), row.begin(), row.end());
                }
                if (TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(x),
                                  static_cast<std::uint32_t>(y), 0, 0) < 0) {
                    throw std::runtime_error("TIFFWriteTile failed");
                }
            }
        }
    } else {
        set(TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip > 0
                                      ? static_cast<std::uint32_t>(layout.rowsPerStrip)
                                      : TIFFDefaultStripSize(tiff, 0));
        // Rows go in from top to bottom, since compressed strips can only be written in order.
        for (int y = 0; y < samples.rows; ++y) {
            // The row is a fresh, non-const copy because libtiff may swap its bytes in place when
            // the file's order differs from the machine's.
            std::vector<unsigned char> row = storedRow(samples, y, 0, samples.cols, layout);
            if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
                throw std::runtime_error("TIFFWriteScanline failed");
            }
        }
    }
    // Ends the page and starts an empty directory, so calling this function again on the same
    // handle adds a page to the stack.
    if (TIFFWriteDirectory(tiff) != 1) throw std::runtime_error("TIFFWriteDirectory failed");
}

// What libpng writes into.
void pngWrite(png_structp png, png_bytep data, std::size_t size) {
    // The pointer is the output string that writePngRows registered along with this function.
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), size);
}
// Nothing is buffered, but the function has to exist: given none, libpng would install its
// default, which treats the output pointer as a FILE.
void pngFlush(png_structp /*png*/) {}

// Writes `rows` with libpng; false when it failed. No object with a destructor lives in this
// frame, which libpng's longjmp leaves.
bool writePngRows(std::string* out, png_uint_32 width, png_uint_32 height, int bits, int colourType,
                  bool interlaced, png_bytepp rows) {
    // With no error handlers given, libpng uses its own, which leave a failed call by longjmp to
    // the point set below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The jump target must be set before the calls that can fail. setjmp gives 0 on the first pass
    // and nonzero when libpng jumps back, and then both structures are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_IHDR(png, info, width, height, bits, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // Entry i is the grey i, and all 256 are set. PNG allows no more entries than the bit
        // depth can index, so a palette image has to be written with 8 bits.
        for (int i = 0; i < 256; ++i) {
            palette[i].red = palette[i].green = palette[i].blue = static_cast<png_byte>(i);
        }
        png_set_PLTE(png, info, palette, 256);
    }
    png_write_info(png, info);
    // Takes all rows at once and makes the seven Adam7 passes itself when the image is interlaced,
    // so the caller passes the same plain rows either way.
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Appends the low `size` bytes of a value in the order asked for: 42 in 2 bytes gives 00 2A
// big-endian and 2A 00 little-endian. The size may be at most 4, the width of the value.
void put(std::string& out, std::uint32_t value, int size, bool bigEndian) {
    for (int k = 0; k < size; ++k) {
        const int shift = 8 * (bigEndian ? size - 1 - k : k);
        out += static_cast<char>((value >> shift) & 0xFFU);
    }
}

}  // namespace

// Makes a fixed pattern, the same on every run, that also holds both ends of the range, where a
// wrong sign or width shows first.
LabelSamples rangeSamples(int rows, int cols, int bits, bool isSigned) {
    LabelSamples samples{.rows = rows, .cols = cols, .values = {}};
    // Computed in 64 bits because 2^32, the span at 32 bits, doesn't fit in 32. Signed 16-bit
    // samples, for example, run from -32768 to 32767.
    const std::int64_t span = std::int64_t{1} << bits;
    const std::int64_t lowest = isSigned ? -(span / 2) : 0;
    const std::int64_t highest = lowest + span - 1;
    samples.values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // A pattern of runs, so that every label has pieces, spread over the whole range.
            const std::int64_t step = (x / 3 + y / 2 * 5) % 17;
            // The 17 steps, 0 to 16, are spread evenly over the range. At 8 unsigned bits one step
            // is 255 / 16 = 15, so x = 7, y = 4 gives step 2 + 10 = 12 and the value 180.
            std::int64_t value = lowest + (span - 1) / 16 * step;
            // For 4 bits or fewer the division above gives 0, which would make every sample the
            // lowest. The step itself, reduced to the range, is used instead.
            if (span <= 16) value = lowest + step % span;
            samples.values[static_cast<std::size_t>(y * cols + x)] = value;
        }
    }
    // The pattern can stop short of the top: at 8 bits its highest value is 240. The first sample
    // is therefore set to the maximum and the second to the minimum, so the image needs at least
    // one pixel.
    samples.values[0] = highest;
    if (cols > 1) samples.values[1] = lowest;
    return samples;
}

std::string tiffFile(const std::vector<LabelSamples>& pages, const TiffLayout& layout) {
    // Must outlive the libtiff handle, which keeps a pointer to it.
    MemoryFile file;
    std::string mode = "w";
    // In libtiff's mode string, 8 asks for BigTIFF and b or l for the byte order, so a big-endian
    // BigTIFF is opened with "w8b".
    if (layout.bigTiff) mode += "8";
    mode += layout.bigEndian ? "b" : "l";
    TIFF* tiff = TIFFClientOpen("labels.tif", mode.c_str(), &file, memoryRead, memoryWrite,
                                memorySeek, memoryClose, memorySize, memoryMap, memoryUnmap);
    if (tiff == nullptr) throw std::runtime_error("TIFFClientOpen failed");
    try {
        for (const LabelSamples& page : pages) writePage(tiff, page, layout);
    } catch (...) {
        // The handle has no destructor to free it, so it is closed before the exception goes on to
        // the caller.
        TIFFClose(tiff);
        throw;
    }
    // Closing flushes what libtiff still holds, so the bytes are complete only after this call.
    TIFFClose(tiff);
    return file.bytes;
}

std::string pngFile(const LabelSamples& samples, int bits, int colourType, bool interlaced) {
    // Samples per pixel by PNG colour type: RGB has 3, grey with alpha 2, RGBA 4, and grey and
    // palette 1.
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(samples.rows));
    for (int y = 0; y < samples.rows; ++y) {
        std::vector<png_byte>& row = rows[static_cast<std::size_t>(y)];
        // Packs as storedRow does, highest bits first. It writes one sample per pixel whatever the
        // channel count, which holds because PNG allows depths below 8 only for grey and palette
        // images.
        if (bits < 8) {
            row.assign(static_cast<std::size_t>((samples.cols * bits + 7) / 8), 0);
            for (int x = 0; x < samples.cols; ++x) {
                const int bit = x * bits;
                const auto value = static_cast<unsigned>(samples.at(x, y));
                row[static_cast<std::size_t>(bit / 8)] |=
                    static_cast<png_byte>(value << (8 - bits - bit % 8));
            }
            continue;
        }
        for (int x = 0; x < samples.cols; ++x) {
            const auto value = static_cast<std::uint32_t>(samples.at(x, y));
            for (int c = 0; c < channels; ++c) {
                // PNG stores 16-bit samples high byte first, and libpng is not asked to swap, so
                // the rows are built in that order on any machine.
                if (bits == 16) row.push_back(static_cast<png_byte>(value >> 8));
                row.push_back(static_cast<png_byte>(value));
            }
        }
    }
    // The pointers refer to the rows' own buffers, so the rows must not change from here until the
    // write is over.
    std::vector<png_bytep> pointers;
    for (std::vector<png_byte>& row : rows) pointers.push_back(row.data());
    std::string out;
    if (!writePngRows(&out, static_cast<png_uint_32>(samples.cols),
                      static_cast<png_uint_32>(samples.rows), bits, colourType, interlaced,
                      pointers.data())) {
        // The exception is thrown here and not inside writePngRows, so that libpng's jump stays
        // within a frame that has nothing to destroy.
        throw std::runtime_error("libpng could not write the PNG");
    }
    return out;
}

// Builds a one-strip, uncompressed file without libtiff, so the reader is also tested on bytes
// that its own library did not write. The fixed layout is relied on by tiffHeaderOnly and by the
// test that patches the compression.
std::string handMadeUint32Tiff(const LabelSamples& samples, bool bigEndian) {
    // Header, then the directory of 10 entries, then the one strip.
    std::string out = bigEndian ? "MM" : "II";
    put(out, 42, 2, bigEndian);
    // The directory's offset: it starts right after these 8 bytes of header.
    put(out, 8, 4, bigEndian);
    const std::uint32_t entries = 10;
    // Header, entry count, ten entries of 12 bytes and the 4-byte link to a next directory: 8 + 2
    // + 120 + 4 puts the strip at byte 134. Adding an entry means raising the count above.
    const std::uint32_t stripAt = 8 + 2 + entries * 12 + 4;
    const auto count = static_cast<std::uint32_t>(samples.values.size());
    put(out, entries, 2, bigEndian);
    const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
        put(out, tag, 2, bigEndian);
        put(out, type, 2, bigEndian);
        put(out, 1, 4, bigEndian);
        // A SHORT sits at the start of the 4-byte value field, followed by padding. Written as 4
        // bytes it would be misplaced in a big-endian file, where 32 must read 00 20 00 00.
        if (type == 3) {
            put(out, value, 2, bigEndian);
            put(out, 0, 2, bigEndian);
        } else {
            put(out, value, 4, bigEndian);
        }
    };
    // TIFF wants the entries in ascending order of tag. Width and height are SHORTs here, so each
    // must be below 65536.
    entry(256, 3, static_cast<std::uint32_t>(samples.cols));  // ImageWidth
    entry(257, 3, static_cast<std::uint32_t>(samples.rows));  // ImageLength
    entry(258, 3, 32);                                        // BitsPerSample
    entry(259, 3, 1);                                         // Compression: none
    entry(262, 3, 1);                                         // Photometric: min-is-black
    entry(273, 4, stripAt);                                   // StripOffsets
    entry(277, 3, 1);                                         // SamplesPerPixel
    entry(278, 3, static_cast<std::uint32_t>(samples.rows));  // RowsPerStrip
    entry(279, 4, count * 4);                                 // StripByteCounts
    entry(284, 3, 1);                                         // PlanarConfiguration
    // A next-directory offset of 0 marks this page as the last.
    put(out, 0, 4, bigEndian);
    for (const std::int64_t value : samples.values) {
        put(out, static_cast<std::uint32_t>(value), 4, bigEndian);
    }
    return out;
}

// Makes a file that claims any size while holding no pixels, so the size limit can be tested
// without a huge image. It starts from a valid 1 x 1 file and rewrites the two size entries.
std::string tiffHeaderOnly(std::uint32_t width, std::uint32_t height) {
    const LabelSamples one{.rows = 1, .cols = 1, .values = {1}};
    std::string bytes = handMadeUint32Tiff(one, false);
    // ImageWidth and ImageLength become LONGs: entries 0 and 1, after the 10 bytes of header and
    // count.
    const auto setLong = [&](std::size_t entry, std::uint32_t value) {
        // Type, count and value are replaced and the tag is kept. The new 10 bytes take the place
        // of 10 old ones, so no offset moves: for entry 0 they are bytes 12 to 21. LONG is needed
        // because 4294967295 doesn't fit in a SHORT.
        std::string field;
        put(field, 4, 2, false);
        put(field, 1, 4, false);
        put(field, value, 4, false);
        bytes.replace(10 + entry * 12 + 2, 10, field);
    };
    setLong(0, width);
    setLong(1, height);
    // Drops the single 4-byte sample, so the file ends at byte 134, just where its strip should
    // begin.
    return bytes.substr(0, bytes.size() - 4);
}

// The length is passed here and in the three functions below because the bytes include zeros, at
// which a string built from the literal alone would end. Each holds just the opening bytes of its
// format, not a whole image.
std::string jpegStart() { return std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0", 14); }
std::string bmpStart() { return std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18); }
std::string webpStart() { return std::string("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0", 20); }
std::string gifStart() { return std::string("GIF89a\x01\0\x01\0\x80\0\0", 13); }

}  // namespace salient::testing
