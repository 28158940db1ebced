#include "engine/XpmCheck.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ut {

namespace {

constexpr std::uint64_t saturated = 0xFFFFFFFFu;

// The file from its start, byte by byte, read in blocks.
class Stream {
public:
    explicit Stream(const ByteSource& source) : source(source), block(blockSize) {}

    // The next byte, -1 at the end.
    int next() {
        if (at == filled && !refill()) return -1;
        return block[at++];
    }
    // The next byte, left to read.
    int peek() {
        if (at == filled && !refill()) return -1;
        return block[at];
    }

private:
    bool refill() {
        if (ended) return false;
        start += filled;
        at = 0;
        filled = source(start, block.data(), blockSize);
        ended = filled == 0;
        return !ended;
    }

    static constexpr std::size_t blockSize = 1 << 16;
    const ByteSource& source;
    std::vector<unsigned char> block;
    std::uint64_t start = 0;
    std::size_t at = 0, filled = 0;
    bool ended = false;
};

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Bytes as they show in a message: printable ASCII as it is, the rest, quotes and backslashes as \xNN.
std::string shown(const std::string& bytes, std::uint64_t length) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    if (length > bytes.size()) out += "...";
    return out;
}

std::string number(std::uint64_t n) { return std::to_string(n); }
std::string count(std::uint64_t n, const char* noun) { return number(n) + " " + noun + (n == 1 ? "" : "s"); }

// The keys of the colour table: a bit for each key of one or two characters, a hash table of the
// keys packed end to end for longer ones.
class Keys {
public:
    explicit Keys(std::uint64_t length) : length(std::size_t(length)) {
        if (length <= 2) small.assign(length == 1 ? 256 : 65536, false);
    }

    void add(const unsigned char* key) {
        if (!small.empty()) {
            small[index(key)] = true;
            return;
        }
        if (contains(key)) return;
        if ((count + 1) * 2 > slots.size()) grow();
        packed.insert(packed.end(), key, key + length);
        place(std::uint32_t(count++));
    }

    bool contains(const unsigned char* key) const {
        if (!small.empty()) return small[index(key)];
        if (slots.empty()) return false;
        for (std::size_t s = hash(key) & (slots.size() - 1);; s = (s + 1) & (slots.size() - 1)) {
            if (slots[s] == 0) return false;
            if (std::memcmp(packed.data() + std::size_t(slots[s] - 1) * length, key, length) == 0) return true;
        }
    }

private:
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
    std::vector<bool> small;
    std::vector<unsigned char> packed;
    std::vector<std::uint32_t> slots;
    std::size_t count = 0;
};

// What lies between two strings, up to the next quote (read with it): a comma outside comments
// is the C separator that keeps two strings apart.
struct Gap {
    bool quote = false;  // false: the file ended first
    bool comma = false;
    std::uint64_t length = 0;
};

Gap gap(Stream& in) {
    Gap g;
    enum { Code, Slash, Block, BlockStar, Line } state = Code;
    for (int c; (c = in.next()) >= 0;) {
        if (c == '"') {
            g.quote = true;
            return g;
        }
        ++g.length;
        switch (state) {
            case Code:
                if (c == ',') g.comma = true;
                if (c == '/') state = Slash;
                break;
            case Slash:
                state = c == '*' ? Block : c == '/' ? Line : Code;
                if (state == Code && c == ',') g.comma = true;
                break;
            case Block: if (c == '*') state = BlockStar; break;
            case BlockStar: state = c == '/' ? Code : c == '*' ? BlockStar : Block; break;
            case Line: if (c == '\n') state = Code; break;
        }
    }
    return g;
}

// A decimal number as scanf's %d reads it from a string (blanks, a sign, digits), the string's
// closing quote left to read; false when none starts there. Its magnitude saturates.
bool scanNumber(Stream& in, std::uint64_t& value, bool& negative) {
    while (isSpace(in.peek())) in.next();
    negative = in.peek() == '-';
    if (in.peek() == '+' || negative) in.next();
    if (!isDigit(in.peek())) return false;
    value = 0;
    while (isDigit(in.peek())) value = std::min<std::uint64_t>(value * 10 + std::uint64_t(in.next() - '0'), saturated);
    return true;
}

// The rest of a string up to its closing quote, read with it; false when the file ends first.
// Sets `extensions` when one of its words is XPMEXT.
bool skipString(Stream& in, bool* extensions = nullptr) {
    std::size_t word = 0;  // characters of the current word matched against "XPMEXT", or past it
    for (int c; (c = in.next()) >= 0;) {
        if (c == '"' || isSpace(c)) {
            if (extensions && word == 6) *extensions = true;
            word = 0;
            if (c == '"') return true;
        } else {
            word = word < 6 && c == "XPMEXT"[word] ? word + 1 : 7;
        }
    }
    return false;
}

class Checker {
public:
    explicit Checker(const ByteSource& source) : in(source) {}

    std::string run() {
        if (!gap(in).quote) return "its XPM values are missing";
        std::uint64_t v[4];
        bool negative[4];
        bool numbers = true;
        for (int i = 0; i < 4 && numbers; ++i) numbers = scanNumber(in, v[i], negative[i]) && !negative[i] && v[i] > 0;
        bool extensions = false;
        if (!skipString(in, &extensions)) return "its XPM values are cut short";
        if (!numbers) return "its XPM values are not a width, a height, a number of colours and characters a pixel";
        width = v[0];
        height = v[1];
        colours = v[2];
        perPixel = v[3];
        Keys keys(perPixel);
        std::string why = colourTable(keys);
        if (why.empty()) why = rows(keys);
        if (why.empty()) why = tail(extensions);
        return why;
    }

private:
    // The name of string `index` of the array, the values being the first.
    std::string part(std::uint64_t index) const {
        if (index == 0) return "values";
        if (index <= colours) return "colour " + number(index);
        return "row " + number(index - colours);
    }

    // The gap before string `index` and the quote that opens it; `cut` when the file ends first.
    std::string open(std::uint64_t index, const std::string& cut) {
        const Gap g = gap(in);
        if (!g.quote) return cut;
        if (index <= colours + 1) return {};
        // Without a comma two rows are one string of twice the width, which the decoder splits
        // only where the blanks fall right.
        if (!g.comma) return "its XPM " + part(index - 1) + " and " + part(index) + " are not separated by a comma";
        // The decoder steps two characters past a row's closing quote before it looks for the next.
        if (g.length < 2) return "its XPM " + part(index) + " starts right after the comma that ends " + part(index - 1);
        return {};
    }

    std::string cutTable(std::uint64_t i) const {
        return "its XPM colour table ends after " + number(i - 1) + " of its " + count(colours, "colour");
    }

    std::string colourTable(Keys& keys) {
        std::string key;
        for (std::uint64_t i = 1; i <= colours; ++i) {
            std::string why = open(i, cutTable(i));
            if (!why.empty()) return why;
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
            why = colourValues(i);
            if (!why.empty()) return why;
        }
        return {};
    }

    // The words after a colour's key: one of '#' is a colour in hexadecimal, whose digits the
    // decoder reads right only three, six or twelve at a time.
    std::string colourValues(std::uint64_t i) {
        std::string word;
        std::uint64_t length = 0;
        bool hex = true;
        for (;;) {
            const int c = in.next();
            if (c < 0) return cutTable(i);
            if (c == '"' || c == 0 || isSpace(c)) {
                if (length > 0 && word[0] == '#') {
                    const std::uint64_t digits = length - 1;
                    if (!hex || (digits != 3 && digits != 6 && digits != 12))
                        return "its XPM colour " + number(i) + " gives \"" + shown(word, length) +
                               "\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB";
                }
                word.clear();
                length = 0;
                hex = true;
                if (c == '"') return {};
                continue;
            }
            if (length > 0 && !isHex(c)) hex = false;
            if (word.size() < 16) word += char(c);
            ++length;
        }
    }

    std::string rows(const Keys& keys) {
        std::string key;
        for (std::uint64_t r = 1; r <= height; ++r) {
            std::string why = open(colours + r, "its XPM holds " + number(r - 1) + " of its " + count(height, "row"));
            if (!why.empty()) return why;
            const std::string cut = "its XPM row " + number(r) + " is cut short";
            std::uint64_t read = 0;
            for (std::uint64_t x = 0; x < width; ++x) {
                key.clear();
                while (key.size() < perPixel) {
                    const int c = in.next();
                    if (c < 0) return cut;
                    if (c == '"') return rowLength(r, read);
                    key += char(c);
                    ++read;
                }
                if (!keys.contains(reinterpret_cast<const unsigned char*>(key.data())))
                    return "its XPM row " + number(r) + " has \"" + shown(key.substr(0, 16), key.size()) + "\" at pixel " +
                           number(x + 1) + ", which is no colour it declares";
            }
            for (int c; (c = in.next()) != '"'; ++read)
                if (c < 0) return cut;
            if (read > width * perPixel) return rowLength(r, read);
        }
        return {};
    }

    std::string rowLength(std::uint64_t r, std::uint64_t read) const {
        std::string why = "its XPM row " + number(r) + " has " + count(read, "character") + " where its " +
                          count(width, "pixel");
        if (perPixel > 1) why += " of " + number(perPixel) + " characters";
        return why + (width == 1 && perPixel == 1 ? " takes " : " take ") + number(width * perPixel);
    }

    // After the last row: extensions when the values declare them, then the closing brace.
    std::string tail(bool extensions) {
        enum { Code, Slash, Block, BlockStar, Line } state = Code;
        for (int c; (c = in.next()) >= 0;) {
            switch (state) {
                case Code:
                case Slash:
                    if (state == Slash && (c == '*' || c == '/')) {
                        state = c == '*' ? Block : Line;
                        break;
                    }
                    state = Code;
                    if (c == '}') return {};
                    if (c == '/') state = Slash;
                    if (c == '"') {
                        // An extension that the values leave undeclared still names itself.
                        if (!extensions) {
                            std::size_t k = 0;
                            while (k < 6 && in.peek() == "XPMEXT"[k]) in.next(), ++k;
                            if (k < 6 || !(isSpace(in.peek()) || in.peek() == '"'))
                                return "its XPM holds more strings than its " + count(height, "row");
                            extensions = true;
                        }
                        if (!skipString(in)) return "its XPM extensions are cut short";
                    }
                    break;
                case Block: if (c == '*') state = BlockStar; break;
                case BlockStar: state = c == '/' ? Code : c == '*' ? BlockStar : Block; break;
                case Line: if (c == '\n') state = Code; break;
            }
        }
        return "its XPM array has no closing brace";
    }

    Stream in;
    std::uint64_t width = 0, height = 0, colours = 0, perPixel = 0;
};

} // namespace

std::string xpmDamage(const ByteSource& source) { return Checker(source).run(); }

} // namespace ut
