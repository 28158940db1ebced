#include "engine/XpmCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUARN_XPM_SSSE3 1
#endif

namespace ut {

namespace {

bool isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads up to and with the quote that opens the next string; false when the file ends first. Sets
// `commented` when that quote lies inside a comment.
bool nextString(ByteCursor& in, Comments& comments, bool& commented) {
    for (int c; (c = in.next()) >= 0;) {
        if (c == '"') {
            commented = comments.inside();
            return true;
        }
        comments.code(c);
    }
    return false;
}

// Bytes as they show in a message: printable ASCII as it is, the rest, quotes and backslashes as \xNN.
std::string shown(const unsigned char* bytes, std::size_t size, std::uint64_t length) {
    std::string out;
    for (const unsigned char* p = bytes; p < bytes + size; ++p) {
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    if (length > size) out += "...";
    return out;
}

std::string number(std::uint64_t n) { return std::to_string(n); }
std::string count(std::uint64_t n, const char* noun) { return number(n) + " " + noun + (n == 1 ? "" : "s"); }

#ifdef QUARN_XPM_SSSE3
// How many of `count` bytes from `bytes` on are in a set of bytes before the first that is not, 16
// at a time: `low` and `high` hold for each low nibble a bit for each high nibble of the set, of 0
// to 7 and of 8 to 15. Stops at the block of 16 that holds the first one not in the set.
__attribute__((target("ssse3"))) std::size_t inSetBy16(const unsigned char* bytes, std::size_t count,
                                                       const unsigned char* low, const unsigned char* high) {
    const __m128i lowTable = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i highTable = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
    const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i seven = _mm_set1_epi8(7);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i lo = _mm_and_si128(v, nibble);
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
        const __m128i upper = _mm_cmpgt_epi8(hi, seven);
        const __m128i row = _mm_or_si128(_mm_andnot_si128(upper, _mm_shuffle_epi8(lowTable, lo)),
                                         _mm_and_si128(upper, _mm_shuffle_epi8(highTable, lo)));
        const __m128i missing = _mm_cmpeq_epi8(_mm_and_si128(row, _mm_shuffle_epi8(bits, hi)), _mm_setzero_si128());
        if (_mm_movemask_epi8(missing) != 0) break;
    }
    return i;
}

bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// The keys of the colour table: a flag for each key of one or two characters, a hash table of the
// keys packed end to end for longer ones.
class Keys {
public:
    explicit Keys(std::uint64_t length) : length(std::size_t(length)) {
        if (length <= 2) small.assign(length == 1 ? 256 : 65536, 0);
    }

    void add(const unsigned char* key) {
        if (!small.empty()) {
            small[index(key)] = 1;
            if (length == 1) (key[0] < 128 ? low : high)[key[0] & 15] |= static_cast<unsigned char>(1u << (key[0] >> 4 & 7));
            return;
        }
        if (contains(key)) return;
        if ((count + 1) * 2 > slots.size()) grow();
        packed.insert(packed.end(), key, key + length);
        place(std::uint32_t(count++));
    }

    bool contains(const unsigned char* key) const {
        if (!small.empty()) return small[index(key)] != 0;
        if (slots.empty()) return false;
        for (std::size_t s = hash(key) & (slots.size() - 1);; s = (s + 1) & (slots.size() - 1)) {
            if (slots[s] == 0) return false;
            if (same(packed.data() + std::size_t(slots[s] - 1) * length, key)) return true;
        }
    }

    // How many of the `count` keys packed from `keys` on are declared before the first that is not.
    std::size_t declared(const unsigned char* keys, std::size_t count) const {
        if (length == 1) {
            std::size_t i = 0;
#ifdef QUARN_XPM_SSSE3
            if (hasSsse3()) i = inSetBy16(keys, count, low, high);
#endif
            return i + declaredSmall<1>(keys + i, count - i, [](const unsigned char* k) { return std::size_t(k[0]); });
        }
        if (length == 2)
            return declaredSmall<2>(keys, count, [](const unsigned char* k) { return std::size_t(k[0]) << 8 | k[1]; });
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* key = keys + i * length;
            // A picture is mostly runs of one colour.
            if (i > 0 && same(key, key - length)) continue;
            if (!contains(key)) return i;
        }
        return count;
    }

private:
    // The flags of 8 keys at a time are taken together, so that a run costs a branch for 8.
    template <std::size_t stride, class Index>
    std::size_t declaredSmall(const unsigned char* keys, std::size_t count, Index index) const {
        const unsigned char* flags = small.data();
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            const unsigned char* k = keys + i * stride;
            if (!(flags[index(k)] & flags[index(k + stride)] & flags[index(k + 2 * stride)] & flags[index(k + 3 * stride)] &
                  flags[index(k + 4 * stride)] & flags[index(k + 5 * stride)] & flags[index(k + 6 * stride)] &
                  flags[index(k + 7 * stride)]))
                break;
        }
        while (i < count && flags[index(keys + i * stride)]) ++i;
        return i;
    }
    bool same(const unsigned char* a, const unsigned char* b) const {
        for (std::size_t i = 0; i < length; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    std::size_t index(const unsigned char* key) const { return length == 1 ? key[0] : std::size_t(key[0]) << 8 | key[1]; }
    std::uint64_t hash(const unsigned char* key) const {
        std::uint64_t h = 14695981039346656037ull;
        for (std::size_t i = 0; i < length; ++i) h = (h ^ key[i]) * 1099511628211ull;
        return h;
    }
    void place(std::uint32_t k) {
        std::size_t s = hash(packed.data() + std::size_t(k) * length) & (slots.size() - 1);
        while (slots[s] != 0) s = (s + 1) & (slots.size() - 1);
        slots[s] = k + 1;
    }
    void grow() {
        slots.assign(slots.empty() ? 64 : slots.size() * 2, 0);
        for (std::size_t k = 0; k < count; ++k) place(std::uint32_t(k));
    }

    std::size_t length;
    std::vector<unsigned char> small;
    unsigned char low[16] = {}, high[16] = {};  // keys of one character by nibbles, for inSetBy16
    std::vector<unsigned char> packed;
    std::vector<std::uint32_t> slots;
    std::size_t count = 0;
};

// The bytes the reader takes after a row's pixels before it looks for the next row's quote.
constexpr int stepAfterRow = 3;

class Checker {
public:
    explicit Checker(const ByteSource& source) : in(source) {}

    std::string run() {
        bool commented = false;
        if (!nextString(in, comments, commented)) return "its XPM values are missing";
        if (commented) return inComment("values");
        std::uint64_t v[4];
        bool negative[4];
        bool numbers = true;
        std::uint64_t at = in.offset();
        for (int i = 0; i < 4 && numbers; ++i) numbers = scanNumber(in, at, v[i], &negative[i]) && !negative[i] && v[i] > 0;
        in.skip(at - in.offset());
        if (!in.past('"')) return "its XPM values are cut short";
        comments.reset();
        if (!numbers) return "its XPM values are not a width, a height, a number of colours and characters a pixel";
        width = v[0];
        height = v[1];
        colours = v[2];
        perPixel = v[3];
        Keys keys(perPixel);
        std::string why = colourTable(keys);
        if (why.empty()) why = rows(keys);
        return why;
    }

private:
    std::string inComment(const std::string& part) const {
        return "its XPM " + part + " would be read from a quote inside a comment";
    }

    std::string cutTable(std::uint64_t i) const {
        return "its XPM colour table ends after " + number(i - 1) + " of its " + count(colours, "colour");
    }

    std::string colourTable(Keys& keys) {
        std::string key;
        for (std::uint64_t i = 1; i <= colours; ++i) {
            bool commented = false;
            if (!nextString(in, comments, commented)) return cutTable(i);
            if (commented) return inComment("colour " + number(i));
            key.clear();
            while (key.size() < perPixel) {
                const int c = in.next();
                if (c < 0) return cutTable(i);
                if (c == '"')
                    return "its XPM colour " + number(i) + " has " + count(key.size(), "character") + ", fewer than the " +
                           number(perPixel) + " of its key";
                key += char(c);
            }
            keys.add(reinterpret_cast<const unsigned char*>(key.data()));
            const std::string why = colourValues(i);
            if (!why.empty()) return why;
        }
        return {};
    }

    // The words after a colour's key, read in pairs of a visual and its value. The reader passes
    // over a symbolic name ("s"), and takes the first other value that is a colour: one of '#' is
    // read as hexadecimal, right only three, six or twelve digits at a time, and ends its reading
    // as a name does. Those after it are never read.
    std::string colourValues(std::uint64_t i) {
        unsigned char word[16];
        std::uint64_t length = 0, words = 0;
        bool hex = true, symbolic = false, read = false;
        for (;;) {
            const int c = in.next();
            if (c < 0) return cutTable(i);
            if (c == '"' || c == 0 || isSpace(c)) {
                if (length > 0) {
                    if (words % 2 == 0) {
                        symbolic = length == 1 && word[0] == 's';
                    } else if (!read && !symbolic) {
                        read = true;
                        const std::uint64_t digits = length - 1;
                        if (word[0] == '#' && (!hex || (digits != 3 && digits != 6 && digits != 12)))
                            return "its XPM colour " + number(i) + " gives \"" +
                                   shown(word, std::min<std::size_t>(length, sizeof word), length) +
                                   "\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB";
                    }
                    ++words;
                }
                length = 0;
                hex = true;
                if (c == '"') {
                    comments.reset();
                    return {};
                }
                continue;
            }
            if (length > 0 && !isHex(c)) hex = false;
            if (length < sizeof word) word[length] = static_cast<unsigned char>(c);
            ++length;
        }
    }

    std::string rows(const Keys& keys) {
        for (std::uint64_t r = 1; r <= height; ++r) {
            bool commented = false;
            if (!nextString(in, comments, commented)) return "its XPM holds " + number(r - 1) + " of its " + count(height, "row");
            if (commented) return inComment("row " + number(r));
            std::string why = pixels(r, keys);
            if (!why.empty()) return why;
            int quotes = 0;
            for (int i = 0; i < stepAfterRow; ++i) {
                const int c = in.next();
                if (c < 0) return "its XPM ends less than 3 bytes after the pixels of row " + number(r);
                if (quotes > 0) comments.code(c);
                if (c == '"' && ++quotes == 1) comments.reset();
            }
            // Past the last row the reader reads nothing.
            if (r == height) return {};
            if (quotes > 1) return "its XPM row " + number(r + 1) + " starts less than 3 bytes after the pixels of row " + number(r);
            if (quotes == 0) {
                std::uint64_t read = width * perPixel + stepAfterRow;
                for (int c; (c = in.next()) != '"'; ++read)
                    if (c < 0) return "its XPM row " + number(r) + " is cut short";
                return rowLength(r, read);
            }
        }
        return {};
    }

    // Row r's pixels, read as the reader reads them: the width's keys, whatever their bytes. The
    // keys within a block are checked in runs, one across two blocks on its own.
    std::string pixels(std::uint64_t r, const Keys& keys) {
        const std::size_t length = std::size_t(perPixel);
        std::string straddling;
        for (std::uint64_t x = 0; x < width;) {
            const std::size_t n = in.available();
            if (n == 0) return "its XPM row " + number(r) + " is cut short";
            if (n < length) {
                straddling.clear();
                while (straddling.size() < length) {
                    const int c = in.next();
                    if (c < 0) return "its XPM row " + number(r) + " is cut short";
                    straddling += char(c);
                }
                const unsigned char* key = reinterpret_cast<const unsigned char*>(straddling.data());
                if (!keys.contains(key)) return undeclared(r, x, key);
                ++x;
                continue;
            }
            const std::size_t run = std::size_t(std::min<std::uint64_t>(n / length, width - x));
            const unsigned char* p = in.here();
            const std::size_t declared = keys.declared(p, run);
            if (declared < run) return undeclared(r, x + declared, p + declared * length);
            in.skip(run * length);
            x += run;
        }
        return {};
    }

    // Why the key at pixel x (counted from 0) of row r is no colour: the row's string ends within
    // it, or it is undeclared.
    std::string undeclared(std::uint64_t r, std::uint64_t x, const unsigned char* key) const {
        const void* quote = std::memchr(key, '"', std::size_t(perPixel));
        if (quote) return rowLength(r, x * perPixel + std::uint64_t(static_cast<const unsigned char*>(quote) - key));
        return "its XPM row " + number(r) + " has \"" + shown(key, std::size_t(std::min<std::uint64_t>(perPixel, 16)), perPixel) +
               "\" at pixel " + number(x + 1) + ", which is no colour it declares";
    }

    std::string rowLength(std::uint64_t r, std::uint64_t read) const {
        std::string why = "its XPM row " + number(r) + " has " + count(read, "character") + " where its " +
                          count(width, "pixel");
        if (perPixel > 1) why += " of " + number(perPixel) + " characters";
        return why + (width == 1 && perPixel == 1 ? " takes " : " take ") + number(width * perPixel);
    }

    ByteCursor in;
    Comments comments{Comments::Style::C};
    std::uint64_t width = 0, height = 0, colours = 0, perPixel = 0;
};

} // namespace

std::string xpmDamage(const ByteSource& source) { return Checker(source).run(); }

} // namespace ut
