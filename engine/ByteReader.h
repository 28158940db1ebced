#pragma once
// What the image checks read files with: the file by position in blocks, and the scanners of the
// numbers and comments that more than one format's text holds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace ut {

// Up to `size` bytes of a file from `offset` into `into`; the count read, short only at the end.
using ByteSource = std::function<std::size_t(std::uint64_t offset, void* into, std::size_t size)>;

// The file by position, read a block at a time: the walks go byte by byte, the directories of
// icons and TIFF files anywhere in the file.
class ByteReader {
public:
    explicit ByteReader(const ByteSource& source, std::size_t blockSize = 4096)
        : source(source), block(blockSize), start(~std::uint64_t(0) - blockSize) {}

    // The byte at `offset`, -1 past the end.
    int at(std::uint64_t offset) {
        const std::uint64_t i = offset - start;
        if (i < filled) return block[std::size_t(i)];
        return i < block.size() ? -1 : load(offset);  // a block short of its size ends the file
    }
    bool has(std::uint64_t offset, std::uint64_t count) { return count == 0 || at(offset + count - 1) >= 0; }
    // Missing bytes read as zero, as SDL's SDL_Read* give them.
    unsigned u8(std::uint64_t offset) { return unsigned(std::max(0, at(offset))); }
    unsigned le16(std::uint64_t o) { return u8(o) | u8(o + 1) << 8; }
    unsigned be16(std::uint64_t o) { return u8(o) << 8 | u8(o + 1); }
    std::uint32_t le24(std::uint64_t o) { return le16(o) | std::uint32_t(u8(o + 2)) << 16; }
    std::uint32_t le32(std::uint64_t o) { return le16(o) | std::uint32_t(le16(o + 2)) << 16; }
    std::uint32_t be32(std::uint64_t o) { return std::uint32_t(be16(o)) << 16 | be16(o + 2); }
    bool is(std::uint64_t offset, const char* text) {
        for (std::size_t i = 0; text[i]; ++i)
            if (at(offset + i) != static_cast<unsigned char>(text[i])) return false;
        return true;
    }
    // The bytes held from `offset` on, at least one unless the file ends there; `count` is set to
    // how many. For walks that take many bytes at a time.
    const unsigned char* span(std::uint64_t offset, std::size_t& count) {
        if (at(offset) < 0) {
            count = 0;
            return nullptr;
        }
        count = filled - std::size_t(offset - start);
        return block.data() + (offset - start);
    }
    // `count` bytes from `offset` into `into`; false when the file ends first.
    bool copy(std::uint64_t offset, unsigned char* into, std::size_t count) {
        for (std::size_t n; count > 0; offset += n, into += n, count -= n) {
            const unsigned char* from = span(offset, n);
            if (!from) return false;
            n = std::min(n, count);
            std::memcpy(into, from, n);
        }
        return true;
    }
    // The offset of the first `byte` at or after `offset`, or -1.
    std::int64_t find(std::uint64_t offset, unsigned char byte) {
        for (std::size_t n; const unsigned char* from = span(offset, n); offset += n)
            if (const void* hit = std::memchr(from, byte, n))
                return std::int64_t(offset + std::uint64_t(static_cast<const unsigned char*>(hit) - from));
        return -1;
    }

private:
    int load(std::uint64_t offset) {
        start = offset - offset % block.size();
        filled = source(start, block.data(), block.size());
        return offset - start < filled ? block[std::size_t(offset - start)] : -1;
    }

    const ByteSource& source;
    std::vector<unsigned char> block;
    std::uint64_t start;
    std::size_t filled = 0;
};

// The file from its start on, byte by byte or the rest of a block at a time.
class ByteCursor {
public:
    explicit ByteCursor(const ByteSource& source, std::size_t blockSize = 1 << 16) : bytes(source, blockSize) {}

    // The next byte, -1 at the end.
    int next() {
        const int c = bytes.at(at);
        at += c >= 0;
        return c;
    }
    // The next byte, left to read; -1 at the end.
    int peek() { return bytes.at(at); }
    // How many bytes of the current block are left from here on; none only at the end.
    std::size_t available() {
        std::size_t n = 0;
        bytes.span(at, n);
        return n;
    }
    // Those bytes.
    const unsigned char* here() {
        std::size_t n = 0;
        return bytes.span(at, n);
    }
    void skip(std::uint64_t n) { at += n; }
    // Reads up to and with the next `byte`; false when the file ends first.
    bool past(unsigned char byte) {
        const std::int64_t hit = bytes.find(at, byte);
        if (hit >= 0) at = std::uint64_t(hit) + 1;
        return hit >= 0;
    }
    std::uint64_t offset() const { return at; }
    // The byte at any offset, for scanners that take one.
    int operator()(std::uint64_t offset) { return bytes.at(offset); }

private:
    ByteReader bytes;
    std::uint64_t at = 0;
};

inline bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The largest number the scanners give, for any larger one.
constexpr std::uint64_t saturatedNumber = 0xFFFFFFFFu;

// A decimal number as scanf's %d reads it at `at` (leading blanks, a sign, digits) of the text
// `charAt` gives (-1 at its end), moved past it; false when none starts there. Its magnitude,
// saturated: beyond 32 bits the libraries' own conversions wrap or clamp, and a size of a billion
// is no texture anyway.
template <class CharAt>
bool scanNumber(CharAt&& charAt, std::uint64_t& at, std::uint64_t& value, bool* negative = nullptr) {
    while (isSpace(charAt(at))) ++at;
    const bool minus = charAt(at) == '-';
    if (charAt(at) == '+' || minus) ++at;
    if (!isDigit(charAt(at))) return false;
    value = 0;
    for (int c; isDigit(c = charAt(at)); ++at) value = std::min<std::uint64_t>(value * 10 + std::uint64_t(c - '0'), saturatedNumber);
    if (negative) *negative = minus;
    return true;
}

// Which bytes of a text are comments, fed one at a time: C's block and line comments, or lines
// from a '#' as netpbm's headers have them.
class Comments {
public:
    enum class Style { C, Hash };
    explicit Comments(Style style) : style(style) {}

    // False when `c` is part of a comment. A '/' that may open one is taken as code until the byte
    // after it tells.
    bool code(int c) {
        switch (state) {
            case Slash:
                state = Code;
                if (c == '*') return state = Block, false;
                if (c == '/') return state = Line, false;
                [[fallthrough]];
            case Code:
                if (style == Style::Hash && c == '#') return state = Line, false;
                if (style == Style::C && c == '/') state = Slash;
                return true;
            case Block: if (c == '*') state = Star; return false;
            case Star: state = c == '/' ? Code : c == '*' ? Star : Block; return false;
            case Line:
                if (c == '\n' || (style == Style::Hash && c == '\r')) state = Code;
                return false;
        }
        return true;
    }
    // Whether the byte after the last one fed would start inside a comment.
    bool inside() const { return state == Block || state == Star || state == Line; }
    // Code follows, whatever came before: the end of a string, say.
    void reset() { state = Code; }

private:
    enum { Code, Slash, Block, Star, Line } state = Code;
    Style style;
};

} // namespace ut
