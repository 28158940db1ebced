// Writes seed files for image_fuzz into the folder given as the only argument: small valid files
// of each format the engine hands to SDL_image, written from the formats' definitions (BMP by
// SDL itself too), each after the byte that picks its extension.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/ImageHeader.h"

namespace {

using Bytes = std::string;

// Writes 16 bits little-endian, low byte first, and drops the higher bits: le16(0x1234) gives
// 0x34, 0x12. le32 joins two halves the same way, so le32(0x01020304) gives 04 03 02 01.
Bytes le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
Bytes le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
// Writes high byte first, as IFF, QOI and big-endian TIFF want: be32(0x01020304) gives 01 02 03
// 04.
Bytes be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
Bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
// Each int becomes one byte, and only its low eight bits are kept.
Bytes bytes(std::initializer_list<int> list) {
    Bytes s;
    for (int c : list) s += char(c);
    return s;
}
Bytes repeat(const Bytes& b, int n) {
    Bytes s;
    for (int i = 0; i < n; ++i) s += b;
    return s;
}

// Each seed's format, by its name in the formats' table, whose index picks it in image_fuzz.
using Ext = const char*;
// write looks each name up in the formats' table. A name the table lacks fails that seed, and main
// exits with 1.
const Ext XPM = "XPM", PCX = "PCX", LBM = "LBM", XV = "XV", TGA = "TGA", BMP = "BMP", GIF = "GIF", PNM = "PNM",
          ICO = "ICO", CUR = "CUR", QOI = "QOI", WEBP = "WEBP", TIF = "TIFF", JPG = "JPEG";

Bytes xpm() {
    return "/* XPM */\nstatic char *icon[] = {\n\"4 3 3 1\",\n\". c #FF0000\",\n\"# c None\",\n\"o c blue\",\n"
           "\".#o.\",\n\"o#.#\",\n\"....\"};\n";
}
// After the four counts come a hotspot and XPMEXT. Pixels take two characters each, so a row of
// three is six characters. Colours carry several keys, comments sit between strings, and an
// extension block follows the rows.
Bytes xpmWide() {
    return "/* XPM */\nstatic char *icon[] = {\n/* columns rows colours chars-per-pixel */\n\"3 2 3 2 1 1 XPMEXT\",\n"
           "\".. s a m white c #FFFF00000000\",\n\"## g #808 c #00FF00\",\n\"o. g4 black c #0000FF\",\n"
           "/* pixels */\n\"..##o.\",\n\"o...##\",\n\"XPMEXT name data\",\n\"XPMENDEXT\"\n};\n";
}

// PCX: 8 bits a pixel in one plane or three, run-length coded, with the 256-colour palette after.
Bytes pcx(int planes, int bitsPerPixel, int width, int height) {
    // Rounds up to whole bytes, then to an even count: width 5 at 8 bits gives 6, and width 7 at 1
    // bit gives 2.
    const int bytesPerLine = ((width * bitsPerPixel + 7) / 8 + 1) & ~1;
    // Starts the 128-byte header (16 + the 48-byte palette + 6 + 58 of filler): version 5,
    // run-length coding, bits per pixel, the window from (0, 0) to (width - 1, height - 1), and 72
    // dots per inch.
    Bytes h = bytes({0x0A, 5, 1, bitsPerPixel}) + le16(0) + le16(0) + le16(unsigned(width - 1)) + le16(unsigned(height - 1)) +
              le16(72) + le16(72);
    for (int i = 0; i < 16; ++i) h += bytes({i * 16, 255 - i * 16, i * 8});
    h += bytes({0, planes}) + le16(unsigned(bytesPerLine)) + le16(1) + std::string(58, '\0');
    Bytes body;
    // Each plane line is written as runs of two. The top two bits of 0xC2 mark a run and its low
    // six give the count 2, so an even bytesPerLine such as 6 is exactly three runs.
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < planes; ++p)
            for (int x = 0; x < bytesPerLine; x += 2) {
                body += bytes({0xC2, (x * 37 + y * 11 + p) & 0x3F});  // a run of two
            }
    // Only the 8-bit single-plane seed gets the 256-colour palette after its 0x0C marker.
    if (planes == 1 && bitsPerPixel == 8) {
        body += '\x0C';
        for (int i = 0; i < 256; ++i) body += bytes({i, 255 - i, i / 2});
    }
    return h + body;
}

// A chunk of IFF (big-endian sizes) or RIFF (little-endian), padded to an even length.
Bytes iffChunk(const char* id, const Bytes& data) { return Bytes(id) + be32(std::uint32_t(data.size())) + data + (data.size() % 2 ? Bytes(1, '\0') : ""); }
Bytes riffChunk(const char* id, const Bytes& data) { return Bytes(id) + le32(std::uint32_t(data.size())) + data + (data.size() % 2 ? Bytes(1, '\0') : ""); }
// Fields in order: width, height, origin (0, 0), planes, no masking, compression, a pad byte,
// transparent colour 0, aspect 10:11, and a page size equal to the picture.
Bytes bmhd(int width, int height, int planes, int compression) {
    return be16(unsigned(width)) + be16(unsigned(height)) + be16(0) + be16(0) + bytes({planes, 0, compression, 0}) + be16(0) +
           bytes({10, 11}) + be16(unsigned(width)) + be16(unsigned(height));
}
// PBM: one byte a pixel, rows of even length; ILBM: bit planes, each row of whole 16-bit words,
// run-length coded (ByteRun1), and in 6 planes of hold-and-modify colours, told by its display mode.
Bytes lbm(bool planar, bool holdAndModify = false) {
    // PBM's one byte a pixel counts as 8 planes; ILBM has 4 and hold-and-modify 6. CMAP gets 1 <<
    // min(planes, 4) entries, which is 16 in each case.
    const int width = 16, height = 3, planes = holdAndModify ? 6 : planar ? 4 : 8;
    Bytes cmap;
    for (int i = 0; i < (1 << (planes > 4 ? 4 : planes)); ++i) cmap += bytes({i * 16, 255 - i * 16, i * 8});
    Bytes body;
    for (int y = 0; y < height; ++y) {
        if (!planar) {
            for (int x = 0; x < width; ++x) body += char((x + y) & 15);
        } else {
            // A 16-pixel row is one word, so each plane needs two bytes. 0xFF repeats the next
            // byte twice, and a count byte of 1 brings two literal bytes.
            for (int p = 0; p < planes; ++p)  // a run of two bytes, or two literal ones
                body += y % 2 ? bytes({0xFF, (0xA0 >> p) | y}) : bytes({1, 0x5A >> p, y});
        }
    }
    // BMHD's compression is 1 (ByteRun1) only for ILBM. The CAMG chunk with display mode 0x800
    // appears only in the hold-and-modify seed.
    Bytes form = Bytes(planar ? "ILBM" : "PBM ") + iffChunk("BMHD", bmhd(width, height, planes, planar ? 1 : 0)) +
                 iffChunk("CMAP", cmap) + (holdAndModify ? iffChunk("CAMG", be32(0x800)) : Bytes()) + iffChunk("BODY", body);
    // The FORM size counts everything after the size field itself.
    return "FORM" + be32(std::uint32_t(form.size())) + form;
}

// The picture is 4 by 2 pixels, one byte each. The explicit length of 8 keeps the leading zero
// byte.
Bytes xv() { return "P7 332\n#XVVERSION:Version 2.28\n#IMGINFO:4x2 RGB\n#END_OF_COMMENTS\n4 2 255\n" + Bytes("\x00\x1c\xe3\xff\x49\x92\x6d\xb6", 8); }
Bytes xvPlain() { return "P7 332\n#END_OF_COMMENTS\n3 1 255\n" + Bytes("\x10\x20\x30", 3); }

// TGA: colour-mapped, true colour and grey, plain and run-length coded, 16, 24 and 32 bits.
Bytes tga(int type, int bits, bool mapped) {
    // The header has no image ID and a colour map only when mapped (first entry 0, 4 entries of 24
    // bits). Then come origin (0, 0), 4 by 2 pixels and the depth. The descriptor is 0x20 for
    // top-down rows, or 0x28 at 32 bits, which adds 8 alpha bits.
    const int width = 4, height = 2;
    Bytes h = bytes({0, mapped ? 1 : 0, type}) + le16(0) + le16(mapped ? 4 : 0) + bytes({mapped ? 24 : 0}) + le16(0) + le16(0) +
              le16(width) + le16(height) + bytes({bits, bits == 32 ? 0x28 : 0x20});
    if (mapped) h += bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9});
    // Bytes per pixel: 8 bits give 1, 16 give 2, 24 give 3 and 32 give 4.
    const int bpp = (bits + 7) / 8;
    Bytes pixel;
    for (int i = 0; i < bpp; ++i) pixel += char(0x40 + i * 0x30);
    Bytes body;
    // Bit 8 of the type marks run-length coding (types 9, 10, 11). Each row is 0x81, two copies of
    // one pixel, then 0x01 and two raw pixels, making four pixels: the width.
    if (type & 8)
        for (int y = 0; y < height; ++y) body += char(0x80 | 1) + pixel + char(1) + pixel + pixel;  // a run of two, two raw
    else
        body = repeat(pixel, width * height);
    return h + body + "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0";
}

// BMP written by hand: run-length 8 and 4 bits, 1 and 16 bits with bit fields.
Bytes bmp(int bits, int compression) {
    // The palette has 2^bits entries up to 8 bits (256, 16, 2) and none at 16 bits.
    const int width = 5, height = 3, colours = bits <= 8 ? 1 << bits : 0;
    Bytes palette;
    for (int i = 0; i < colours; ++i) palette += bytes({i * 7 & 0xFF, i * 13 & 0xFF, i * 29 & 0xFF, 0});
    // Compression 3 puts three 5-6-5 masks after the 40-byte header.
    Bytes masks = compression == 3 ? le32(0xF800) + le32(0x07E0) + le32(0x001F) : "";
    Bytes body;
    if (compression == 1) {
        // Runs and an end of line; a literal of three (padded to even), a run; a run, the end.
        body = bytes({3, 4, 2, 9, 0, 0, 0, 3, 1, 2, 3, 0, 2, 5, 0, 0, 5, 7, 0, 1});
    } else if (compression == 2) {
        body = bytes({5, 0x12, 0, 0, 4, 0x34, 0, 0, 0, 2, 1, 1, 3, 0x56, 0, 1});
    } else {
        // Rows are padded to four bytes: 5 pixels at 1 bit take 4 bytes, and at 16 bits take 12.
        const int rowBytes = ((width * bits + 31) / 32) * 4;
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < rowBytes; ++i) body += char((i * 0x35 + y * 0x11) & 0xFF);
    }
    // Pixel data starts after the 14-byte file header, the 40-byte info header, the masks and the
    // palette: bmp(8, 1) starts at 14 + 40 + 1024 = 1078.
    const std::uint32_t offset = 14 + 40 + std::uint32_t(masks.size() + palette.size());
    // A positive height makes the rows bottom-up. 2835 pixels a metre is 72 dots per inch.
    return "BM" + le32(offset + std::uint32_t(body.size())) + le32(0) + le32(offset) + le32(40) + le32(width) + le32(height) +
           le16(1) + le16(unsigned(bits)) + le32(unsigned(compression)) + le32(std::uint32_t(body.size())) + le32(2835) +
           le32(2835) + le32(unsigned(colours)) + le32(0) + masks + palette + body;
}

Bytes savedBmp(int depth) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, depth, depth == 8 ? SDL_PIXELFORMAT_INDEX8
                                                                                 : depth == 24 ? SDL_PIXELFORMAT_RGB24
                                                                                               : SDL_PIXELFORMAT_ARGB8888);
    // An empty result makes write refuse the seed, so main reports it and stops.
    if (!s) return {};
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->pitch; ++x) static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = Uint8(x * 31 + y * 7);
    if (s->format->palette)
        for (int i = 0; i < s->format->palette->ncolors; ++i) s->format->palette->colors[i] = SDL_Color{Uint8(i), Uint8(255 - i), 9, 255};
    // SDL_RWFromMem writes into this fixed 4096-byte buffer and can't grow it.
    Bytes out(4096, '\0');
    SDL_RWops* rw = SDL_RWFromMem(&out[0], int(out.size()));
    // freedst 0 leaves rw open, so SDL_RWtell can still tell how many bytes were written.
    const bool ok = SDL_SaveBMP_RW(s, rw, 0) == 0;
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return ok && size > 0 ? out.substr(0, std::size_t(size)) : Bytes();
}

// GIF: LZW codes of three bits, a clear code after every two pixels so that the width never grows.
Bytes lzw(const std::vector<int>& pixels) {
    // Codes are packed least significant bit first. With 2-bit colours, code 4 clears the table
    // and 5 ends the data. After a clear the first code adds no entry and the second adds entry 6,
    // so the table never reaches 8, where codes would widen to four bits.
    Bytes out;
    std::uint32_t acc = 0;
    int bits = 0;
    const auto put = [&](int code) {
        acc |= std::uint32_t(code) << bits;
        bits += 3;
        while (bits >= 8) {
            out += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0) put(4);
        put(pixels[i]);
    }
    put(5);
    // Six pixels make 3 clears, 6 codes and 1 end: 30 bits, which is three full bytes and a fourth
    // holding six bits.
    if (bits > 0) out += char(acc & 0xFF);
    return out;
}
Bytes gif(bool animated) {
    const int width = 3, height = 2;
    // 0x81 sets the global colour table flag with size field 1, giving 2^(1+1) = 4 colours;
    // background index and aspect are 0.
    Bytes g = Bytes(animated ? "GIF89a" : "GIF87a") + le16(width) + le16(height) + bytes({0x81, 0, 0});
    g += bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    const std::vector<int> pixels = {0, 1, 2, 3, 2, 1};
    const Bytes data = lzw(pixels);
    for (int frame = 0; frame < (animated ? 2 : 1); ++frame) {
        // In the animated seed, each frame gets a graphic control extension (transparency flag,
        // delay 10, transparent index 3) and a three-byte comment, each ending in a zero block.
        if (animated) g += bytes({'!', 0xF9, 4, 1, 10, 0, 3, 0}) + bytes({'!', 0xFE, 3, 'a', 'b', 'c', 0});
        // Each frame covers the whole screen, and the second sets the interlace flag 0x40. Then
        // come the minimum code size 2, one sub-block of data.size() bytes, and its zero
        // terminator.
        g += "," + le16(0) + le16(0) + le16(width) + le16(height) + bytes({frame ? 0x40 : 0, 2, int(data.size())}) + data + bytes({0});
    }
    return g + ";";
}

Bytes pnm(int kind) {
    switch (kind) {
        case 1: return "P1\n# bits\n4 2\n0 1 1 0\n1 0 0 1\n";
        case 2: return "P2 3 2 15\n0 5 10 15 7 3\n";
        case 3: return "P3\n2 2\n255\n255 0 0 0 255 0 0 0 255 9 9 9\n";
        // A row of 9 bits takes two bytes: 2 rows, 4 bytes.
        case 4: return "P4\n9 2\n" + bytes({0xA5, 0x80, 0x5A, 0x00});
        case 5: return "P5\n3 2\n255\n" + bytes({0, 128, 255, 1, 2, 3});
        default: return "P6\n2 2\n255\n" + repeat(bytes({200, 100, 50}), 4);
    }
}

// ICO and CUR: one bitmap entry of 32 bits, and one of 8 bits with its palette, each with its mask.
Bytes icon(unsigned type) {
    // The AND mask is 1 bit a pixel with rows padded to 4 bytes, so each of the 4 rows takes 4
    // bytes.
    const int w = 4, h = 4;
    const Bytes mask = repeat(bytes({0x50, 0, 0, 0}), h);
    // A 40-byte BITMAPINFOHEADER (4+4+4+2+2+4+4+16) whose height is doubled to cover image and
    // mask.
    const Bytes image32 = le32(40) + le32(w) + le32(2 * h) + le16(1) + le16(32) + le32(0) + le32(0) + repeat(le32(0), 4) +
                          repeat(bytes({10, 20, 30, 255}), w * h) + mask;
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette += bytes({i, 255 - i, i / 3, 0});
    const Bytes image8 = le32(40) + le32(w) + le32(2 * h) + le16(1) + le16(8) + le32(0) + le32(0) + repeat(le32(0), 4) + palette +
                         repeat(bytes({1, 2, 3, 4}), h) + mask;
    // The first bitmap follows the 6-byte header and two 16-byte entries, at offset 38.
    const std::uint32_t first = 6 + 2 * 16;
    // The header holds type 1 for an icon or 2 for a cursor, and 2 entries. Each entry gives
    // width, height, no colour count, then two 16-bit fields, 1 and the bit count, which a cursor
    // reads as its hotspot. The entry ends with size and offset.
    return le16(0) + le16(type) + le16(2) + bytes({w, h, 0, 0}) + le16(1) + le16(32) + le32(std::uint32_t(image32.size())) +
           le32(first) + bytes({w, h, 0, 0}) + le16(1) + le16(8) + le32(std::uint32_t(image8.size())) +
           le32(first + std::uint32_t(image32.size())) + image32 + image8;
}

// QOI: every kind of chunk once, then the end marker.
Bytes qoi(int channels) {
    // Eight pixels in all: RGB, RGBA, DIFF and LUMA give one each, RUN three and INDEX one,
    // matching the 4 by 2 header.
    Bytes body = bytes({0xFE, 200, 10, 10});             // RGB
    body += bytes({0xFF, 1, 2, 3, 128});                 // RGBA
    body += bytes({0x40 | 0x1B});                         // DIFF
    body += bytes({0x80 | 40, 0x88});                     // LUMA
    body += bytes({0xC0 | 2});                            // RUN of three
    body += bytes({53});                                  // INDEX
    return "qoif" + be32(4) + be32(2) + bytes({channels, 0}) + body + bytes({0, 0, 0, 0, 0, 0, 0, 1});
}

// WebP lossless: a header, no transform, no colour cache, and prefix codes of one symbol each
// (a pixel then takes no bits), or of two for green (a bit a pixel).
class BitWriter {
public:
    // Appends the low count bits of value, least significant first, adding a zero byte at each
    // byte boundary, so out holds ceil(bits / 8) bytes.
    void put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (bits % 8 == 0) out += '\0';
            if (value >> i & 1) out.back() = char(out.back() | (1 << (bits % 8)));
            ++bits;
        }
    }
    Bytes out;

private:
    int bits = 0;
};
Bytes webp(bool twoGreens, bool extended) {
    const int width = 3, height = 2;
    BitWriter w;
    // The lossless signature byte comes first, then width - 1 and height - 1 in 14 bits each: 2
    // and 1.
    w.put(0x2F, 8);
    w.put(width - 1, 14);
    w.put(height - 1, 14);
    w.put(1, 1);  // alpha used
    w.put(0, 3);
    w.put(0, 1);  // no transform
    w.put(0, 1);  // no colour cache
    w.put(0, 1);  // no meta prefix codes
    // A simple prefix code is a flag, the symbol count less one, a bit choosing an 8-bit first
    // symbol, then the symbols. A single-symbol code costs a pixel no bits.
    const auto simple = [&](int first, int second) {
        w.put(1, 1);  // simple code
        w.put(second >= 0 ? 1 : 0, 1);
        w.put(1, 1);  // eight bits for the first symbol
        w.put(std::uint32_t(first), 8);
        if (second >= 0) w.put(std::uint32_t(second), 8);
    };
    simple(200, twoGreens ? 20 : -1);  // green
    simple(90, -1);                    // red
    simple(40, -1);                    // blue
    simple(255, -1);                   // alpha
    simple(0, -1);                     // distance
    // With two green symbols each of the six pixels takes one bit; otherwise the pixels take none.
    if (twoGreens)
        for (int i = 0; i < width * height; ++i) w.put(i % 2, 1);
    const Bytes vp8l = riffChunk("VP8L", w.out);
    Bytes riff = "WEBP";
    // VP8X carries flags 0x10 (alpha) and three reserved bytes, then width - 1 and height - 1 as
    // 24-bit values cut from le32.
    if (extended) riff += riffChunk("VP8X", bytes({0x10, 0, 0, 0}) + le32(width - 1).substr(0, 3) + le32(height - 1).substr(0, 3));
    riff += vp8l;
    return "RIFF" + le32(std::uint32_t(riff.size())) + riff;
}

// TIFF: grey, RGB and palette strips, plain or PackBits, in either byte order.
Bytes tiff(bool little, int kind) {
    const int width = 3, height = 2;
    const auto u16 = [&](unsigned v) { return little ? le16(v) : be16(v); };
    const auto u32 = [&](std::uint32_t v) { return little ? le32(v) : be32(v); };
    const int samples = kind == 1 ? 3 : 1;
    Bytes strip;
    if (kind == 3) {
        strip = bytes({2, 10, 20, 30, 0xFE, 40});  // PackBits, a row apiece: three literals, a run of three
    } else {
        for (int i = 0; i < width * height * samples; ++i) strip += char(i * 40);
    }
    struct Entry {
        unsigned tag, type;
        std::uint32_t value;
    };
    // The tags are ImageWidth, ImageLength, BitsPerSample, Compression (1 none, 32773 PackBits),
    // PhotometricInterpretation (1 grey, 2 RGB, 3 palette), StripOffsets, SamplesPerPixel,
    // RowsPerStrip (the height, so one strip), and StripByteCounts. Type 3 is SHORT and 4 is LONG.
    std::vector<Entry> entries = {{256, 3, width}, {257, 3, height}, {258, 3, 8}, {259, 3, kind == 3 ? 32773u : 1u},
                                  {262, 3, kind == 1 ? 2u : kind == 2 ? 3u : 1u}, {273, 4, 0}, {277, 3, unsigned(samples)},
                                  {278, 3, height}, {279, 4, std::uint32_t(strip.size())}};
    if (kind == 2) entries.push_back({320, 3, 0});
    // The directory holds a 2-byte count, 12 bytes per entry and a 4-byte next offset, so 9
    // entries take 114.
    const std::uint32_t directorySize = 2 + 12 * std::uint32_t(entries.size()) + 4;
    // Out-of-line data follows the header and directory in order: bit counts, colour map, strip.
    // Each offset is taken before its block is counted. Kind 2 with 10 entries puts the map at 134
    // and the strip at 134 + 1536 = 1670.
    std::uint32_t extra = 8 + directorySize;
    Bytes tail;
    const std::uint32_t bitsAt = extra;
    if (kind == 1) {
        // Three SHORTs are 6 bytes, more than the 4-byte value field holds, so they go out of
        // line.
        tail += u16(8) + u16(8) + u16(8);
        extra += 6;
    }
    const std::uint32_t mapAt = extra;
    if (kind == 2) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) tail += u16(unsigned(((i * (c + 1) * 53) & 0xFF) * 257));
        extra += 3 * 256 * 2;
    }
    const std::uint32_t stripAt = extra;
    Bytes t = (little ? Bytes("II*\0", 4) : Bytes("MM\0*", 4)) + u32(8) + u16(unsigned(entries.size()));
    for (Entry e : entries) {
        std::uint32_t count = 1, value = e.value;
        if (e.tag == 273) value = stripAt;
        if (e.tag == 258 && kind == 1) count = 3, value = bitsAt;
        if (e.tag == 320) count = 768, value = mapAt;
        t += u16(e.tag) + u16(e.type) + u32(count);
        // A single SHORT fills the first two bytes of the value field, zero-padded. A LONG or an
        // offset takes all four.
        t += e.type == 3 && count == 1 ? u16(value) + u16(0) : u32(value);
    }
    // Next offset 0 ends the directory chain, and the tail and strip land at the offsets computed
    // above.
    return t + u32(0) + tail + strip;
}

// A JPEG that SDL_image writes, baseline, and the same without its end marker.
Bytes savedJpeg() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 19, 11, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) return {};
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->pitch; ++x) static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = Uint8(x * 29 + y * 13);
    Bytes out(65536, '\0');
    SDL_RWops* rw = SDL_RWFromMem(&out[0], int(out.size()));
    const bool ok = IMG_SaveJPG_RW(s, rw, 0, 80) == 0;
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return ok && size > 0 ? out.substr(0, std::size_t(size)) : Bytes();
}

// The first byte is the format's index in ut::imageFormats(). image_fuzz takes data[0] %
// formats.size(), which returns that index while the table has at most 256 entries. The function
// fails on empty data, an unknown name, or a failed open or write.
bool write(const std::string& dir, const std::string& name, Ext ext, const Bytes& data) {
    if (data.empty()) return false;
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto& formats = ut::imageFormats();
    const ut::ImageFormat* format = ut::imageFormat(ext);
    if (!format) return false;
    const char selector = char(format - formats.data());
    const bool ok = std::fwrite(&selector, 1, 1, f) == 1 && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose is checked because buffered bytes are flushed there.
    return std::fclose(f) == 0 && ok;
}

} // namespace

// Exits 2 with a usage line unless given one folder. It exits 1 at the first seed not written,
// leaving earlier seeds on disk, and 0 once all are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    struct Seed {
        std::string name;
        Ext ext;
        Bytes data;
    };
    // Names become file names in the folder. jpeg-without-end drops the final two bytes, the JPEG
    // end-of-image marker.
    std::vector<Seed> seeds = {
        {"xpm", XPM, xpm()},
        {"xpm-wide", XPM, xpmWide()},
        {"pcx-8", PCX, pcx(1, 8, 5, 3)},
        {"pcx-24", PCX, pcx(3, 8, 4, 2)},
        {"pcx-1", PCX, pcx(1, 1, 9, 2)},
        {"pcx-4", PCX, pcx(4, 1, 7, 2)},
        {"lbm-pbm", LBM, lbm(false)},
        {"lbm-ilbm", LBM, lbm(true)},
        {"lbm-ham", LBM, lbm(true, true)},
        {"xv", XV, xv()},
        {"xv-plain", XV, xvPlain()},
        {"tga-mapped", TGA, tga(1, 8, true)},
        {"tga-24", TGA, tga(2, 24, false)},
        {"tga-32-rle", TGA, tga(10, 32, false)},
        {"tga-16", TGA, tga(2, 16, false)},
        {"tga-grey-rle", TGA, tga(11, 8, false)},
        {"tga-mapped-rle", TGA, tga(9, 8, true)},
        {"bmp-rle8", BMP, bmp(8, 1)},
        {"bmp-rle4", BMP, bmp(4, 2)},
        {"bmp-1", BMP, bmp(1, 0)},
        {"bmp-16-fields", BMP, bmp(16, 3)},
        {"bmp-saved-8", BMP, savedBmp(8)},
        {"bmp-saved-24", BMP, savedBmp(24)},
        {"bmp-saved-32", BMP, savedBmp(32)},
        {"gif87", GIF, gif(false)},
        {"gif89-two-frames", GIF, gif(true)},
        {"pbm-ascii", PNM, pnm(1)},
        {"pgm-ascii", PNM, pnm(2)},
        {"ppm-ascii", PNM, pnm(3)},
        {"pbm", PNM, pnm(4)},
        {"pgm", PNM, pnm(5)},
        {"ppm", PNM, pnm(6)},
        {"ico", ICO, icon(1)},
        {"cur", CUR, icon(2)},
        {"qoi-rgb", QOI, qoi(3)},
        {"qoi-rgba", QOI, qoi(4)},
        {"webp-lossless", WEBP, webp(false, false)},
        {"webp-lossless-bits", WEBP, webp(true, false)},
        {"webp-extended", WEBP, webp(false, true)},
        {"tiff-grey-le", TIF, tiff(true, 0)},
        {"tiff-rgb-be", TIF, tiff(false, 1)},
        {"tiff-palette-le", TIF, tiff(true, 2)},
        {"tiff-packbits-be", TIF, tiff(false, 3)},
        {"jpeg", JPG, savedJpeg()},
        {"jpeg-without-end", JPG, savedJpeg().substr(0, savedJpeg().size() - 2)},
    };
    for (const Seed& s : seeds)
        if (!write(dir, s.name, s.ext, s.data)) {
            std::fprintf(stderr, "%s: not written\n", s.name.c_str());
            return 1;
        }
    return 0;
}
