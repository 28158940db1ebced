#include "engine/ImageHeader.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <utility>
#include <vector>

#include <SDL_image.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jerror.h>
#include <jpeglib.h>

#include "engine/CheckedFile.h"
#include "engine/XpmCheck.h"

// Where a build's headers are of another SDL_image than configure found.
static_assert(SDL_IMAGE_MAJOR_VERSION == 2 && SDL_IMAGE_MINOR_VERSION == 6,
              "the image checks follow SDL_image 2.6's detection and decoders");

namespace ut {

namespace {

constexpr std::uint64_t saturated = saturatedNumber;

ImageHeader sized(const char* format, std::uint64_t width, std::uint64_t height) {
    return {ImageHeader::Kind::Sized, format, std::min(width, saturated), std::min(height, saturated), {}, 0, {}};
}
ImageHeader unsized(const char* format) { return {ImageHeader::Kind::Unsized, format, 0, 0, {}, 0, {}}; }
ImageHeader refused(const char* format, std::string why) {
    return {ImageHeader::Kind::Refused, format, 0, 0, std::move(why), 0, {}};
}

constexpr std::uint64_t most = ~std::uint64_t(0);
std::uint64_t times(std::uint64_t a, std::uint64_t b) { return a != 0 && b > most / a ? most : a * b; }
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return b > most - a ? most : a + b; }
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }
// The bytes of `count` items of `bits` each, packed.
std::uint64_t packed(std::uint64_t count, std::uint64_t bits) { return ceilDiv(times(count, bits), 8); }

// `header` with the fewest bytes its picture takes in the encoding named.
ImageHeader bounded(ImageHeader header, std::uint64_t least, std::string densest) {
    if (header.kind == ImageHeader::Kind::Sized) {
        header.leastBytes = least;
        header.densest = std::move(densest);
    }
    return header;
}

std::uint64_t magnitude(std::int64_t v) { return std::uint64_t(v < 0 ? -v : v); }
std::int32_t signed32(std::uint32_t v) { return std::int32_t(v); }
std::int16_t signed16(unsigned v) { return std::int16_t(std::uint16_t(v)); }

// TGA has no signature: the extension names it, and SDL_image tries it before any other. Its
// loader refuses image types other than colour-mapped, true-colour and grey, plain or RLE, first.
ImageHeader tga(ByteReader& b) {
    const unsigned type = b.u8(2) & ~8u;
    if (!b.has(0, 16) || type < 1 || type > 3) return unsized("TGA");
    const std::uint64_t pixels = times(b.le16(12), b.le16(14));
    const std::uint64_t pixelBytes = std::max(1u, (b.u8(16) + 7) / 8);
    const ImageHeader h = sized("TGA", b.le16(12), b.le16(14));
    // The loader reads past the end as zeros and gives a picture: every pixel must be there. The
    // pixels follow the image's name and the colour map.
    const std::uint64_t start = 18 + b.u8(0) + (b.u8(1) ? times(b.le16(5), (b.u8(7) + 7) / 8) : 0);
    if (!(b.u8(2) & 8))
        return bounded(h, plus(start, times(pixels, pixelBytes)), "uncompressed TGA of " + std::to_string(pixelBytes) + " bytes a pixel");
    // The loader reads a packet for each row however narrow, from bytes the file never gave once
    // they run out.
    if (b.le16(12) == 0 && b.le16(14) != 0) return refused("TGA", "its run-length TGA has rows of no pixels");
    // A run packet is a count byte and one pixel, for up to 128 pixels; a raw one has its pixels.
    const ImageHeader rle = bounded(h, times(ceilDiv(pixels, 128), 1 + pixelBytes), "run-length TGA in runs of 128 pixels");
    if (!b.has(0, rle.leastBytes)) return rle;
    std::uint64_t at = start;
    for (std::uint64_t covered = 0; covered < pixels;) {
        const int c = b.at(at);
        const std::uint64_t count = unsigned(c & 127) + 1, size = 1 + (c & 128 ? 1 : count) * pixelBytes;
        if (c < 0 || !b.has(at, size)) return refused("TGA", "its TGA data ends before the end of its picture");
        at += size;
        covered += count;
    }
    return rle;
}

// ICO and CUR: the directory's sizes are bytes; the loader reads the bitmap header of an entry,
// whose height counts the mask too. Every entry is looked at: the largest is what counts.
ImageHeader iconOrCursor(ByteReader& b, unsigned type, const char* format) {
    if (b.le16(0) != 0 || b.le16(2) != type || b.le16(4) == 0) return {};
    const unsigned count = b.le16(4);
    // The loader reads every entry of the directory, and one the file cuts short from memory the
    // file never filled.
    if (!b.has(0, 6 + 16 * std::size_t(count)))
        return refused(format, std::string("its ") + format + " directory ends before its last entry");
    std::uint64_t width = 0, height = 0, least = 0;
    bool any = false;
    // Each entry's colours, then its mask of a bit a pixel, uncompressed: the loader may pick any.
    const auto take = [&](std::uint64_t w, std::uint64_t h, unsigned bits) {
        least = std::max(least, plus(times(packed(w, std::max(bits, 1u)), h), times(packed(w, 1), h)));
    };
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t entry = 6 + 16 * std::uint64_t(i);
        const std::uint64_t offset = b.le32(entry + 12);
        const std::uint32_t headerSize = b.le32(offset);
        if (headerSize == 12 && b.has(offset, 8)) {
            width = std::max<std::uint64_t>(width, b.le16(offset + 4));
            height = std::max<std::uint64_t>(height, b.le16(offset + 6) / 2);
            take(b.le16(offset + 4), b.le16(offset + 6) / 2, b.le16(offset + 10));
            any = true;
        } else if (headerSize >= 40 && headerSize <= 4096 && b.has(offset, 12)) {
            width = std::max(width, magnitude(signed32(b.le32(offset + 4))));
            height = std::max(height, magnitude(signed32(b.le32(offset + 8))) / 2);
            // Only uncompressed entries are decoded.
            if (b.le32(offset + 16) == 0)
                take(magnitude(signed32(b.le32(offset + 4))), magnitude(signed32(b.le32(offset + 8))) / 2, b.le16(offset + 14));
            any = true;
        }
    }
    return any ? bounded(sized(format, width, height), least, std::string("an uncompressed ") + format + " entry with its mask")
               : unsized(format);
}

ImageHeader bmp(ByteReader& b) {
    if (!b.is(0, "BM")) return {};
    if (!b.has(14, 4)) return unsized("BMP");
    if (b.le32(14) == 12) {
        if (!b.has(18, 4)) return unsized("BMP");
        const unsigned bits = std::max(1u, b.le16(24));
        return bounded(sized("BMP", b.le16(18), b.le16(20)), times(packed(b.le16(18), bits), b.le16(20)),
                       "uncompressed BMP of " + std::to_string(bits) + " bits a pixel");
    }
    if (!b.has(18, 8)) return unsized("BMP");
    const ImageHeader h = sized("BMP", magnitude(signed32(b.le32(18))), magnitude(signed32(b.le32(22))));
    const unsigned bits = std::max(1u, b.le16(28));
    switch (b.le32(30)) {
    case 0: case 3: case 6:  // rows of pixels, plain or by bit fields
        return bounded(h, times(packed(h.width, bits), h.height), "uncompressed BMP of " + std::to_string(bits) + " bits a pixel");
    case 1: case 2:  // a run is a count and a value, of up to 255 pixels
        return bounded(h, times(ceilDiv(times(h.width, h.height), 255), 2), "run-length BMP in runs of 255 pixels");
    default: return h;
    }
}

// The codes of a GIF image's data blocks as SDL_image's reader takes them: it keeps the last two
// bytes of a block and loads the next one after them whenever it holds no more bits than a code's,
// so a code reaches at most into that block, and a code beyond it would be read from stale bytes.
// A block the file cuts short is taken as none, and ends the data.
class GifCodes {
public:
    enum : int { Ended = -1, Cut = -2, Stale = -3 };
    GifCodes(ByteReader& b, std::uint64_t at) : b(b), at(at) {}

    // The next code of `size` bits, or Ended (the empty block, or a last code the data can't
    // fill, which the decoder takes but never follows), Cut (the file ends before its bits) or Stale.
    // Inlined into the walk, whose loop then keeps the position in a register.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    int next(unsigned size) {
        if (bit + size >= end) {
            const int loaded = load(size);
            if (loaded < 0) return loaded;
        }
        const std::size_t i = bit / 8, shift = bit % 8;
        bit += size;
        const std::uint32_t window = held[i] | std::uint32_t(held[i + 1]) << 8 | std::uint32_t(held[i + 2]) << 16;
        return int(window >> shift & ((1u << size) - 1));
    }

private:
    // The next block after the last two bytes of this one; 0, or what next() gives instead of a code.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    int load(unsigned size) {
        if (done) return cut ? Cut : Ended;
        held[0] = held[std::size_t(end / 8) - 2];
        held[1] = held[std::size_t(end / 8) - 1];
        const int n = b.at(at);
        cut = n < 0 || !b.copy(at + 1, held + 2, std::size_t(n));
        const std::size_t count = cut ? 0 : std::size_t(n);
        at += 1 + count;
        done = count == 0;
        bit = bit - end + 16;
        end = (2 + count) * 8;
        if (bit + size > end) return cut ? Cut : done ? Ended : Stale;
        return 0;
    }

    ByteReader& b;
    std::uint64_t at;
    unsigned char held[2 + 255 + 4] = {};
    std::size_t bit = 16, end = 16;
    bool done = false, cut = false;
};

// Why the LZW data at `at` (its code size byte first) is not handed to the loader, or null. The
// loader follows a code's chain of entries onto a stack and guards only against an entry that
// names itself, so a code beyond the next entry (which no encoder writes) can tie entries into a
// loop that runs past the stack. The codes are walked as it decodes them: to its end code, or
// to one more code than the `pixels` of the picture take. The decoder stops at the last pixel, so
// the blocks need not reach the empty one: a file that ends after the last pixel's code, without
// its block terminator and trailer, decodes as the whole.
const char* gifDataFault(ByteReader& b, std::uint64_t at, std::uint64_t pixels) {
    const unsigned minimum = b.u8(at), clear = 1u << minimum, end = clear + 1;
    constexpr unsigned tableSize = 4096;  // entries are made up to 12-bit codes
    GifCodes codes(b, at + 1);
    // Each code's count of pixels, for where the picture ends: a pixel's code stands for one, the
    // clear and end codes for two, as the decoder's zeroed entries do. A clear code needs no new
    // table: an entry from before it is read only once it is made again.
    std::vector<std::uint32_t> length(std::max(tableSize, clear + 2) + 1, 2);
    std::fill(length.begin(), length.begin() + clear, 1u);
    unsigned size = 0, next = 0;
    const auto reset = [&] {
        size = minimum + 1;
        next = clear + 2;
    };
    reset();
    const char* const beyond = "its GIF data has an LZW code beyond its table's next entry";
    std::uint64_t decoded = 0;
    bool last = false;  // the picture is whole: the decoder may read one more code
    std::uint32_t oldCount = 0;  // the pixels of the code before
    int c;
    do c = codes.next(size);  // the start passes over clear codes
    while (c == int(clear));
    for (bool first = true;; c = codes.next(size)) {
        if (c == GifCodes::Cut) return last ? nullptr : "its GIF data ends before the end of its picture";
        if (c == GifCodes::Stale) return last ? nullptr : "its GIF data has a block too short for the code it ends";
        if (c == GifCodes::Ended) break;
        const unsigned code = unsigned(c);
        std::uint32_t count;  // the code's pixels
        if (!first && code < next && code != clear && code != end) {  // an entry of the table, most codes
            count = length[code];
            if (next < tableSize) {
                length[next] = 1 + oldCount;
                if (++next >= 1u << size && size < 12) ++size;
            }
        } else if (first) {
            // The code after the start or a clear code is a pixel as it stands.
            if (code > end) return beyond;
            count = 1;
        } else if (code == clear) {
            reset();
            first = true;
            continue;
        } else if (code == end) {
            break;
        } else {
            if (code > next || next >= tableSize) return beyond;
            count = length[next] = 1 + oldCount;
            if (++next >= 1u << size && size < 12) ++size;
        }
        decoded += count;
        oldCount = count;
        first = false;
        if (decoded >= pixels) {
            if (last) break;
            last = true;
        }
    }
    return nullptr;
}

// GIF: the logical screen, and the first image's own size, walked to as the loader walks: bytes
// that start no block are skipped one by one. An image without pixels or of an LZW code size
// beyond 12 is passed over after its colour table and code size, and the walk goes on to the
// next, which the loader decodes.
ImageHeader gif(ByteReader& b) {
    if (!b.is(0, "GIF87a") && !b.is(0, "GIF89a")) return {};
    if (!b.has(6, 4)) return unsized("GIF");
    std::uint64_t width = b.le16(6), height = b.le16(8);
    std::uint64_t at = 13;
    if (b.u8(10) & 0x80) at += 3 * (std::uint64_t(2) << (b.u8(10) & 7));
    int c;
    while ((c = b.at(at)) >= 0 && c != ';') {
        ++at;
        if (c == '!') {
            // The loader takes the graphic control block whatever its length, and then reads
            // blocks up to an empty one; it reads the transparency of a block shorter than 4
            // bytes from bytes the file did not give.
            if (b.at(at++) == 0xF9 && b.at(at) >= 0) {
                if (b.at(at) < 4) return refused("GIF", "its GIF has a graphic control block of fewer than 4 bytes");
                at += 1 + std::uint64_t(b.at(at));
            }
            for (int n; (n = b.at(at)) > 0;) at += 1 + std::uint64_t(n);
            ++at;
        } else if (c == ',') {
            if (!b.has(at, 8)) return refused("GIF", "its GIF data ends before its first picture");
            const unsigned w = b.le16(at + 4), h = b.le16(at + 6), flags = b.u8(at + 8);
            width = std::max<std::uint64_t>(width, w);
            height = std::max<std::uint64_t>(height, h);
            at += 9;
            if (flags & 0x80) at += 3 * (std::uint64_t(2) << (flags & 7));
            // The loader passes over an image without pixels or of a code size beyond 12, and
            // decodes the next one.
            if (w == 0 || h == 0 || b.u8(at) > 12) {
                ++at;
                continue;
            }
            // LZW's codes are 12 bits at most, each of at most 4096 pixels.
            const ImageHeader bound = bounded(sized("GIF", width, height), ceilDiv(times(times(w, h), 12), 8 * 4096),
                                              "GIF's LZW at 4096 pixels a 12-bit code");
            if (!b.has(0, bound.leastBytes)) return bound;
            // The loader gives the picture decoded so far where the file ends: its data blocks
            // must hold the codes of every pixel.
            if (const char* why = gifDataFault(b, at, times(w, h))) return refused("GIF", why);
            return bound;
        }
    }
    // The loader reads on from a file cut in a block as if it held more.
    if (c < 0) return refused("GIF", "its GIF data ends before its first picture");
    return sized("GIF", width, height);
}

// libjpeg's reading of a JPEG through `b`, from its start. As SDL_image's source, it gives an end
// marker where the file ends, which the decoder takes for the end of the scan it is in.
struct JpegSource {
    jpeg_source_mgr manager;
    ByteReader* bytes;
    std::uint64_t at;
    JOCTET end[2];
};
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
    bool dataMissing;
};

// Why a JPEG without its end marker is not handed to the decoder, or null. Where the file ends,
// libjpeg zeroes the bits of the scan that the file lacks and warns (JWRN_HIT_MARKER), and in a
// progressive JPEG it leaves the coefficients of the scans never read at the bits they had. A file
// cut after its last scan decodes as the whole; a cut in it or before it pads the picture. The
// walk decodes the coefficients without their transforms, as the decoder does first.
const char* jpegWithoutEndFault(ByteReader& b) {
    const char* const cut = "its JPEG data ends before the end of its picture";
    JpegSource source{};
    source.bytes = &b;
    source.manager.init_source = [](j_decompress_ptr) {};
    source.manager.term_source = [](j_decompress_ptr) {};
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.fill_input_buffer = [](j_decompress_ptr info) -> boolean {
        auto* s = reinterpret_cast<JpegSource*>(info->src);
        std::size_t count = 0;
        const unsigned char* from = s->bytes->span(s->at, count);
        if (!from) {
            s->end[0] = 0xFF;
            s->end[1] = JPEG_EOI;
            from = s->end;
            count = 2;
        }
        s->at += from == s->end ? 0 : count;
        s->manager.next_input_byte = from;
        s->manager.bytes_in_buffer = count;
        return TRUE;
    };
    source.manager.skip_input_data = [](j_decompress_ptr info, long count) {
        auto* s = reinterpret_cast<JpegSource*>(info->src);
        if (count <= 0) return;
        if (std::size_t(count) <= s->manager.bytes_in_buffer) {
            s->manager.next_input_byte += count;
            s->manager.bytes_in_buffer -= std::size_t(count);
            return;
        }
        s->at += std::uint64_t(count) - s->manager.bytes_in_buffer;
        s->manager.bytes_in_buffer = 0;
    };
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->exit, 1); };
    errors.manager.emit_message = [](j_common_ptr common, int level) {
        auto* e = reinterpret_cast<JpegErrors*>(common->err);
        if (level < 0 && e->manager.msg_code == JWRN_HIT_MARKER) e->dataMissing = true;
    };
    const char* volatile why = nullptr;
    // Nothing with a destructor lives between here and the jump back.
    if (setjmp(errors.exit) == 0) {
        jpeg_create_decompress(&info);
        info.src = &source.manager;
        jpeg_read_header(&info, TRUE);
        // Arithmetic coding zeroes missing bits without a word; a scan of some components may be
        // followed by another of the rest, which the file may lack.
        if (info.arith_code || (!info.progressive_mode && jpeg_has_multiple_scans(&info))) {
            why = cut;
        } else {
            info.buffered_image = FALSE;
            jpeg_start_decompress(&info);  // reads every scan of a progressive JPEG
            if (!info.progressive_mode) {
                // Skipped rows are decoded but not transformed; a skip to the end would not decode them.
                jpeg_skip_scanlines(&info, info.output_height - 1);
                JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                           info.output_width * JDIMENSION(info.output_components), 1);
                jpeg_read_scanlines(&info, row, 1);
            }
            if (errors.dataMissing) why = cut;
            for (int c = 0; c < info.num_components && info.progressive_mode && !why; ++c)
                for (int k = 0; k < DCTSIZE2 && !why; ++k)
                    if (info.coef_bits[c][k] != 0) why = cut;
        }
    }
    // An error of libjpeg's is the decoder's too, which gives its reason.
    jpeg_destroy_decompress(&info);
    return why;
}

// JPEG: the markers as SDL_image follows them to tell a JPEG (up to the first scan, or the end
// marker), and the frame headers among them, where the decoder reads the size.
ImageHeader jpeg(ByteReader& b) {
    if (b.at(0) != 0xFF || b.at(1) != 0xD8) return {};
    std::uint64_t at = 2, width = 0, height = 0, blocks = 0;
    bool frame = false, arithmetic = false, scan = false;
    for (;;) {
        if (!b.has(at, 2) || b.at(at) != 0xFF) return {};
        const int marker = b.at(at + 1);
        if (marker == 0xFF) {  // fill byte
            at += 1;
            continue;
        }
        at += 2;
        if (marker == 0xD9) break;
        if (marker >= 0xD0 && marker < 0xD9) continue;
        if (!b.has(at, 2)) return {};
        const std::uint32_t length = b.be16(at);
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && b.has(at, 7)) {
            height = std::max<std::uint64_t>(height, b.be16(at + 3));
            width = std::max<std::uint64_t>(width, b.be16(at + 5));
            blocks = std::max(blocks, times(ceilDiv(b.be16(at + 5), 8), ceilDiv(b.be16(at + 3), 8)));
            arithmetic = arithmetic || marker >= 0xC9;
            frame = true;
        }
        // A length under 2 moves back in SDL_image's unsigned sum: 2^32 - 2 ahead, past any file.
        at += length >= 2 ? length : std::uint64_t(length) + 0xFFFFFFFEu + 2;
        if (marker == 0xDA) {
            scan = true;
            break;
        }
    }
    if (!frame) return unsized("JPEG");
    // Huffman coding spends a bit at least on each block of 8 x 8 pixels; arithmetic coding less.
    const ImageHeader h = arithmetic ? sized("JPEG", width, height)
                                     : bounded(sized("JPEG", width, height), ceilDiv(blocks, 8), "JPEG at a bit a block of 8 x 8 pixels");
    // libjpeg pads a picture whose data ends early and reports success. A file with its end
    // marker is whole: the coded data never holds one (its 0xFF bytes are followed by 0 or a
    // restart). One without it is walked as libjpeg decodes it, where its picture is of a size
    // the engine loads at all.
    if (scan && b.has(0, h.leastBytes))
        for (std::int64_t ff = b.find(at, 0xFF);; ff = b.find(std::uint64_t(ff) + 1, 0xFF)) {
            if (ff < 0) {
                if (exceedsTextureLimit(width, height, maxImageSide)) break;
                if (const char* why = jpegWithoutEndFault(b)) return refused("JPEG", why);
                break;
            }
            if (b.at(std::uint64_t(ff) + 1) == 0xD9) break;
        }
    return h;
}

// Why the LBM body chunk at `at` is not handed to the loader, its bitmap header at `header`, or
// null: it ends before the rows that header declares, where the loader reads on past it and may
// write past its picture; or a ByteRun1 run crosses the end of a plane's row, which the loader
// writes whole past the row it decodes.
const char* lbmBodyFault(ByteReader& b, std::uint64_t header, std::uint64_t at) {
    const char* const cut = "its LBM data ends before the end of its picture";
    const bool chunky = b.is(8, "PBM ");
    const std::uint64_t w = b.be16(header), rows = b.be16(header + 2);
    const unsigned planes = b.u8(header + 8) + (b.u8(header + 9) == 1 ? 1 : 0);
    // PBM rows are even, ILBM rows 16-pixel words a plane.
    const std::uint64_t segment = chunky ? (w + 1) & ~std::uint64_t(1) : (w + 15) / 16 * 2;
    const std::uint64_t need = times(times(segment, chunky ? 1 : planes), rows);
    const std::uint64_t start = at + 8, end = plus(start, b.be32(at + 4));
    if (b.u8(header + 10) != 1) return end - start >= need && b.has(start, std::size_t(need)) ? nullptr : cut;
    // ByteRun1: a count byte n, then n + 1 bytes (n < 128) or one byte for 257 - n (n > 128).
    std::uint64_t made = 0, p = start;
    while (made < need) {
        const int n = p < end ? b.at(p) : -1;
        if (n < 0) return cut;
        std::uint64_t run = 0;
        if (n < 128) run = unsigned(n) + 1, p += unsigned(n) + 2;
        else if (n > 128) run = 257u - unsigned(n), p += 2;
        else p += 1;
        if (p > end || (n != 128 && b.at(p - 1) < 0)) return cut;
        if (made % segment + run > segment) return "its LBM data has a run that crosses the end of a row";
        made += run;
    }
    return nullptr;
}

// LBM: the loader reads chunks up to the first body chunk, each bitmap header over the one
// before, so the last before the body gives the picture it decodes. Every "BMHD" of the file is
// read for the size, wherever the loader's walk of the chunks may find one.
ImageHeader lbm(ByteReader& b) {
    if (!b.is(0, "FORM") || !(b.is(8, "PBM ") || b.is(8, "ILBM"))) return {};
    std::uint64_t header = 0, body = 0;
    bool colourMap = false, holdAndModify = false;
    for (std::uint64_t at = 12; b.has(at, 8) && body == 0; at = plus(at, plus(8, b.be32(at + 4) + (b.be32(at + 4) & 1u)))) {
        if (b.is(at, "BMHD")) header = at + 8;
        colourMap = colourMap || b.is(at, "CMAP");
        // A display mode once set stays set for the picture.
        holdAndModify = holdAndModify || (b.is(at, "CAMG") && (b.be32(at + 8) & 0x800));
        // The loader steps 4 bytes past a display mode chunk whatever its size, and would walk
        // chunks other than these.
        if (b.is(at, "CAMG") && b.be32(at + 4) != 4) return refused("LBM", "its LBM has a display mode chunk of other than 4 bytes");
        if (b.is(at, "BODY")) body = at;
    }
    std::uint64_t width = 0, height = 0;
    bool any = false;
    for (std::uint64_t at = 12; b.at(at + 3) >= 0; ++at)
        if (b.at(at) == 'B' && b.is(at, "BMHD") && b.has(at + 8, 4)) {
            // Rows of ILBM are whole 16-pixel words.
            width = std::max<std::uint64_t>(width, (b.be16(at + 8) + 15u) & ~15u);
            height = std::max<std::uint64_t>(height, b.be16(at + 10));
            any = true;
        }
    if (!any) return unsized("LBM");
    // A body before any bitmap header is decoded as a picture of no pixels.
    if (header == 0 && body != 0) return refused("LBM", "its LBM declares a picture of no pixels");
    if (header == 0 || !b.has(header, 11)) return sized("LBM", width, height);
    const bool chunky = b.is(8, "PBM ");
    const std::uint64_t w = b.be16(header), rows = b.be16(header + 2);
    // The loader writes past a picture of no pixels, and past its palette where a colour map
    // comes with more planes than a palette holds.
    if (w == 0 || rows == 0 || width == 0 || height == 0) return refused("LBM", "its LBM declares a picture of no pixels");
    if (colourMap && !chunky && b.u8(header + 8) > 8) return refused("LBM", "its LBM has a colour map for more than 8 planes");
    // Hold-and-modify takes all but two bits of a pixel as a palette index: the Amiga's modes have
    // 6 and 8 planes, and beyond 12 the loader reads far outside its palette.
    if (holdAndModify && !chunky && b.u8(header + 8) > 8)
        return refused("LBM", "its LBM has hold-and-modify colours for more than 8 planes");
    const unsigned planes = b.u8(header + 8) + (b.u8(header + 9) == 1 ? 1 : 0);
    const std::uint64_t bytes = times(chunky ? (w + 1) & ~std::uint64_t(1) : times(planes, (w + 15) / 16 * 2), rows);
    ImageHeader h = sized("LBM", width, height);
    if (b.u8(header + 10) == 0) h = bounded(h, bytes, "uncompressed LBM");
    else if (b.u8(header + 10) == 1) h = bounded(h, times(ceilDiv(bytes, 128), 2), "LBM's ByteRun1 in runs of 128 bytes");
    if (body != 0 && b.has(0, h.leastBytes))
        if (const char* why = lbmBodyFault(b, header, body)) return refused("LBM", why);
    return h;
}

}  // namespace

// A block of 64 bytes: the bit of each byte from 0xC0 on, and the sum of the low 6 bits of the
// bytes whose bit is in `markers`.
#if defined(__SSE2__)
namespace {
std::uint64_t highBytes(const unsigned char* from) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
        // Bit 7 of each byte and its bit 6 moved up to 7: both set from 0xC0 on.
        bits |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_and_si128(v, _mm_slli_epi16(v, 1))))) << 16 * i;
    }
    return bits;
}
unsigned runLengths(const unsigned char* from, std::uint64_t markers) {
    const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        // The 16 bits spread to a byte each: byte k holds bit k's byte of the mask, tested by its bit.
        __m128i m = _mm_cvtsi32_si128(int(markers >> 16 * i & 0xFFFF));
        m = _mm_unpacklo_epi8(m, m);
        m = _mm_unpacklo_epi16(m, m);
        m = _mm_unpacklo_epi32(m, m);
        m = _mm_cmpeq_epi8(_mm_and_si128(m, bit), bit);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
        sum = _mm_add_epi8(sum, _mm_and_si128(m, _mm_and_si128(v, _mm_set1_epi8(0x3F))));  // 4 x 63 at most
    }
    sum = _mm_sad_epu8(sum, _mm_setzero_si128());
    return unsigned(_mm_cvtsi128_si32(sum)) + unsigned(_mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
}
}  // namespace
#else
namespace {
std::uint64_t highBytes(const unsigned char* from) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= std::uint64_t(from[i] >= 0xC0) << i;
    return bits;
}
unsigned runLengths(const unsigned char* from, std::uint64_t markers) {
    unsigned sum = 0;
    for (int i = 0; i < 64; ++i) sum += unsigned(markers >> i & 1) * (from[i] & 0x3Fu);
    return sum;
}
}  // namespace
#endif

std::size_t pcxRunsInPlace(const unsigned char* from, std::size_t n, std::uint64_t& got, std::uint64_t decoded) {
    std::size_t p = 0;
    // Whole blocks of 64 bytes from a code on, while they leave the count short. A code starts
    // after every byte under 0xC0, so each stretch of bytes from 0xC0 on starts with a run's
    // marker and holds one every second byte; a marker at the block's end takes the next byte.
    constexpr std::uint64_t even = 0x5555555555555555;
    while (p + 64 < n) {
        const std::uint64_t high = highBytes(from + p);
        const std::uint64_t evenStarts = high & ~(high << 1) & even;
        const std::uint64_t ofEvenStarts = ((high + evenStarts) ^ high) & high;  // the carry runs through
        const std::uint64_t markers = (ofEvenStarts & even) | (high & ~ofEvenStarts & ~even);
        const std::uint64_t literals = ~high & ~(markers << 1);
        const std::uint64_t pixels = std::bitset<64>(literals).count() + runLengths(from + p, markers);
        if (got + pixels >= decoded) break;
        got += pixels;
        p += 64 + std::size_t(markers >> 63);
    }
    // The rest a code at a time, up to the code that starts at the last byte.
    for (; p + 1 < n && got < decoded; ++p) {
        const unsigned c = from[p], run = c >= 0xC0;
        got += run ? c & 0x3F : 1;
        p += run;
    }
    return p;
}

namespace {

// PCX: the window's corners, taken as signed and as unsigned: the larger span counts. SDL_image
// takes only a whole 128-byte header of version 5 for PCX; any other goes on to the next format.
ImageHeader pcx(ByteReader& b) {
    if (b.at(0) != 0x0A || b.at(1) != 5 || (b.at(2) != 0 && b.at(2) != 1) || !b.has(0, 128)) return {};
    // The loader takes a row's bytes as a signed number, and a negative one to its allocation.
    if (b.le16(66) >= 0x8000) return refused("PCX", "its PCX declares a negative number of bytes a row");
    const auto span = [&](std::uint64_t low, std::uint64_t high) {
        const std::int64_t asSigned = std::int64_t(signed16(b.le16(high))) - signed16(b.le16(low)) + 1;
        const std::int64_t asUnsigned = std::int64_t(b.le16(high)) - std::int64_t(b.le16(low)) + 1;
        return std::max(magnitude(asSigned), magnitude(asUnsigned));
    };
    const ImageHeader h = sized("PCX", span(4, 8), span(6, 10));
    // Each plane's row of packed pixels, in runs of at most 63 bytes, which go on across rows.
    const std::uint64_t bytes = times(times(packed(h.width, std::max(1u, b.u8(3))), std::max(1u, b.u8(65))), h.height);
    const bool raw = b.u8(2) == 0;
    const ImageHeader least = raw ? bounded(h, plus(128, bytes), "uncompressed PCX")
                                  : bounded(h, times(ceilDiv(bytes, 63), 2), "PCX in runs of 63 bytes");
    if (!b.has(0, least.leastBytes)) return least;
    // The loader gives a picture when its data ends early: the runs must cover the rows it reads,
    // and a palette of 256 colours, after a byte 12, must be whole.
    const std::uint64_t decoded = times(times(b.u8(65), b.le16(66)), h.height);
    std::uint64_t at = 128;
    if (raw) at = plus(at, decoded);
    // A byte from 0xC0 on is a run of its low 6 bits of the byte after it, any other one pixel.
    for (std::uint64_t got = 0; !raw && got < decoded;) {
        std::size_t n = 0;
        const unsigned char* from = b.span(at, n);
        if (n > 1) {  // in place within the block, but for a run at its last byte
            at += pcxRunsInPlace(from, n, got, decoded);
            continue;
        }
        const int c = b.at(at);
        const bool run = c >= 0xC0;
        if (c < 0 || (run && b.at(at + 1) < 0)) return refused("PCX", "its PCX data ends before the end of its picture");
        got += run ? unsigned(c & 0x3F) : 1;
        at += run ? 2 : 1;
    }
    if (b.u8(3) == 8 && b.u8(65) == 1) {
        const std::int64_t mark = b.find(at, 12);
        if (mark >= 0 && !b.has(std::uint64_t(mark) + 1, 768)) return refused("PCX", "its PCX palette ends before its 256th colour");
    }
    return least;
}

ImageHeader png(ByteReader& b) {
    if (!b.is(0, "\x89PNG")) return {};
    if (!b.has(16, 8) || !b.is(12, "IHDR")) return unsized("PNG");
    const ImageHeader h = sized("PNG", b.be32(16), b.be32(20));
    const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned type = b.u8(25);
    const unsigned bits = std::max(1u, b.u8(24)) * std::max(1u, type < 7 ? channels[type] : 1u);
    // Each row's filter byte and pixels, which deflate gives out at most 1032 bytes a byte in: a
    // match of 258 bytes coded in two bits. The signature and IHDR come first.
    const std::uint64_t inflated = times(plus(1, packed(b.be32(16), bits)), b.be32(20));
    return bounded(h, plus(33, ceilDiv(inflated, 1032)), "PNG's deflate at 1032 bytes out a byte in");
}

// PNM: width and height after the magic, with blanks and comments to the end of a line before
// each; a number may follow the magic at once, as the loader reads it.
ImageHeader pnm(ByteReader& b) {
    if (b.at(0) != 'P' || b.at(1) < '1' || b.at(1) > '6') return {};
    std::uint64_t at = 2;
    const auto charAt = [&](std::uint64_t o) { return b.at(o); };
    const auto number = [&](std::uint64_t& value) {
        Comments comments(Comments::Style::Hash);
        for (int c; !comments.code(c = b.at(at)) || isSpace(c); ++at)
            if (c < 0) return false;
        if (!isDigit(b.at(at)) || !scanNumber(charAt, at, value)) return false;
        ++at;  // the byte that ends the number is read with it
        return true;
    };
    std::uint64_t width = 0, height = 0;
    if (!number(width) || !number(height)) return unsized("PNM");
    const ImageHeader h = sized("PNM", width, height);
    const std::uint64_t pixels = times(h.width, h.height);
    // A character a pixel or sample at least in plain text (P1 needs no blanks), a bit a pixel in
    // raw PBM, a byte a sample in raw PGM and PPM.
    switch (b.at(1)) {
    case '1': return bounded(h, pixels, "plain PBM of a character a pixel");
    case '4': return bounded(h, times(packed(h.width, 1), h.height), "raw PBM of a bit a pixel");
    case '2': return bounded(h, pixels, "plain PGM of a character a pixel");
    case '5': return bounded(h, pixels, "raw PGM of a byte a pixel");
    case '3': return bounded(h, times(pixels, 3), "plain PPM of a character a sample");
    default: return bounded(h, times(pixels, 3), "raw PPM of 3 bytes a pixel");
    }
}

// SVG: "<svg" in the first 4095 bytes, before any zero byte.
ImageHeader svg(ByteReader& b) {
    for (std::uint64_t at = 0; at < 4095; ++at) {
        const int c = b.at(at);
        if (c <= 0) return {};
        if (c == '<' && b.is(at, "<svg")) return refused("SVG", "an SVG image's size is known only once it is drawn");
    }
    return {};
}

ImageHeader xcf(ByteReader& b) {
    return b.is(0, "gimp xcf ") ? refused("XCF", "each layer of an XCF image declares a size of its own") : ImageHeader{};
}

// TIFF: the width and length entries of the first directory.
ImageHeader tiff(ByteReader& b) {
    const bool little = b.is(0, "II*");
    if (!(little && b.at(3) == 0) && !(b.is(0, "MM") && b.at(2) == 0 && b.at(3) == '*')) return {};
    const auto u16 = [&](std::uint64_t o) { return little ? b.le16(o) : b.be16(o); };
    const auto u32 = [&](std::uint64_t o) { return little ? b.le32(o) : b.be32(o); };
    const std::uint64_t directory = u32(4);
    if (!b.has(4, 4) || !b.has(directory, 2)) return unsized("TIFF");
    std::uint64_t width = 0, height = 0, bitsPerSample = 1, samples = 1, compression = 1;
    bool hasWidth = false, hasHeight = false;
    for (unsigned i = 0, n = u16(directory); i < n; ++i) {
        const std::uint64_t entry = directory + 2 + 12 * std::uint64_t(i);
        if (!b.has(entry, 12)) break;
        const unsigned tag = u16(entry);
        // The first of the bits per sample, the samples a pixel and the compression, as SHORTs or LONGs.
        if ((tag == 258 || tag == 259 || tag == 277) && (u16(entry + 2) == 3 || u16(entry + 2) == 4)) {
            const bool isShort = u16(entry + 2) == 3;
            const std::uint64_t value = u32(entry + 4) <= (isShort ? 2u : 1u) ? entry + 8 : u32(entry + 8);
            (tag == 258 ? bitsPerSample : tag == 259 ? compression : samples) = isShort ? u16(value) : u32(value);
            continue;
        }
        if (tag != 256 && tag != 257) continue;
        const unsigned type = u16(entry + 2);
        const std::uint64_t count = u32(entry + 4);
        const unsigned bytes = type == 1 || type == 6 ? 1 : type == 3 || type == 8 ? 2 : type == 4 || type == 9 ? 4 : 0;
        if (bytes == 0 || count == 0)
            return refused("TIFF", "its TIFF header stores the size in a form that is not read");
        const std::uint64_t value = count * bytes <= 4 ? entry + 8 : u32(entry + 8);
        if (!b.has(value, bytes)) return unsized("TIFF");
        std::uint64_t v = bytes == 1 ? b.u8(value) : bytes == 2 ? u16(value) : u32(value);
        if (type == 6) v = magnitude(std::int8_t(v));
        if (type == 8) v = magnitude(signed16(unsigned(v)));
        if (type == 9) v = magnitude(signed32(std::uint32_t(v)));
        (tag == 256 ? width : height) = std::max(tag == 256 ? width : height, v);
        (tag == 256 ? hasWidth : hasHeight) = true;
    }
    if (!hasWidth && !hasHeight) return unsized("TIFF");
    const ImageHeader h = sized("TIFF", width, height);
    const std::uint64_t bytes = times(packed(h.width, times(std::max<std::uint64_t>(bitsPerSample, 1), std::max<std::uint64_t>(samples, 1))), h.height);
    switch (compression) {
    case 1: return bounded(h, bytes, "uncompressed TIFF");
    case 2: case 3: case 4: return bounded(h, ceilDiv(h.height, 8), "TIFF's fax coding at a bit a row");
    case 5: return bounded(h, ceilDiv(times(bytes, 12), 8 * 4096), "TIFF's LZW at 4096 bytes a 12-bit code");
    case 6: case 7:
        return bounded(h, ceilDiv(times(ceilDiv(h.width, 8), ceilDiv(h.height, 8)), 8), "TIFF's JPEG at a bit a block of 8 x 8 pixels");
    case 8: case 32946: return bounded(h, ceilDiv(bytes, 1032), "TIFF's deflate at 1032 bytes out a byte in");
    case 32773: return bounded(h, times(ceilDiv(bytes, 128), 2), "TIFF's PackBits in runs of 128 bytes");
    default: return h;  // LZMA, Zstandard, JBIG and the like have no such bound
    }
}

// XPM: the first C string holds "<width> <height> <colours> <characters per pixel>".
ImageHeader xpm(ByteReader& b) {
    if (!b.is(0, "/* XPM */")) return {};
    std::uint64_t at = 9;
    while (b.at(at) >= 0 && b.at(at) != '"') ++at;
    ++at;
    std::uint64_t width = 0, height = 0, colours = 0, characters = 0;
    const auto charAt = [&](std::uint64_t o) { return b.at(o); };
    if (!scanNumber(charAt, at, width) || !scanNumber(charAt, at, height)) return unsized("XPM");
    // The loader takes the colour count and the characters a pixel at their word, into int sums:
    // a count of two billion keeps it for minutes, as many characters crash it. The colour table
    // and a row of pixels must fit in the file, each colour and pixel its characters at least.
    if (width <= std::uint64_t(maxImageSide) && height <= std::uint64_t(maxImageSide) &&
        scanNumber(charAt, at, colours) && scanNumber(charAt, at, characters)) {
        const std::uint64_t least = characters > saturated / (colours + width + 1) ? saturated : (colours + width) * characters;
        if (least > 0 && !b.has(0, least))
            return refused("XPM", "its XPM header declares more colours and pixels than the file holds");
        return bounded(sized("XPM", width, height), times(times(width, height), characters),
                       "XPM of " + std::to_string(characters) + " characters a pixel");
    }
    return sized("XPM", width, height);
}

// XV thumbnails: "P7 332", header lines of at most 1023 bytes (carriage returns dropped), the size
// on the line after "#END_OF_COMMENTS"; a header that ends otherwise is no XV.
ImageHeader xv(ByteReader& b) {
    std::uint64_t at = 0;
    std::string line;
    const auto nextLine = [&] {
        line.clear();
        for (;;) {
            const int c = b.at(at++);
            if (c < 0) return false;
            if (c == '\r') continue;
            if (c == '\n') return true;
            if (line.size() == 1023) return false;
            line += char(c);
        }
    };
    if (!nextLine() || line.compare(0, 6, "P7 332") != 0) return {};
    while (nextLine()) {
        if (line.compare(0, 9, "#BUILTIN:") == 0) return {};
        if (line.compare(0, 16, "#END_OF_COMMENTS") != 0) continue;
        if (!nextLine()) return {};
        const auto charAt = [&](std::uint64_t o) { return o < line.size() ? static_cast<unsigned char>(line[o]) : -1; };
        std::uint64_t p = 0, width = 0, height = 0;
        bool widthNegative = false, heightNegative = false;
        if (scanNumber(charAt, p, width, &widthNegative)) scanNumber(charAt, p, height, &heightNegative);
        // A negative size is no XV (the loader never runs), unless it wraps to any number.
        if ((widthNegative && width != saturated) || (heightNegative && height != saturated)) return {};
        return bounded(sized("XV", width, height), times(std::min(width, saturated), std::min(height, saturated)),
                       "XV of a byte a pixel");
    }
    return {};
}

// WebP: a lossy or lossless bitstream's own size, or the extended format's canvas.
ImageHeader webp(ByteReader& b) {
    if (!b.is(0, "RIFF") || !b.is(8, "WEBP") || !b.is(12, "VP8") ||
        !(b.at(15) == ' ' || b.at(15) == 'L' || b.at(15) == 'X'))
        return {};
    if (b.at(15) == 'X')
        return b.has(24, 6) ? sized("WEBP", std::uint64_t(b.le24(24)) + 1, std::uint64_t(b.le24(27)) + 1) : unsized("WEBP");
    if (b.at(15) == 'L') {
        if (!b.has(20, 5) || b.at(20) != 0x2F) return unsized("WEBP");
        const std::uint32_t bits = b.le32(21);
        return sized("WEBP", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (!b.has(20, 10) || b.at(23) != 0x9D || b.at(24) != 0x01 || b.at(25) != 0x2A) return unsized("WEBP");
    // Lossless WebP can code a picture of one colour in no bits; lossy WebP spends more than a bit
    // on each macroblock's modes, whose probabilities are fixed.
    const unsigned w = b.le16(26) & 0x3FFF, h = b.le16(28) & 0x3FFF;
    return bounded(sized("WEBP", w, h), plus(30, ceilDiv(times(ceilDiv(w, 16), ceilDiv(h, 16)), 8)),
                   "lossy WebP at a bit a macroblock of 16 x 16 pixels");
}

// The bytes and pixels of each QOI op: a run codes (op & 63) + 1 pixels, the others one.
struct QoiOp {
    unsigned char bytes, pixels;
};
const std::array<QoiOp, 256> qoiOps = [] {
    std::array<QoiOp, 256> t{};
    for (unsigned op = 0; op < 256; ++op)
        t[op] = op == 0xFE ? QoiOp{4, 1} : op == 0xFF ? QoiOp{5, 1} : op >> 6 == 2 ? QoiOp{2, 1}
              : op >> 6 == 3 ? QoiOp{1, static_cast<unsigned char>((op & 63) + 1)} : QoiOp{1, 1};
    return t;
}();

// The pixels the ops of QOI `data` code, as the decoder reads them: from byte 14, each op that
// starts 9 bytes or more before the end. An op's place depends on the one before, so one walk
// waits on each byte; four walks from the starts of its quarters take turns instead, and each joins
// the next where it lands on a place that one went through, from where the two are one walk. A
// guess that no walk joins within its first bytes leaves the count to a single walk.
std::uint64_t qoiPixelsCoded(const unsigned char* data, std::size_t size) {
    if (size < 14 + 9) return 0;
    const std::size_t last = size - 9;  // the last place an op may start
    const auto serial = [&] {
        std::uint64_t coded = 0;
        for (std::size_t p = 14; p <= last; p += qoiOps[data[p]].bytes) coded += qoiOps[data[p]].pixels;
        return coded;
    };
    constexpr std::size_t window = 1024;  // the bytes after a guess where the walk before joins it
    if (last - 14 < 4 * window * 8) return serial();
    const std::size_t quarter = (last - 14) / 4;
    const std::size_t s1 = 14 + quarter, s2 = s1 + quarter, s3 = s2 + quarter;
    std::vector<std::uint32_t> seen(3 * window, ~std::uint32_t(0));  // a guessed walk's counts by place
    // Each guessed walk goes through its window first, noting its count at each place.
    const auto through = [&](std::size_t start, std::uint32_t* counts, std::uint64_t& coded) {
        std::size_t p = start;
        for (; p < start + window; p += qoiOps[data[p]].bytes) {
            counts[p - start] = std::uint32_t(coded);
            coded += qoiOps[data[p]].pixels;
        }
        return p;
    };
    std::uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    std::size_t p0 = 14, p1 = through(s1, &seen[0], c1), p2 = through(s2, &seen[window], c2), p3 = through(s3, &seen[2 * window], c3);
    // All four in turn, each in a register, to the start of the next (the last to the end).
    for (bool any = true; any;) {
        any = false;
        if (p0 < s1) c0 += qoiOps[data[p0]].pixels, p0 += qoiOps[data[p0]].bytes, any = true;
        if (p1 < s2) c1 += qoiOps[data[p1]].pixels, p1 += qoiOps[data[p1]].bytes, any = true;
        if (p2 < s3) c2 += qoiOps[data[p2]].pixels, p2 += qoiOps[data[p2]].bytes, any = true;
        if (p3 <= last) c3 += qoiOps[data[p3]].pixels, p3 += qoiOps[data[p3]].bytes, any = true;
    }
    // Then each on into the next's window, to the first place that one went through: the next's
    // count there was counted by this one already.
    std::uint64_t total = c3;
    std::size_t p[] = {p0, p1, p2};
    std::uint64_t c[] = {c0, c1, c2};
    const std::size_t next[] = {s1, s2, s3};
    for (int w = 0; w < 3; ++w) {
        for (; p[w] < next[w] + window && seen[std::size_t(w) * window + (p[w] - next[w])] == ~std::uint32_t(0);
             p[w] += qoiOps[data[p[w]]].bytes)
            c[w] += qoiOps[data[p[w]]].pixels;
        if (p[w] >= next[w] + window) return serial();
        total += c[w] - seen[std::size_t(w) * window + (p[w] - next[w])];
    }
    return total;
}

ImageHeader qoi(ByteReader& b) {
    if (!b.is(0, "qoif")) return {};
    if (!b.has(4, 8)) return unsized("QOI");
    const ImageHeader h = sized("QOI", b.be32(4), b.be32(8));
    const std::uint64_t pixels = times(b.be32(4), b.be32(8));
    // A byte holds a run of 62 pixels at most; a 14-byte header comes before and 8 bytes of end after.
    const std::uint64_t least = plus(22, ceilDiv(pixels, 62));
    if (b.has(0, least)) {
        // The decoder repeats the last pixel where the data ends: every pixel must be coded. It
        // reads the whole file first, as the walk does.
        std::vector<unsigned char> data;
        for (std::size_t n; const unsigned char* from = b.span(data.size(), n);) data.insert(data.end(), from, from + n);
        if (qoiPixelsCoded(data.data(), data.size()) < pixels) return refused("QOI", "its QOI data ends before the end of its picture");
    }
    return bounded(h, least, "QOI in runs of 62 pixels a byte");
}

bool sameText(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

} // namespace

const std::vector<ImageFormat>& imageFormats() {
    static const std::vector<ImageFormat> formats = {
        {"TGA", "tga", true, &tga, nullptr, IMG_LoadTGA_RW},
        {"CUR", "cur", false, [](ByteReader& b) { return iconOrCursor(b, 2, "CUR"); }, nullptr, IMG_LoadCUR_RW},
        {"ICO", "ico", false, [](ByteReader& b) { return iconOrCursor(b, 1, "ICO"); }, nullptr, IMG_LoadICO_RW},
        {"BMP", "bmp", false, &bmp, nullptr, IMG_LoadBMP_RW},
        {"GIF", "gif", false, &gif, nullptr, IMG_LoadGIF_RW},
        {"JPEG", "jpg", false, &jpeg, nullptr, IMG_LoadJPG_RW},
        {"LBM", "lbm", false, &lbm, nullptr, IMG_LoadLBM_RW},
        {"PCX", "pcx", false, &pcx, nullptr, IMG_LoadPCX_RW},
        {"PNG", "png", false, &png, nullptr, IMG_LoadPNG_RW},
        {"PNM", "pnm", false, &pnm, nullptr, IMG_LoadPNM_RW},
        {"SVG", "svg", false, &svg, nullptr, nullptr},
        {"TIFF", "tif", false, &tiff, nullptr, IMG_LoadTIF_RW},
        {"XCF", "xcf", false, &xcf, nullptr, nullptr},
        // SDL_image's XPM reader trusts every row and pixel of the file: the whole of it is checked.
        {"XPM", "xpm", false, &xpm, &xpmDamage, IMG_LoadXPM_RW},
        {"XV", "xv", false, &xv, nullptr, IMG_LoadXV_RW},
        {"WEBP", "webp", false, &webp, nullptr, IMG_LoadWEBP_RW},
        {"QOI", "qoi", false, &qoi, nullptr, IMG_LoadQOI_RW},
    };
    return formats;
}

const ImageFormat* imageFormat(const std::string& name) {
    for (const ImageFormat& format : imageFormats())
        if (name == format.name) return &format;
    return nullptr;
}

ImageHeader readImageHeader(const ByteSource& source, const char* extension) {
    ByteReader b(source);
    for (const ImageFormat& format : imageFormats()) {
        if (format.byExtension && !(extension && sameText(extension, format.extension))) continue;
        ImageHeader h = format.header(b);
        // A format told by its extension is that format, whatever its bytes.
        if (format.byExtension || h.kind != ImageHeader::Kind::Unknown) return h;
    }
    return {};
}

bool exceedsTextureLimit(std::uint64_t width, std::uint64_t height, int limit) {
    const std::uint64_t side = std::uint64_t(std::max(limit, 0));
    return width > side || height > side;
}

std::string shortFileRefusal(const std::string& path, const ImageHeader& header, std::uint64_t length) {
    if (header.kind != ImageHeader::Kind::Sized || length >= header.leastBytes) return {};
    return "Image " + shownPath(path) + " declares " + std::to_string(header.width) + " x " + std::to_string(header.height) +
           " pixels, which its " + std::to_string(length) + " bytes can't hold: " + header.densest + " takes " +
           std::to_string(header.leastBytes) + " bytes at least";
}

std::string imageLibraryRefusal(int major, int minor, int patch) {
    if (major == 2 && minor == 6) return {};
    return "SDL_image " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
           " is linked, but image files are checked as SDL_image 2.6 tells their formats apart: build against 2.6";
}

std::string imageSizeRefusal(const std::string& path, std::uint64_t width, std::uint64_t height, int limit) {
    return "Image " + shownPath(path) + " of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels exceeds the texture limits of " + std::to_string(limit) + " x " + std::to_string(limit);
}

} // namespace ut
