/*
 * Builds the whole PNG in memory, then writes it: rows get a filter byte, go into a zlib stream of
 * stored deflate blocks ended by Adler-32, and sit in IHDR, optional PLTE, IDAT and IEND chunks,
 * each closed by a CRC-32.
 */
#pragma once
// Writes 8-bit PNG files (grey, RGB, paletted, RGBA) with stored deflate blocks, for test images.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testpng {

enum ColorType : std::uint8_t { Grey = 0, RGB = 2, Palette = 3, RGBA = 6 };

// Bitwise CRC-32 with the reflected polynomial; it returns the raw register, which the caller
// inverts, so a raw result can be passed back in to continue.
inline std::uint32_t crc32(const std::uint8_t* data, size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Big-endian, as PNG and zlib store integers.
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The CRC covers the type and the data, not the length.
    put32(out, crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

inline int channels(ColorType type) {
    switch (type) {
        case Grey: case Palette: return 1;
        case RGB: return 3;
        case RGBA: return 4;
    }
    return 0;
}

// `pixels`: rows from the top, tightly packed, channels(type) bytes a pixel.
// `palette`: RGB triples for a paletted image.
inline void write(const std::string& path, int width, int height, ColorType type, const std::vector<std::uint8_t>& pixels,
                  const std::vector<std::uint8_t>& palette = {}) {
    const size_t row = static_cast<size_t>(width) * channels(type);
    // Sizes must match exactly: a 3 x 2 RGB image needs 18 bytes.
    if (pixels.size() != row * height) throw std::invalid_argument("testpng::write: pixel count");
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(row * y),
                   pixels.begin() + static_cast<std::ptrdiff_t>(row * (y + 1)));
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // A do-while, so an empty image still gets one final empty block; each block takes at most
    // 65535 bytes after a last-block flag, the little-endian length and its complement.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes; for raw {0, 5}, s1 ends at 6 and s2 at 7.
    std::uint32_t s1 = 1, s2 = 0;
    for (std::uint8_t b : raw) {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    put32(z, (s2 << 16) | s1);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    // Bit depth 8, the colour type, then compression, filter and interlace methods 0.
    ihdr.insert(ihdr.end(), {8, type, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    if (type == Palette) chunk(out, "PLTE", palette);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Checked once after writing, so both a failed open and a failed write throw.
    if (!file) throw std::runtime_error("testpng::write: can't write " + path);
}

} // namespace testpng
