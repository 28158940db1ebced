// The size an image file declares, read before any decoder sees it: each format SDL_image decodes
// here, told apart in its order, with the headers that declare huge pictures in few bytes; and, for
// small files of each format the test can write, the size SDL_image decodes is the size read.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "engine/ImageHeader.h"
#include "png_writer.h"
#include "temp_dir.h"

namespace {

using Kind = ut::ImageHeader::Kind;

std::string le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s += char(c);
    return s;
}

ut::ImageHeader read(const std::string& data, const char* extension) {
    return ut::readImageHeader(
        [&](std::uint64_t offset, void* into, std::size_t size) -> std::size_t {
            if (offset >= data.size()) return 0;
            const std::size_t n = std::min<std::size_t>(size, data.size() - std::size_t(offset));
            std::memcpy(into, data.data() + offset, n);
            return n;
        },
        extension);
}

std::string pngChunk(const char* type, const std::string& data) {
    std::vector<std::uint8_t> out;
    testpng::chunk(out, type, std::vector<std::uint8_t>(data.begin(), data.end()));
    return std::string(out.begin(), out.end());
}
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", be32(width) + be32(height) + bytes({8, 6, 0, 0, 0}));
}

// An 18-byte TGA header of `type` (10: RLE true colour), 32 bits a pixel, top-left origin.
std::string tgaHeader(int type, unsigned width, unsigned height) {
    return bytes({0, 0, type}) + std::string(9, '\0') + le16(width) + le16(height) + bytes({32, 8});
}

// A BMP's file header and BITMAPINFOHEADER, 32 bits a pixel.
std::string bmpHeader(std::int32_t width, std::int32_t height) {
    return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(std::uint32_t(width)) + le32(std::uint32_t(height)) +
           le16(1) + le16(32) + std::string(24, '\0');
}

// A classic TIFF directory with the width and length entries given as (type, value) pairs.
std::string tiffDirectory(bool little, unsigned widthType, std::uint32_t width, unsigned lengthType, std::uint32_t length) {
    const auto u16 = [&](unsigned v) { return little ? le16(v) : be16(v); };
    const auto u32 = [&](std::uint32_t v) { return little ? le32(v) : be32(v); };
    // A value of a SHORT sits in the field's first two bytes.
    const auto value = [&](unsigned type, std::uint32_t v) { return type == 3 ? u16(v) + u16(0) : u32(v); };
    return (little ? std::string("II*\0", 4) : std::string("MM\0*", 4)) + u32(8) + u16(2) + u16(256) + u16(widthType) +
           u32(1) + value(widthType, width) + u16(257) + u16(lengthType) + u32(1) + value(lengthType, length) + u32(0);
}

std::string jpegSegment(int marker, const std::string& body) {
    return bytes({0xFF, marker}) + be16(unsigned(body.size() + 2)) + body;
}
std::string jpegFrame(unsigned width, unsigned height) {
    return jpegSegment(0xC0, bytes({8}) + be16(height) + be16(width) + bytes({1, 1, 0x11, 0}));
}
const std::string soi = bytes({0xFF, 0xD8});
const std::string sos = jpegSegment(0xDA, bytes({1, 1, 0, 0, 63, 0}));

std::string webp(const std::string& chunk) { return "RIFF" + le32(4 + std::uint32_t(chunk.size())) + "WEBP" + chunk; }

// An icon directory of one entry whose bitmap header follows it.
std::string icon(unsigned type, std::int32_t width, std::int32_t height) {
    return le16(0) + le16(type) + le16(1) + bytes({16, 16, 0, 0}) + le16(1) + le16(32) + le32(40) + le32(22) +
           le32(40) + le32(std::uint32_t(width)) + le32(std::uint32_t(height)) + le16(1) + le16(32) + std::string(24, '\0');
}

std::string lbm(const char* kind, unsigned width, unsigned height) {
    return "FORM" + be32(40) + kind + "BMHD" + be32(20) + be16(width) + be16(height) + std::string(16, '\0') + "BODY" +
           be32(0);
}

std::string pcx(int xmin, int ymin, int xmax, int ymax) {
    return bytes({0x0A, 5, 1, 8}) + le16(unsigned(xmin) & 0xFFFF) + le16(unsigned(ymin) & 0xFFFF) +
           le16(unsigned(xmax) & 0xFFFF) + le16(unsigned(ymax) & 0xFFFF) + std::string(116, '\0');
}

} // namespace

TEST(ImageHeader, ReadsTheSizeEachFormatDeclaresInTheDecodersOrder) {
    struct Case {
        const char* name;
        std::string data;
        const char* extension;
        Kind kind;
        const char* format;
        std::uint64_t width, height;
    };
    const std::string pngBytes = pngHeader(30000, 30000) + pngChunk("IDAT", std::string(4, '\0'));
    const Case cases[] = {
        {"PNG", pngHeader(3, 2) + pngChunk("IEND", ""), "png", Kind::Sized, "PNG", 3, 2},
        {"PNG of 30000 x 30000 with no pixels", pngBytes, "png", Kind::Sized, "PNG", 30000, 30000},
        {"PNG whose first chunk is no header", "\x89PNG\r\n\x1a\n" + pngChunk("IDAT", std::string(13, '\0')), "png",
         Kind::Unsized, "PNG", 0, 0},
        {"PNG cut in its header", pngHeader(3, 2).substr(0, 20), "png", Kind::Unsized, "PNG", 0, 0},
        {"PNG largest width", pngHeader(0xFFFFFFFFu, 1), nullptr, Kind::Sized, "PNG", 0xFFFFFFFFu, 1},
        {"38-byte RLE TGA of 30000 x 30000", tgaHeader(10, 30000, 30000) + std::string(20, '\x7F'), "tga", Kind::Sized,
         "TGA", 30000, 30000},
        {"TGA by an extension in capitals", tgaHeader(2, 5, 7), "TGA", Kind::Sized, "TGA", 5, 7},
        {"TGA without its extension is no image", tgaHeader(2, 5, 7), "png", Kind::Unknown, "", 0, 0},
        {"TGA of an image type the loader refuses", tgaHeader(5, 30000, 30000), "tga", Kind::Unsized, "TGA", 0, 0},
        // The extension comes first: a PNG named .tga is read as the TGA it is taken for.
        {"PNG named .tga", pngBytes, "tga", Kind::Unsized, "TGA", 0, 0},
        {"BMP", bmpHeader(4, 3), "bmp", Kind::Sized, "BMP", 4, 3},
        {"BMP top-down", bmpHeader(30000, -30000), "bmp", Kind::Sized, "BMP", 30000, 30000},
        {"BMP of the most negative height", bmpHeader(1, INT32_MIN), "bmp", Kind::Sized, "BMP", 1, 2147483648u},
        {"BMP with an OS/2 header", "BM" + std::string(12, '\0') + le32(12) + le16(40000) + le16(2), "bmp", Kind::Sized,
         "BMP", 40000, 2},
        {"GIF's screen", "GIF89a" + le16(20000) + le16(3) + bytes({0, 0, 0, ';'}), "gif", Kind::Sized, "GIF", 20000, 3},
        {"GIF's first image beyond its screen",
         "GIF87a" + le16(1) + le16(1) + bytes({0x80, 0, 0}) + std::string(6, '\0') + "!" + bytes({0xF9, 4, 0, 0, 0, 0, 0}) +
             "x," + le16(0) + le16(0) + le16(30000) + le16(30000) + bytes({0}),
         "gif", Kind::Sized, "GIF", 30000, 30000},
        // The loader passes over an image of no pixels and decodes the next.
        {"GIF whose first image is empty and second beyond its screen",
         "GIF89a" + le16(3) + le16(2) + bytes({0, 0, 0}) + "," + le16(0) + le16(0) + le16(512) + le16(0) + bytes({0, 2}) +
             bytes({1, 0}) + "," + le16(0) + le16(0) + le16(47743) + le16(21430) + bytes({0, 2, 0, ';'}),
         "gif", Kind::Sized, "GIF", 47743, 21430},
        {"GIF whose first image's code size is beyond 12",
         "GIF89a" + le16(3) + le16(2) + bytes({0, 0, 0}) + "," + le16(0) + le16(0) + le16(577) + le16(3) + bytes({0, 106}) +
             ".##\"," + le16(0) + le16(0) + le16(57244) + le16(65250) + bytes({0, 2, 0, ';'}),
         "gif", Kind::Sized, "GIF", 57244, 65250},
        {"GIF's empty image's colour table is not walked",
         "GIF89a" + le16(3) + le16(2) + bytes({0, 0, 0}) + "," + le16(0) + le16(0) + le16(3) + le16(0) + bytes({0x80, 2}) +
             "," + le16(0) + le16(0) + le16(30000) + le16(30000) + bytes({2, 0, ';'}),
         "gif", Kind::Sized, "GIF", 3, 2},
        // Found by fuzzing: the loader read an uninitialised block length.
        {"GIF cut in an extension before any picture", "GIF89a" + le16(3) + le16(2) + bytes({0, 0, 0}) + "!" + bytes({0xF9}),
         "gif", Kind::Refused, "GIF", 0, 0},
        {"JPEG", soi + jpegSegment(0xE0, std::string(14, 'j')) + bytes({0xFF}) + jpegFrame(640, 480) + sos, "jpg",
         Kind::Sized, "JPEG", 640, 480},
        {"JPEG of 65535 x 65535 in 30 bytes", soi + jpegFrame(65535, 65535) + sos, "jpg", Kind::Sized, "JPEG", 65535, 65535},
        {"JPEG that ends before its frame", soi + bytes({0xFF, 0xD9}), "jpg", Kind::Unsized, "JPEG", 0, 0},
        {"JPEG whose markers break off", soi + "xx" + jpegFrame(65535, 65535) + sos, "jpg", Kind::Unknown, "", 0, 0},
        {"ICO", icon(1, 30000, 60000), "ico", Kind::Sized, "ICO", 30000, 30000},
        {"CUR", icon(2, 32, 64), "cur", Kind::Sized, "CUR", 32, 32},
        {"ICO whose entry lies past the end", icon(1, 30000, 60000).substr(0, 22), "ico", Kind::Unsized, "ICO", 0, 0},
        // Found by fuzzing under valgrind: the loader read the missing entries from memory never set.
        {"ICO cut in its directory", icon(1, 30000, 60000).substr(0, 21), "ico", Kind::Refused, "ICO", 0, 0},
        {"CUR cut in its count of entries", icon(2, 32, 64).substr(0, 5), "cur", Kind::Refused, "CUR", 0, 0},
        {"LBM", lbm("PBM ", 320, 200), "lbm", Kind::Sized, "LBM", 320, 200},
        {"ILBM of 65535 x 65535", lbm("ILBM", 65535, 65535), "iff", Kind::Sized, "LBM", 65536, 65535},
        {"PCX", pcx(0, 0, 7, 3), "pcx", Kind::Sized, "PCX", 8, 4},
        {"PCX whose corners span all of 16 bits", pcx(-32768, 0, 32767, 0), "pcx", Kind::Sized, "PCX", 65536, 1},
        {"PCX header cut at 127 bytes is none", pcx(0, 0, 7, 3).substr(0, 127), "pcx", Kind::Unknown, "", 0, 0},
        // Found by fuzzing: the loader allocates the row it takes as a signed number.
        {"PCX of a negative number of bytes a row", pcx(0, 0, 7, 3).substr(0, 66) + le16(0xFC03) + pcx(0, 0, 7, 3).substr(68),
         "pcx", Kind::Refused, "PCX", 0, 0},
        {"PCX of version 3 is none", "\x0a\x03" + pcx(0, 0, 7, 3).substr(2), "pcx", Kind::Unknown, "", 0, 0},
        // Taken for a PCX, this went to SDL_image's SVG reader unchecked.
        {"cut PCX header holding an SVG tag is an SVG", std::string("\x0a\x05\x01\x01<svg\0\xff", 10), "pcx", Kind::Refused,
         "SVG", 0, 0},
        {"40-byte PPM header", std::string("P6\n30000 30000\n255\n") + std::string(21, '\0'), "ppm", Kind::Sized, "PNM",
         30000, 30000},
        {"PGM with comments", "P5 # made by hand\n# another\n 12\t#x\n34 255\n", "pgm", Kind::Sized, "PNM", 12, 34},
        {"PBM with a width right after its magic", "P130000 2", "pbm", Kind::Sized, "PNM", 30000, 2},
        {"PNM of more than nine digits", "P6 0000000001 12345678901 255\n", "ppm", Kind::Sized, "PNM", 1, 0xFFFFFFFFu},
        {"PNM that ends before its height", "P6 30000", "ppm", Kind::Unsized, "PNM", 0, 0},
        {"SVG", "<?xml version=\"1.0\"?>\n<svg width=\"30000\" height=\"30000\"/>", "svg", Kind::Refused, "SVG", 0, 0},
        {"SVG's tag after a zero byte is none", std::string("text\0<svg/>", 11), "svg", Kind::Unknown, "", 0, 0},
        {"TIFF little-endian", tiffDirectory(true, 4, 30000, 3, 20), "tif", Kind::Sized, "TIFF", 30000, 20},
        {"TIFF big-endian", tiffDirectory(false, 3, 7, 4, 40000), "tiff", Kind::Sized, "TIFF", 7, 40000},
        {"TIFF whose width is a fraction", tiffDirectory(true, 5, 30000, 3, 20), "tif", Kind::Refused, "TIFF", 0, 0},
        {"TIFF whose directory lies past the end", std::string("II*\0", 4) + le32(4096), "tif", Kind::Unsized, "TIFF", 0, 0},
        {"XCF", std::string("gimp xcf file\0", 14) + be32(30000) + be32(30000), "xcf", Kind::Refused, "XCF", 0, 0},
        {"XPM", "/* XPM */\nstatic char *x[] = {\n\"30000 2 1 1\",\n\" c #000000\",\n", "xpm", Kind::Sized, "XPM", 30000, 2},
        {"XPM of two billion colours", "/* XPM */\n\"1 1 2000000000 1\",\n\". c #000000\",\n", "xpm", Kind::Refused,
         "XPM", 0, 0},
        {"XPM of two billion characters a pixel", "/* XPM */\n\"1 1 1 2000000000\",\n", "xpm", Kind::Refused, "XPM", 0, 0},
        {"XPM of a row longer than the file", "/* XPM */\n\"16000 1 1 4000\",\n", "xpm", Kind::Refused, "XPM", 0, 0},
        {"XPM without its values", "/* XPM */\nstatic char *x[] = {\n\"", "xpm", Kind::Unsized, "XPM", 0, 0},
        {"XV", "P7 332\r\n#XVVERSION:1\n#END_OF_COMMENTS\n30000 30000 255\n", "", Kind::Sized, "XV", 30000, 30000},
        {"XV of a negative width is none", "P7 332\n#END_OF_COMMENTS\n-3 4\n", "", Kind::Unknown, "", 0, 0},
        {"XV whose last line has no end is none", "P7 332\n#END_OF_COMMENTS\n30000 30000", "", Kind::Unknown, "", 0, 0},
        {"WebP lossy", webp("VP8 " + le32(10) + bytes({0, 0, 0, 0x9D, 1, 0x2A}) + le16(300) + le16(200)), "webp",
         Kind::Sized, "WEBP", 300, 200},
        {"WebP lossless", webp("VP8L" + le32(5) + bytes({0x2F}) + le32((16383u << 14) | 16383u)), "webp", Kind::Sized,
         "WEBP", 16384, 16384},
        {"WebP canvas of 30000 x 30000",
         webp("VP8X" + le32(10) + le32(0) + le32(29999).substr(0, 3) + le32(29999).substr(0, 3)), "webp", Kind::Sized,
         "WEBP", 30000, 30000},
        {"QOI", "qoif" + be32(30000) + be32(30000) + bytes({4, 0}), "qoi", Kind::Sized, "QOI", 30000, 30000},
        {"empty file", "", "png", Kind::Unknown, "", 0, 0},
        {"zeros", std::string(4096, '\0'), "png", Kind::Unknown, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ut::ImageHeader h = read(c.data, c.extension);
        EXPECT_EQ(int(h.kind), int(c.kind));
        EXPECT_EQ(h.format, c.format);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.why.empty(), c.kind != Kind::Refused);
    }
}

TEST(ImageHeader, RefusesBeyondTheLimitOnEitherSideByFileSizeAndLimit) {
    EXPECT_FALSE(ut::exceedsTextureLimit(16384, 16384, 16384));
    EXPECT_TRUE(ut::exceedsTextureLimit(16385, 1, 16384));
    EXPECT_TRUE(ut::exceedsTextureLimit(1, 16385, 16384));
    EXPECT_TRUE(ut::exceedsTextureLimit(1, 1, 0));
    EXPECT_EQ(ut::imageSizeRefusal("a\n.png", 16385, 1, 16384),
              "Image a\\x0a.png of 16385 x 1 pixels exceeds the texture limits of 16384 x 16384");
}

namespace {

// SDL_image's picture of `data`, as RGBA rows after its size; empty when it decodes none.
std::string decodedPixels(const std::string& data, const char* extension) {
    SDL_Surface* surface = IMG_LoadTyped_RW(SDL_RWFromConstMem(data.data(), int(data.size())), 1, extension);
    std::string pixels;
    if (!surface) return pixels;
    if (SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0)) {
        pixels = std::to_string(rgba->w) + "x" + std::to_string(rgba->h) + ":";
        for (int y = 0; y < rgba->h; ++y) pixels.append(static_cast<const char*>(rgba->pixels) + y * rgba->pitch, std::size_t(rgba->w) * 4);
        SDL_FreeSurface(rgba);
    }
    SDL_FreeSurface(surface);
    return pixels;
}

// A small file of each format that the test can write, and SDL_image can decode.
std::vector<std::pair<std::string, std::string>> smallImages(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    {
        const std::string path = dir.file("rgb.png");
        testpng::write(path, 5, 3, testpng::RGB, std::vector<std::uint8_t>(45, 9));
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files.emplace_back("png", s.str());
    }
    {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 6, 4, 24, SDL_PIXELFORMAT_RGB24);
        const std::string bmp = dir.file("s.bmp"), jpg = dir.file("s.jpg");
        SDL_SaveBMP(surface, bmp.c_str());
        IMG_SaveJPG(surface, jpg.c_str(), 90);
        SDL_FreeSurface(surface);
        for (const auto& [path, ext] : {std::pair{bmp, "bmp"}, std::pair{jpg, "jpg"}}) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            files.emplace_back(ext, s.str());
        }
    }
    files.emplace_back("tga", bytes({0, 0, 2}) + std::string(9, '\0') + le16(3) + le16(2) + bytes({24, 0}) +
                                  std::string(18, '\x40'));
    files.emplace_back("tga", tgaHeader(10, 4, 1) + bytes({0x83, 1, 2, 3, 4}));
    files.emplace_back("ppm", "P6\n# c\n3 2\n255\n" + std::string(18, '\x10'));
    files.emplace_back("pbm", "P1 2 2 0 1 1 0");
    files.emplace_back("qoi", "qoif" + be32(2) + be32(1) + bytes({4, 0, 0xFE, 1, 2, 3, 0xC0, 0, 0, 0, 0, 0, 0, 0, 1}));
    files.emplace_back("gif", "GIF89a" + le16(3) + le16(2) + bytes({0x80, 0, 0, 0, 0, 0, 255, 255, 255}) + "," +
                                  le16(0) + le16(0) + le16(3) + le16(2) + bytes({0, 2, 2, 0x84, 0x51, 0, ';'}));
    files.emplace_back("xpm", "/* XPM */\nstatic char *x[] = {\n\"3 2 1 1\",\n\". c #FF0000\",\n\"...\",\n\"...\"};\n");
    files.emplace_back("pcx", pcx(0, 0, 3, 1));
    files.back().second[65] = 1;   // planes
    files.back().second[66] = 4;   // bytes a line
    files.back().second += std::string(8, '\x01');
    // An uncompressed grey TIFF: width, length, bits, compression, photometric, strip offset, rows, strip bytes.
    {
        std::string t = std::string("II*\0", 4) + le32(8) + le16(8);
        const auto entry = [](unsigned tag, unsigned type, std::uint32_t value) {
            return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
        };
        t += entry(256, 3, 3) + entry(257, 3, 2) + entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 1) +
             entry(273, 4, 8 + 2 + 8 * 12 + 4) + entry(278, 3, 2) + entry(279, 4, 6) + le32(0) + std::string(6, '\x80');
        files.emplace_back("tif", t);
    }
    files.emplace_back("ico", icon(1, 2, 4) + std::string(2 * 2 * 4 + 2 * 4, '\0'));
    files.emplace_back("", "P7 332\n#XVVERSION:\n#END_OF_COMMENTS\n3 2 255\n" + std::string(6, '\x1C'));
    return files;
}

} // namespace

TEST(ImageHeader, SizeReadIsTheSizeSDLImageDecodes) {
    TempDir dir;
    for (const auto& [extension, data] : smallImages(dir)) {
        SCOPED_TRACE("." + extension);
        const ut::ImageHeader h = read(data, extension.c_str());
        SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
        SDL_Surface* surface = IMG_LoadTyped_RW(rw, 1, extension.c_str());
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        EXPECT_EQ(int(h.kind), int(Kind::Sized)) << h.format;
        EXPECT_EQ(h.width, std::uint64_t(surface->w));
        EXPECT_EQ(h.height, std::uint64_t(surface->h));
        SDL_FreeSurface(surface);
    }
}

// A file that holds its whole picture is let through; every shorter piece of it that SDL_image
// would still decode into another picture (padded where its data ends) is refused, by its bound or
// as cut. A piece that lacks only what follows the pixels decodes as the whole.
TEST(ImageHeader, NoPieceOfAFileThatADecoderWouldPadIsLetThrough) {
    TempDir dir;
    for (const auto& [extension, data] : smallImages(dir)) {
        SCOPED_TRACE("." + extension);
        const ut::ImageHeader whole = read(data, extension.c_str());
        EXPECT_EQ(ut::shortFileRefusal("x", whole, data.size()), "");
        EXPECT_NE(int(whole.kind), int(Kind::Refused)) << whole.why;
        const std::string picture = decodedPixels(data, extension.c_str());
        for (std::size_t length = 1; length < data.size(); ++length) {
            const std::string piece = data.substr(0, length);
            const std::string pixels = decodedPixels(piece, extension.c_str());
            if (pixels.empty() || pixels == picture) continue;
            const ut::ImageHeader h = read(piece, extension.c_str());
            EXPECT_TRUE(h.kind == Kind::Refused || !ut::shortFileRefusal("x", h, length).empty())
                << length << " of " << data.size() << " bytes decode as " << h.format;
        }
    }
}

// The fewest bytes of each format's densest encoding of the picture a header declares.
TEST(ImageHeader, BoundsEachFormatByItsDensestEncoding) {
    const auto tiffWith = [](unsigned compression, unsigned bits, unsigned samples) {
        const auto entry = [](unsigned tag, unsigned type, std::uint32_t value) {
            return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
        };
        return std::string("II*\0", 4) + le32(8) + le16(5) + entry(256, 3, 100) + entry(257, 3, 100) +
               entry(258, 3, bits) + entry(259, 3, compression) + entry(277, 3, samples) + le32(0);
    };
    const auto bmpOf = [](unsigned bits, unsigned compression, std::int32_t w, std::int32_t h) {
        return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(std::uint32_t(w)) + le32(std::uint32_t(h)) + le16(1) +
               le16(bits) + le32(compression) + std::string(20, '\0');
    };
    const auto pcxOf = [](unsigned encoding, unsigned bits, unsigned planes, unsigned w, unsigned h) {
        return bytes({0x0A, 5, int(encoding), int(bits)}) + le16(0) + le16(0) + le16(w - 1) + le16(h - 1) +
               std::string(65 - 12, '\0') + bytes({int(planes)}) + le16(w) + std::string(60, '\0');
    };
    const auto lbmOf = [](const char* type, unsigned planes, unsigned compression, unsigned w, unsigned h) {
        return "FORM" + be32(100) + type + "BMHD" + be32(20) + be16(w) + be16(h) + std::string(4, '\0') +
               bytes({int(planes), 0, int(compression), 0}) + std::string(8, '\0');
    };
    struct Case {
        const char* name;
        std::string data;
        const char* extension;
        std::uint64_t least;
    } cases[] = {
        {"QOI of 16000 x 16000: a 14-byte header, runs of 62 pixels, 8 bytes of end",
         "qoif" + be32(16000) + be32(16000) + bytes({4, 0}), "qoi", 22 + 4129033},
        {"raw PPM: 3 bytes a pixel", "P6\n16384 16384\n255\n", "ppm", 3ull << 28},
        {"raw PGM: a byte a pixel", "P5 100 10 255\n", "pgm", 1000},
        {"raw PBM: rows of a bit a pixel", "P4 100 10\n", "pbm", 13 * 10},
        {"plain PBM: a character a pixel", "P1 100 10\n", "pbm", 1000},
        {"plain PPM: a character a sample", "P3 100 10 255\n", "ppm", 3000},
        {"PNG of 16000 x 16000 RGBA: rows with their filter byte, deflated 1032 to 1", pngHeader(16000, 16000), "png",
         33 + 992264},
        {"uncompressed TGA after its header", tgaHeader(2, 10, 10), "tga", 18 + 400},
        {"run-length TGA: 128 pixels a packet", tgaHeader(10, 1000, 1000), "tga", 7813 * 5},
        {"uncompressed BMP: rows of 24 bits a pixel", bmpOf(24, 0, 10, -10), "bmp", 300},
        {"BMP of bit fields", bmpOf(16, 3, 10, 10), "bmp", 200},
        {"run-length BMP of 8 bits: 255 pixels a run", bmpOf(8, 1, 1000, 1000), "bmp", 3922 * 2},
        {"run-length BMP of 4 bits", bmpOf(4, 2, 1000, 1000), "bmp", 3922 * 2},
        {"BMP of compressed JPEG: no bound", bmpOf(24, 4, 1000, 1000), "bmp", 0},
        {"GIF: 4096 pixels a 12-bit code", "GIF89a" + le16(1000) + le16(1000) + bytes({0, 0, 0}) + "," + le16(0) + le16(0) +
                                              le16(1000) + le16(1000) + bytes({0, 8}), "gif", 367},
        {"baseline JPEG: a bit a block", "\xFF\xD8" + jpegFrame(640, 480) + "\xFF\xD9", "jpg", 600},
        {"arithmetic JPEG: no bound",
         "\xFF\xD8" + jpegSegment(0xC9, bytes({8}) + be16(480) + be16(640) + bytes({1, 1, 0x11, 0})) + "\xFF\xD9", "jpg", 0},
        {"run-length PCX: 63 bytes a run, over rows", pcxOf(1, 8, 1, 1000, 100), "pcx", 1588 * 2},
        {"PCX of 4 planes of a bit", pcxOf(1, 1, 4, 1000, 100), "pcx", 794 * 2},
        {"uncompressed PCX after its header", pcxOf(0, 8, 1, 100, 10), "pcx", 128 + 1000},
        {"uncompressed TIFF", tiffWith(1, 8, 3), "tif", 30000},
        {"TIFF of deflate", tiffWith(8, 8, 3), "tif", 30},
        {"TIFF of LZW", tiffWith(5, 8, 3), "tif", 11},
        {"TIFF of PackBits", tiffWith(32773, 8, 3), "tif", 2 * 235},
        {"TIFF of fax coding: a bit a row", tiffWith(4, 1, 1), "tif", 13},
        {"TIFF of JPEG", tiffWith(7, 8, 3), "tif", 22},
        {"TIFF of LZMA: no bound", tiffWith(34925, 8, 3), "tif", 0},
        {"TIFF whose compression is a LONG", std::string("II*\0", 4) + le32(8) + le16(3) + le16(256) + le16(3) + le32(1) +
                                                 le32(100) + le16(257) + le16(3) + le32(1) + le32(100) + le16(259) + le16(4) +
                                                 le32(1) + le32(8) + le32(0), "tif", 2},
        {"XV: a byte a pixel", "P7 332\n#END_OF_COMMENTS\n100 50 255\n", "", 5000},
        {"XPM of 2 characters a pixel", "/* XPM */\n\"10 10 1 2\",\n\".. c #000000\"", "xpm", 200},
        {"lossy WebP: a bit a macroblock",
         "RIFF" + le32(0) + "WEBPVP8 " + le32(0) + bytes({0, 0, 0, 0x9D, 1, 0x2A}) + le16(1600) + le16(1600), "webp", 30 + 1250},
        {"lossless WebP: no bound", "RIFF" + le32(0) + "WEBPVP8L" + le32(0) + bytes({0x2F}) + le32(0xFFFFFFF), "webp", 0},
        {"ILBM of 8 planes in ByteRun1: 128 bytes a run", lbmOf("ILBM", 8, 1, 320, 200), "lbm", 1000},
        {"uncompressed PBM of LBM: even rows", lbmOf("PBM ", 8, 0, 321, 10), "lbm", 3220},
        {"ICO of 32 x 32 at 32 bits: colours and mask", icon(1, 32, 64), "ico", 4096 + 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ut::ImageHeader h = read(c.data, c.extension);
        ASSERT_EQ(int(h.kind), int(Kind::Sized)) << h.format << " " << h.why;
        EXPECT_EQ(h.leastBytes, c.least);
        if (c.least == 0) continue;
        EXPECT_EQ(ut::shortFileRefusal("x", h, c.least), "");
        EXPECT_EQ(ut::shortFileRefusal("x", h, c.least - 1),
                  "Image x declares " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels, which its " +
                      std::to_string(c.least - 1) + " bytes can't hold: " + h.densest + " takes " + std::to_string(c.least) +
                      " bytes at least");
    }
}

TEST(ImageHeader, TakesOnlyTheSDLImageWhoseDetectionItFollows) {
    struct Case {
        int major, minor, patch;
        bool taken;
    } cases[] = {{2, 6, 0, true}, {2, 6, 3, true}, {2, 8, 0, false}, {2, 5, 1, false}, {3, 0, 0, false}};
    for (const Case& c : cases) {
        const std::string refusal = ut::imageLibraryRefusal(c.major, c.minor, c.patch);
        EXPECT_EQ(refusal.empty(), c.taken) << c.major << "." << c.minor << "." << c.patch;
    }
    EXPECT_EQ(ut::imageLibraryRefusal(2, 8, 0), "SDL_image 2.8.0 is linked, but image files are checked as SDL_image 2.6 "
                                                "tells their formats apart: build against 2.6");
}

TEST(ImageHeader, RefusesAnLBMWhoseBodyEndsBeforeItsRows) {
    // 16 x 3 ILBM: a row is 2 bytes a plane.
    const auto ilbm = [](unsigned planes, unsigned masking, unsigned compression, const std::string& body) {
        const std::string chunks = "BMHD" + be32(20) + be16(16) + be16(3) + std::string(4, '\0') +
                                   bytes({int(planes), int(masking), int(compression), 0}) + std::string(8, '\0') +
                                   "BODY" + be32(std::uint32_t(body.size())) + body + (body.size() % 2 ? "\0" : "");
        return "FORM" + be32(std::uint32_t(4 + chunks.size())) + "ILBM" + chunks;
    };
    // ByteRun1 packets: a literal of two bytes, and two of one byte repeated.
    const std::string literal = bytes({1, 7, 7}), repeated = bytes({0xFF, 7}), nop = bytes({0x80});
    const auto times = [](const std::string& packet, int count) {
        std::string all;
        for (int i = 0; i < count; ++i) all += packet;
        return all;
    };
    struct Case {
        const char* name;
        std::string data;
        bool refused;
    } cases[] = {
        {"raw, every row", ilbm(8, 0, 0, std::string(48, '\0')), false},
        {"raw, a byte short", ilbm(8, 0, 0, std::string(47, '\0')), true},
        {"raw with its mask plane, which needs a plane more", ilbm(8, 1, 0, std::string(48, '\0')), true},
        {"ByteRun1, every row in literals", ilbm(8, 0, 1, times(literal, 24)), false},
        {"ByteRun1, every row in runs and no-ops", ilbm(24, 0, 1, times(repeated + nop, 72)), false},
        {"ByteRun1, a row short", ilbm(8, 0, 1, times(literal, 23)), true},
        {"ByteRun1, the last literal cut", ilbm(8, 0, 1, times(literal, 23) + bytes({1, 7})), true},
        // Found by fuzzing: 255 planes of an unknown compression over 32 bytes wrote past the
        // loader's picture.
        {"255 planes of compression 98 in 32 bytes", ilbm(255, 255, 98, std::string(32, '\1')), true},
    };
    // Found by fuzzing too: the loader wrote past a picture of 0 x 0 pixels of 16 planes.
    std::string empty = ilbm(16, 0, 1, times(literal, 8));
    empty[20] = empty[21] = empty[22] = empty[23] = '\0';
    EXPECT_EQ(read(empty, "lbm").why, "its LBM declares a picture of no pixels");
    for (const Case& c : cases) {
        const ut::ImageHeader h = read(c.data, "lbm");
        EXPECT_EQ(h.kind == Kind::Refused, c.refused) << c.name << ": " << h.why;
        if (c.refused) {
            EXPECT_EQ(h.why, "its LBM data ends before the end of its picture") << c.name;
        }
    }
}

TEST(ImageHeader, AGIFControlBlockIsTakenWholeWhateverItsLength) {
    // A graphic control extension whose first block is longer than its 4 bytes: the loader takes
    // it whole and then reads blocks up to an empty one, so the image descriptor hidden in the
    // next is none, and the picture is the 3 x 2 one after it. Found by fuzzing, where the loader
    // went on to a picture of 750 MB that the header had not seen.
    const std::string descriptor = "," + le16(0) + le16(0) + le16(3) + le16(2) + bytes({0});
    const std::string hidden = "," + le16(0) + le16(0) + le16(4000) + le16(4000) + bytes({0});
    const auto control = [&](int length) {
        return "GIF89a" + le16(3) + le16(2) + bytes({0, 0, 0}) + "!" + bytes({0xF9, length}) + std::string(std::size_t(length), '\0') +
               bytes({int(hidden.size())}) + hidden + bytes({0}) + descriptor + bytes({2, 2, 0x4C, 0x01, 0}) + ";";
    };
    const std::string gif = control(6);
    const ut::ImageHeader h = read(gif, "gif");
    EXPECT_EQ(int(h.kind), int(Kind::Sized)) << h.why;
    EXPECT_EQ(h.width, 3u);
    EXPECT_EQ(h.height, 2u);
    SDL_Surface* surface = IMG_LoadTyped_RW(SDL_RWFromConstMem(gif.data(), int(gif.size())), 1, "gif");
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, 3);
    EXPECT_EQ(surface->h, 2);
    SDL_FreeSurface(surface);
    // Found by fuzzing too: the loader reads the transparency of a shorter block from memory the
    // file never filled.
    for (int length : {0, 1, 3})
        EXPECT_EQ(read(control(length), "gif").why, "its GIF has a graphic control block of fewer than 4 bytes") << length;
}

namespace {

struct LzwCode {
    unsigned value, size;
};

// The LZW codes of `pixels` (each below 1 << minimum) as an encoder writes them: a clear code
// first, the table grown to 12-bit codes, then a clear code or, where `deferClear`, 12-bit codes
// of the full table.
std::vector<LzwCode> lzwCodes(const std::vector<unsigned char>& pixels, unsigned minimum, bool deferClear = false) {
    const unsigned clear = 1u << minimum;
    std::vector<LzwCode> out;
    std::vector<std::vector<int>> table;  // [prefix][pixel], -1 where none
    unsigned next = 0, size = 0;
    const auto reset = [&] {
        table.assign(4096, std::vector<int>(clear, -1));
        next = clear + 2;
        size = minimum + 1;
    };
    reset();
    out.push_back({clear, size});
    int prefix = -1;
    for (unsigned char p : pixels) {
        if (prefix < 0) {
            prefix = p;
            continue;
        }
        if (table[unsigned(prefix)][p] >= 0) {
            prefix = table[unsigned(prefix)][p];
            continue;
        }
        out.push_back({unsigned(prefix), size});
        if (next < 4096) {
            table[unsigned(prefix)][p] = int(next++);
            if (next > 1u << size && size < 12) ++size;
        } else if (!deferClear) {
            out.push_back({clear, size});
            reset();
        }
        prefix = p;
    }
    out.push_back({unsigned(prefix), size});
    out.push_back({clear + 1, size});
    return out;
}

// The codes packed from the low bit up, in data blocks of `blockSize` bytes and the empty one.
std::string lzwBlocks(const std::vector<LzwCode>& codes, std::size_t blockSize = 255) {
    std::string data;
    std::uint32_t bits = 0;
    unsigned count = 0;
    for (const LzwCode& c : codes) {
        bits |= c.value << count;
        for (count += c.size; count >= 8; count -= 8, bits >>= 8) data += char(bits & 0xFF);
    }
    if (count) data += char(bits & 0xFF);
    std::string blocks;
    for (std::size_t i = 0; i < data.size(); i += blockSize) {
        const std::string block = data.substr(i, blockSize);
        blocks += char(block.size()) + block;
    }
    return blocks + '\0';
}

std::uint32_t gifColour(unsigned i) { return 0xFF000000u | (i * 37 & 0xFF) << 16 | (i * 11 & 0xFF) << 8 | (255 - i); }

// A GIF of one w x h image with a colour table of 1 << minimum colours, its LZW `blocks`.
std::string gifWith(unsigned w, unsigned h, unsigned minimum, const std::string& blocks) {
    std::string palette;
    for (unsigned i = 0; i < 1u << minimum; ++i) {
        const std::uint32_t c = gifColour(i);
        palette += bytes({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)});
    }
    return "GIF89a" + le16(w) + le16(h) + bytes({int(0x80 | (minimum - 1)), 0, 0}) + palette + "," + le16(0) + le16(0) +
           le16(w) + le16(h) + bytes({0, int(minimum)}) + blocks + ";";
}

} // namespace

// The codes are walked as the decoder reads them: every file an encoder writes is let through and
// decodes to its pixels, and a code the decoder's table can't hold yet is refused.
TEST(ImageHeader, AGIFsLZWCodesAreWalkedAsTheDecoderReadsThem) {
    std::uint32_t seed = 7;
    const auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    struct Valid {
        const char* name;
        unsigned w, h, minimum;
        unsigned spread;  // how many colours the pixels take, for how long the codes grow
        std::size_t blockSize;
        bool deferClear;
    } valid[] = {
        {"2 bits, the table cleared when full", 200, 100, 2, 4, 255, false},
        {"8 bits of noise", 64, 64, 8, 256, 255, false},
        {"8 bits, the table kept when full", 300, 200, 8, 3, 255, true},
        {"one colour, long chains", 500, 400, 4, 1, 255, false},
        {"codes of up to 6 bits in blocks of a byte", 8, 4, 2, 4, 1, false},
        {"12-bit codes in blocks of two bytes", 120, 100, 8, 16, 2, false},
    };
    for (const Valid& c : valid) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels(c.w * c.h);
        for (auto& p : pixels) p = static_cast<unsigned char>(random() % c.spread);
        const std::string gif = gifWith(c.w, c.h, c.minimum, lzwBlocks(lzwCodes(pixels, c.minimum, c.deferClear), c.blockSize));
        const ut::ImageHeader h = read(gif, "gif");
        ASSERT_EQ(int(h.kind), int(Kind::Sized)) << h.why;
        SDL_Surface* decoded = IMG_LoadTyped_RW(SDL_RWFromConstMem(gif.data(), int(gif.size())), 1, "gif");
        ASSERT_NE(decoded, nullptr) << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(decoded);
        ASSERT_NE(rgba, nullptr);
        unsigned wrong = 0;
        for (unsigned y = 0; y < c.h; ++y)
            for (unsigned x = 0; x < c.w; ++x)
                wrong += static_cast<const std::uint32_t*>(rgba->pixels)[y * unsigned(rgba->pitch) / 4 + x] != gifColour(pixels[y * c.w + x]);
        SDL_FreeSurface(rgba);
        EXPECT_EQ(wrong, 0u);
    }

    // 20 x 10 pixels of 2 bits: after the clear code, entries 6, 7, ... come with each code.
    std::vector<unsigned char> pixels(200);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 / 3 % 4);
    const std::vector<LzwCode> codes = lzwCodes(pixels, 2);
    const auto with = [&](std::size_t at, unsigned value) {
        std::vector<LzwCode> damaged = codes;
        damaged.at(at).value = value;
        return gifWith(20, 10, 2, lzwBlocks(damaged));
    };
    const std::string beyond = "its GIF data has an LZW code beyond its table's next entry";
    struct Damaged {
        const char* name;
        std::string gif;
        std::string why;  // empty: let through
    } damaged[] = {
        // Before the fifth code the table's next entry is 8, in codes of 4 bits: 8 is the code of
        // the pixels it will hold, 9 no encoder writes.
        {"a code one beyond the next entry", with(4, 9), beyond},
        {"the next entry's own code", with(4, 8), ""},
        {"a first code beyond the end code", with(1, 6), beyond},
        {"an end code first, which the decoder takes for a pixel", with(1, 5), ""},
        {"a clear code and then a code beyond the end code",
         gifWith(20, 10, 2, lzwBlocks({{4, 3}, {1, 3}, {2, 3}, {4, 4}, {7, 3}, {5, 3}})), beyond},
        {"a code beyond the table after the picture and one code more",
         [&] {
             std::vector<LzwCode> after(codes.begin(), codes.end() - 1);
             after.push_back({4, after.back().size});
             after.push_back({0, after.back().size});
             after.push_back({4000, after.back().size});
             return gifWith(20, 10, 2, lzwBlocks(after));
         }(),
         ""},
        {"12-bit codes in blocks of a byte, which the decoder reads from stale bytes",
         [&] {
             std::vector<unsigned char> noise(120 * 100);
             for (auto& p : noise) p = static_cast<unsigned char>(random() % 16);
             return gifWith(120, 100, 8, lzwBlocks(lzwCodes(noise, 8), 1));
         }(),
         "its GIF data has a block too short for the code it ends"},
        {"data cut before its empty block", gifWith(20, 10, 2, lzwBlocks(codes).substr(0, 10)),
         "its GIF data ends before the end of its picture"},
        // Found by fuzzing: codes beyond the table tied entries into a loop, whose chain the
        // decoder pushed past its stack.
        {"the fuzzed file",
         std::string("GIF89a\3\0\0\0t", 11) + "T\"," + le16(1) + le16(1024) + le16(514) + le16(84) + bytes({2, 2, 32}) +
             std::string("g\0 g\0\0\0\0\0\0\0 \0 g g\0o\0#ENo\0. g g\0 g", 32) + bytes({0}),
         beyond},
    };
    for (const Damaged& c : damaged) {
        const ut::ImageHeader h = read(c.gif, "gif");
        EXPECT_EQ(h.why, c.why) << c.name;
        EXPECT_EQ(int(h.kind), int(c.why.empty() ? Kind::Sized : Kind::Refused)) << c.name;
    }
}

// The loader reads chunks up to the body, each bitmap header over the one before: the last one
// is the picture it decodes, and the one the body is checked against.
TEST(ImageHeader, AnLBMIsCheckedByTheHeaderItsLoaderDecodes) {
    const auto header = [](unsigned w, unsigned h, unsigned planes, unsigned compression) {
        return "BMHD" + be32(20) + be16(w) + be16(h) + std::string(4, '\0') + bytes({int(planes), 0, int(compression), 0}) +
               std::string(8, '\0');
    };
    const auto chunk = [](const char* type, const std::string& data) {
        return type + be32(std::uint32_t(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
    };
    const auto form = [](const char* type, const std::string& chunks) {
        return "FORM" + be32(std::uint32_t(4 + chunks.size())) + type + chunks;
    };
    const std::string colourMap = chunk("CMAP", std::string(48, '\x20'));
    const std::string holdAndModify = chunk("CAMG", be32(0x800));
    const std::string ham = "its LBM has hold-and-modify colours for more than 8 planes";
    // 16 x 3 pixels of ILBM: a plane's row is 2 bytes.
    const auto raw = [&](unsigned planes) { return chunk("BODY", std::string(2 * planes * 3, '\x55')); };
    struct Case {
        const char* name;
        std::string data;
        std::string why;  // empty: let through, and decoded to `w` x `h`
        int w, h;
    } cases[] = {
        {"two headers, the body of the last", form("ILBM", header(16, 3, 8, 0) + header(32, 5, 4, 0) + chunk("BODY", std::string(80, '\1'))),
         "", 32, 5},
        {"two headers, the body of the first",
         form("ILBM", header(16, 3, 8, 0) + header(32, 5, 4, 0) + chunk("BODY", std::string(48, '\1'))),
         "its LBM data ends before the end of its picture", 0, 0},
        {"8 planes and a colour map", form("ILBM", header(16, 3, 8, 0) + colourMap + raw(8)), "", 16, 3},
        {"24 planes without a colour map", form("ILBM", header(16, 3, 24, 0) + raw(24)), "", 16, 3},
        {"16 planes of PBM and a colour map", form("PBM ", header(16, 3, 16, 0) + colourMap + chunk("BODY", std::string(48, '\1'))),
         "", 16, 3},
        // The loader writes 1 << planes colours into a palette of 256.
        {"24 planes and a colour map", form("ILBM", header(16, 3, 24, 0) + colourMap + raw(24)),
         "its LBM has a colour map for more than 8 planes", 0, 0},
        {"a colour map before a header of 9 planes", form("ILBM", colourMap + header(16, 3, 9, 0) + raw(9)),
         "its LBM has a colour map for more than 8 planes", 0, 0},
        {"a colour map after the body", form("ILBM", header(16, 3, 24, 0) + raw(24) + colourMap), "", 16, 3},
        {"ByteRun1 runs that end with each row", form("ILBM", header(16, 3, 2, 1) + chunk("BODY", [] {
                                                          std::string runs;
                                                          for (int i = 0; i < 6; ++i) runs += bytes({0xFF, 0x33});
                                                          return runs;
                                                      }())),
         "", 16, 3},
        // Found by fuzzing: a run of 100 bytes over rows of 2, which the loader wrote on past its rows.
        {"a ByteRun1 run across rows", form("ILBM", header(16, 3, 20, 1) + chunk("BODY", bytes({0x9D, 0x9D, 0x9D, 0x9D}))),
         "its LBM data has a run that crosses the end of a row", 0, 0},
        // The loader steps 4 bytes past it, into what the walk takes for another chunk.
        {"a display mode chunk of no bytes", form("ILBM", header(16, 3, 8, 0) + chunk("CAMG", "") + raw(8)),
         "its LBM has a display mode chunk of other than 4 bytes", 0, 0},
        {"a body before any header", form("ILBM", raw(8) + header(16, 3, 8, 0) + raw(8)), "its LBM declares a picture of no pixels",
         0, 0},
        {"hold-and-modify of 6 planes", form("ILBM", header(16, 3, 6, 0) + chunk("CMAP", std::string(48, '\x20')) + holdAndModify + raw(6)),
         "", 16, 3},
        {"hold-and-modify of 8 planes", form("ILBM", header(16, 3, 8, 0) + chunk("CMAP", std::string(192, '\x20')) + holdAndModify + raw(8)),
         "", 16, 3},
        {"a display mode without hold-and-modify over 24 planes",
         form("ILBM", header(16, 3, 24, 0) + chunk("CAMG", be32(0xFFFFF7FFu)) + raw(24)), "", 16, 3},
        {"hold-and-modify after the body", form("ILBM", header(16, 3, 24, 0) + raw(24) + holdAndModify), "", 16, 3},
        // Found under valgrind: the loader read outside its palette, and from 13 planes on crashed.
        {"hold-and-modify of 24 planes", form("ILBM", header(16, 3, 24, 0) + holdAndModify + raw(24)), ham, 0, 0},
        {"hold-and-modify of 9 planes", form("ILBM", header(16, 3, 9, 0) + holdAndModify + raw(9)), ham, 0, 0},
        {"hold-and-modify set before a later header of 32 planes",
         form("ILBM", header(16, 3, 6, 0) + holdAndModify + chunk("CAMG", be32(0)) + header(16, 3, 32, 0) + raw(32)), ham, 0, 0},
    };
    for (const Case& c : cases) {
        const ut::ImageHeader h = read(c.data, "lbm");
        EXPECT_EQ(h.why, c.why) << c.name;
        if (!c.why.empty()) continue;
        SDL_Surface* surface = IMG_LoadTyped_RW(SDL_RWFromConstMem(c.data.data(), int(c.data.size())), 1, "lbm");
        ASSERT_NE(surface, nullptr) << c.name << ": " << SDL_GetError();
        EXPECT_EQ(surface->w, c.w) << c.name;
        EXPECT_EQ(surface->h, c.h) << c.name;
        SDL_FreeSurface(surface);
    }
}

// Found under valgrind: loaders that read a directory entry or a packet from bytes the file
// never gave, which the header refuses; the whole files around them still decode.
TEST(ImageHeader, FilesWhoseLoaderWouldReadBytesNeverGivenAreRefused) {
    const std::string ico = icon(1, 2, 4) + std::string(2 * 2 * 4 + 2 * 4, '\0');
    const std::string cur = icon(2, 2, 4) + std::string(2 * 2 * 4 + 2 * 4, '\0');
    // A second entry of the same image, which the directory then lacks or holds.
    std::string twoEntries = ico;
    twoEntries[4] = 2;
    twoEntries.insert(22, twoEntries.substr(6, 16));
    for (int at : {18, 34}) twoEntries[std::size_t(at)] = 38;  // both at the bitmap, now 16 bytes on
    struct Case {
        const char* name;
        std::string data;
        const char* extension;
        std::string why;  // empty: let through, and decoded to `w` x `h`
        int w, h;
    } cases[] = {
        {"ICO", ico, "ico", "", 2, 2},
        {"ICO of two entries", twoEntries, "ico", "", 2, 2},
        {"ICO whose directory has no entry", ico.substr(0, 6), "ico", "its ICO directory ends before its last entry", 0, 0},
        {"ICO whose count is cut", ico.substr(0, 5), "ico", "its ICO directory ends before its last entry", 0, 0},
        {"ICO cut in its entry", ico.substr(0, 21), "ico", "its ICO directory ends before its last entry", 0, 0},
        {"ICO of two entries with one", twoEntries.substr(0, 22), "ico", "its ICO directory ends before its last entry", 0, 0},
        {"CUR", cur, "cur", "", 2, 2},
        {"CUR whose directory has no entry", cur.substr(0, 6), "cur", "its CUR directory ends before its last entry", 0, 0},
        {"uncompressed TGA of no columns", tgaHeader(2, 0, 3), "tga", "", 0, 3},
        {"run-length TGA of no rows", tgaHeader(10, 5, 0), "tga", "", 5, 0},
        {"run-length TGA of 4 x 1", tgaHeader(10, 4, 1) + bytes({0x83, 1, 2, 3, 4}), "tga", "", 4, 1},
        {"run-length TGA of no columns", tgaHeader(10, 0, 1024), "tga", "its run-length TGA has rows of no pixels", 0, 0},
        {"run-length TGA of no columns and a packet a row", tgaHeader(10, 0, 2) + bytes({0x80, 1, 2, 3, 4, 0x80, 1, 2, 3, 4}), "tga",
         "its run-length TGA has rows of no pixels", 0, 0},
    };
    for (const Case& c : cases) {
        const ut::ImageHeader h = read(c.data, c.extension);
        EXPECT_EQ(h.why, c.why) << c.name;
        EXPECT_EQ(int(h.kind), int(c.why.empty() ? Kind::Sized : Kind::Refused)) << c.name;
        if (!c.why.empty()) continue;
        SDL_Surface* surface = IMG_LoadTyped_RW(SDL_RWFromConstMem(c.data.data(), int(c.data.size())), 1, c.extension);
        ASSERT_NE(surface, nullptr) << c.name << ": " << SDL_GetError();
        EXPECT_EQ(surface->w, c.w) << c.name;
        EXPECT_EQ(surface->h, c.h) << c.name;
        SDL_FreeSurface(surface);
    }
}

namespace {

// A JPEG of `w` x `h` noisy pixels in 4:2:0, as libjpeg writes it: baseline, or progressive in
// libjpeg's own series of scans.
std::string jpegOf(int w, int h, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(w) * 3);
    std::uint32_t seed = 3;
    while (info.next_scanline < info.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string data(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return data;
}

} // namespace

// A JPEG or GIF that lacks only its end markers gives SDL_image the picture of the whole file and
// is let through; a cut in its data pads the picture and is refused. SDL_image's decode of the
// whole is the reference: a file let through decodes to the same pixels.
TEST(ImageHeader, AFileMissingOnlyItsEndMarkersLoadsWhereOneCutInItsDataIsRefused) {
    const std::string baseline = jpegOf(61, 45, false), progressive = jpegOf(61, 45, true);
    // 30 x 20 pixels of 2 bits, none of colour 0, which the decoder leaves where its data ends;
    // data blocks of 16 bytes, so that the cuts fall in and between them.
    std::vector<unsigned char> pixels(600);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(1 + i * 7 / 5 % 3);
    const std::string blocks = lzwBlocks(lzwCodes(pixels, 2), 16);
    const std::string gif = gifWith(30, 20, 2, blocks);
    const std::size_t lastBlock = gif.size() - 2 - (blocks.size() - 1) % 17;  // its count byte
    const std::string cut = "its JPEG data ends before the end of its picture";
    const std::string gifCut = "its GIF data ends before the end of its picture";
    struct Case {
        const char* name;
        std::string data;
        const char* extension;
        std::string why;  // empty: let through
        const std::string& whole;
    } cases[] = {
        {"baseline JPEG", baseline, "jpg", "", baseline},
        {"baseline JPEG without its end marker", baseline.substr(0, baseline.size() - 2), "jpg", "", baseline},
        {"baseline JPEG without the marker's second byte", baseline.substr(0, baseline.size() - 1), "jpg", "", baseline},
        {"baseline JPEG cut a byte into its data", baseline.substr(0, baseline.size() - 3), "jpg", cut, baseline},
        {"baseline JPEG cut 8 bytes into its data", baseline.substr(0, baseline.size() - 10), "jpg", cut, baseline},
        {"baseline JPEG cut in half", baseline.substr(0, baseline.size() / 2), "jpg", cut, baseline},
        {"progressive JPEG", progressive, "jpg", "", progressive},
        {"progressive JPEG without its end marker", progressive.substr(0, progressive.size() - 2), "jpg", "", progressive},
        {"progressive JPEG cut a byte into its last scan", progressive.substr(0, progressive.size() - 3), "jpg", cut, progressive},
        // Its last scan's header and data gone: every earlier scan is whole.
        {"progressive JPEG without its last scan",
         progressive.substr(0, std::size_t(progressive.rfind(std::string("\xFF\xDA", 2)))), "jpg", cut, progressive},
        {"progressive JPEG cut in half", progressive.substr(0, progressive.size() / 2), "jpg", cut, progressive},
        {"GIF", gif, "gif", "", gif},
        {"GIF without its trailer", gif.substr(0, gif.size() - 1), "gif", "", gif},
        {"GIF without its block terminator and trailer", gif.substr(0, gif.size() - 2), "gif", "", gif},
        {"GIF cut a byte into its last block", gif.substr(0, gif.size() - 3), "gif", gifCut, gif},
        {"GIF cut after its last block's count", gif.substr(0, lastBlock + 1), "gif", gifCut, gif},
        {"GIF without its last block", gif.substr(0, lastBlock), "gif", gifCut, gif},
    };
    for (const Case& c : cases) {
        const ut::ImageHeader h = read(c.data, c.extension);
        EXPECT_EQ(h.why, c.why) << c.name;
        const std::string whole = decodedPixels(c.whole, c.extension);
        const std::string piece = decodedPixels(c.data, c.extension);
        ASSERT_FALSE(whole.empty()) << c.name;
        // SDL_image decodes every one, padding the cut ones.
        EXPECT_FALSE(piece.empty()) << c.name;
        if (c.why.empty()) {
            EXPECT_TRUE(piece == whole) << c.name << " decodes to other pixels";
        } else if (c.extension[0] == 'g') {
            EXPECT_FALSE(piece == whole) << c.name << " decodes to the same pixels";
        }
    }
    // Byte by byte around the GIF's last block: let through exactly where SDL_image gives the
    // whole picture.
    const std::string whole = decodedPixels(gif, "gif");
    for (std::size_t length = lastBlock - 40; length <= gif.size(); ++length) {
        const std::string piece = gif.substr(0, length);
        EXPECT_EQ(read(piece, "gif").why.empty(), decodedPixels(piece, "gif") == whole) << length << " of " << gif.size();
    }
}

// The QOI walk counts the pixels coded by walks from four places that join: on files of random ops,
// long enough for the four, the count is that of one walk, to the pixel.
TEST(ImageHeader, AQOIsOpsAreCountedAsOneWalkCountsThem) {
    std::uint32_t seed = 11;
    const auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int file = 0; file < 40; ++file) {
        std::string ops;
        std::uint64_t pixels = 0;
        while (ops.size() < 40000 + std::size_t(file) * 997) {
            switch (random() % 6) {
                case 0: ops += bytes({0xFE, int(random() & 255), int(random() & 255), int(random() & 255)}); pixels += 1; break;
                case 1: ops += bytes({0xFF, int(random() & 255), int(random() & 255), int(random() & 255), int(random() & 255)}); pixels += 1; break;
                case 2: ops += bytes({int(0x80 | (random() & 63)), int(random() & 255)}); pixels += 1; break;
                case 3: {
                    const unsigned run = random() % 62;
                    ops += char(0xC0 | run);
                    pixels += run + 1;
                    break;
                }
                default: ops += char(random() & 0x7F); pixels += 1;
            }
        }
        const std::string end = std::string(7, '\0') + '\1';
        const auto qoi = [&](std::uint64_t declared) {
            return "qoif" + be32(std::uint32_t(declared)) + be32(1) + bytes({4, 0}) + ops + end;
        };
        EXPECT_EQ(read(qoi(pixels), "qoi").why, "") << file;
        EXPECT_EQ(read(qoi(pixels + 1), "qoi").why, "its QOI data ends before the end of its picture") << file;
    }
}

namespace {

// An RGB TIFF of `w` x `h` noisy pixels as libtiff writes it, in tiles of 16 x 16 or in strips.
std::string tiffOf(const TempDir& dir, int w, int h, bool tiled) {
    const std::string path = dir.file(tiled ? "tiled.tif" : "striped.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    const auto pixel = [](int x, int y, int c) { return static_cast<unsigned char>(x * 7 + y * 13 + c * 101 + (x * y) % 5); };
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<unsigned char> tile(16 * 16 * 3);
        for (int ty = 0; ty < h; ty += 16)
            for (int tx = 0; tx < w; tx += 16) {
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        for (int c = 0; c < 3; ++c) tile[std::size_t((y * 16 + x) * 3 + c)] = pixel(tx + x, ty + y, c);
                TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0);
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
        std::vector<unsigned char> row(std::size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) row[std::size_t(x * 3 + c)] = pixel(x, y, c);
            TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
        }
    }
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// SDL_image decodes a tiled TIFF through libtiff's RGBA reader as it does a striped one: its
// header is read, its tiles pass the bound, and its pixels are the striped file's.
TEST(ImageHeader, ATiledTIFFIsReadAndDecodedAsAStripedOne) {
    TempDir dir;
    const std::string tiled = tiffOf(dir, 70, 45, true), striped = tiffOf(dir, 70, 45, false);
    for (const std::string* data : {&tiled, &striped}) {
        const ut::ImageHeader h = read(*data, "tif");
        EXPECT_EQ(int(h.kind), int(Kind::Sized)) << h.why;
        EXPECT_EQ(h.width, 70u);
        EXPECT_EQ(h.height, 45u);
        EXPECT_EQ(ut::shortFileRefusal("x", h, data->size()), "");
    }
    const std::string pixels = decodedPixels(striped, "tif");
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(decodedPixels(tiled, "tif") == pixels);
}

namespace {

// The PCX walk a code at a time, as the loader reads it: the bytes taken and the pixels reached
// over `n` held bytes, up to the code that starts at the last one.
std::size_t pcxCodeByCode(const unsigned char* from, std::size_t n, std::uint64_t& got, std::uint64_t decoded) {
    std::size_t p = 0;
    while (p + 1 < n && got < decoded) {
        const bool run = from[p] >= 0xC0;
        got += run ? from[p] & 0x3Fu : 1;
        p += run ? 2 : 1;
    }
    return p;
}

// Random PCX codes: literals, runs of literal values and of values from 0xC0 on, empty runs,
// and stretches of bytes all from 0xC0 on, of odd and even lengths, that cross blocks of 64.
std::vector<unsigned char> pcxCodes(std::uint32_t seed, std::size_t size) {
    const auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::vector<unsigned char> out;
    while (out.size() < size) {
        switch (random() % 6) {
            case 0: out.push_back((unsigned char)(random() % 0xC0)); break;
            case 1: out.insert(out.end(), {(unsigned char)(0xC0 | (random() & 63)), (unsigned char)(random() % 0xC0)}); break;
            case 2: out.insert(out.end(), {(unsigned char)(0xC0 | (random() & 63)), (unsigned char)(0xC0 | random())}); break;
            case 3: out.insert(out.end(), {0xC0, (unsigned char)random()}); break;
            case 4:
                for (unsigned k = random() % 140; k > 0; --k) out.push_back((unsigned char)(0xC0 | random()));
                break;
            default:
                for (unsigned k = random() % 100; k > 0; --k) out.push_back((unsigned char)(random() % 0xC0));
        }
    }
    out.resize(size);
    return out;
}

}  // namespace

// The walk that takes 64 bytes at a time stops where the walk a code at a time stops, at the
// same count, for every length held and for counts to reach just before, at and after each
// code's end, on random codes from each start.
TEST(ImageHeader, APCXsRunsWalkedByBlocksEndWhereTheyEndCodeByCode) {
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        const std::vector<unsigned char> codes = pcxCodes(seed, 700);
        std::vector<std::uint64_t> reached{0};
        for (std::size_t p = 0; p + 1 < codes.size(); p += codes[p] >= 0xC0 ? 2 : 1)
            reached.push_back(reached.back() + (codes[p] >= 0xC0 ? codes[p] & 0x3Fu : 1));
        for (std::size_t start = 0; start < 3; ++start)
            for (std::size_t n = 0; n + start <= codes.size(); ++n)
                for (std::size_t k = n % 7; k < reached.size(); k += 23 + n % 11)
                    for (std::uint64_t decoded : {reached[k], reached[k] + 1, reached[k] > 0 ? reached[k] - 1 : 0,
                                                  ~std::uint64_t(0)}) {
                        std::uint64_t fast = 5, plain = 5;
                        const std::size_t taken = ut::pcxRunsInPlace(codes.data() + start, n, fast, decoded + 5);
                        ASSERT_EQ(taken, pcxCodeByCode(codes.data() + start, n, plain, decoded + 5))
                            << seed << " from " << start << " of " << n << " to " << decoded;
                        ASSERT_EQ(fast, plain) << seed << " from " << start << " of " << n << " to " << decoded;
                    }
    }
}

// Through the file's blocks of 4096 bytes, a PCX whose codes cover its rows loads, and one cut
// anywhere before the code that covers them is refused.
TEST(ImageHeader, APCXIsRefusedExactlyWhereItsRunsEndBeforeItsRows) {
    const std::vector<unsigned char> codes = pcxCodes(77, 9000);
    std::uint64_t all = 0;
    pcxCodeByCode(codes.data(), codes.size(), all, ~std::uint64_t(0));
    const unsigned rowBytes = 500, rows = unsigned(all / rowBytes);
    // One bit a pixel and a plane, so that no palette is looked for.
    const std::string header = bytes({0x0A, 5, 1, 1}) + le16(0) + le16(0) + le16(rowBytes * 8 - 1) + le16(rows - 1) +
                               std::string(65 - 12, '\0') + bytes({1}) + le16(rowBytes) + std::string(60, '\0');
    std::uint64_t got = 0;
    const std::size_t end = pcxCodeByCode(codes.data(), codes.size(), got, std::uint64_t(rowBytes) * rows);
    ASSERT_GT(end, 4096u);
    // Shorter than its densest runs, the file is refused by its length alone.
    const std::size_t shortest = 2 * ((rowBytes * rows + 62) / 63) - header.size();
    ASSERT_LT(shortest, end);
    for (std::size_t length = shortest; length <= codes.size(); length += length + 200 > end && length < end + 3 ? 1 : 61) {
        const std::string file = header + std::string(codes.begin(), codes.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(read(file, "pcx").why, length >= end ? "" : "its PCX data ends before the end of its picture") << length;
    }
}
