// The structure of an XPM file, checked before SDL_image's reader, which crashes or reads another
// picture once it is out of step: damaged files by what is wrong with them, each beside the last
// form of its kind that the reader still reads in step, and every form it reads whole, with its
// own decode as the reference: those must pass, and decode to their exact pixels.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/XpmCheck.h"

namespace {

const std::string head = "/* XPM */\nstatic char *icon[] = {\n";

// An XPM of quoted strings, each ended by `separator` but the last, which `tail` follows.
std::string xpm(const std::vector<std::string>& strings, const std::string& separator = ",\n",
                const std::string& tail = "};\n") {
    std::string out = head;
    for (std::size_t i = 0; i < strings.size(); ++i) out += "\"" + strings[i] + "\"" + (i + 1 < strings.size() ? separator : "");
    return out + tail;
}

// The 15 x 14 checkerboard of two colours, its rows as written.
std::vector<std::string> board() {
    std::vector<std::string> s = {"15 14 2 1", ". c #FF0000", "# c #0000FF"};
    for (int y = 0; y < 14; ++y) {
        std::string row;
        for (int x = 0; x < 15; ++x) row += ".#"[(x + y) % 2];
        s.push_back(row);
    }
    return s;
}

const std::vector<std::string> small = {"3 2 2 1", ". c #FF0000", "# c #0000FF", ".#.", "#.#"};
const std::string colours = "\"3 2 2 1\",\n\". c #FF0000\",\n\"# c #0000FF\",\n";

std::string with(std::vector<std::string> strings, std::size_t index, const std::string& value) {
    strings[index] = value;
    return xpm(strings);
}

ut::ByteSource sourceOf(const std::string& data) {
    return [&data](std::uint64_t offset, void* into, std::size_t size) -> std::size_t {
        if (offset >= data.size()) return 0;
        const std::size_t n = std::min<std::size_t>(size, data.size() - std::size_t(offset));
        std::memcpy(into, data.data() + offset, n);
        return n;
    };
}

// The picture as SDL_image decodes it, a letter a pixel (R red, B blue, K black, W white, G grey,
// T transparent), or why it decoded none.
std::vector<std::string> decoded(const std::string& data) {
    SDL_Surface* loaded = IMG_LoadTyped_RW(SDL_RWFromConstMem(data.data(), int(data.size())), 1, "xpm");
    if (!loaded) return {std::string("no picture: ") + SDL_GetError()};
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    std::vector<std::string> rows;
    for (int y = 0; y < s->h; ++y) {
        std::string row;
        for (int x = 0; x < s->w; ++x) {
            const Uint32 p = reinterpret_cast<const Uint32*>(static_cast<const char*>(s->pixels) + y * s->pitch)[x];
            switch (p) {
                case 0xFFFF0000: row += 'R'; break;
                case 0xFF0000FF: row += 'B'; break;
                case 0xFF000000: row += 'K'; break;
                case 0xFFFFFFFF: row += 'W'; break;
                case 0xFF808080: row += 'G'; break;
                default: row += (p >> 24) == 0 ? 'T' : '?';
            }
        }
        rows.push_back(row);
    }
    SDL_FreeSurface(s);
    return rows;
}

// 300 colours of three characters, and a row of the first and the last, or of the first and one
// undeclared ("a~~").
std::string manyKeys(bool declared) {
    std::vector<std::string> s = {"2 1 300 3"};
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back(std::string("a") + char('0' + i / 30) + char('0' + i % 30 + 17));
    for (const std::string& k : keys) s.push_back(k + " c #000000");
    s.push_back(keys.front() + (declared ? keys.back() : "a~~"));
    return xpm(s);
}

} // namespace

// Each rule's fixtures are in pairs: the last form the reader reads in step (in the table below)
// and the first it misreads, here. What SDL_image does with each, found under valgrind, is noted.
TEST(XpmCheck, RefusesEachDamageByWhatIsWrong) {
    struct Case {
        const char* name;
        std::string data;
        const char* why;
    };
    std::vector<std::string> joined = board();
    const std::string boardJoined = [&] {
        std::string out = head;
        for (std::size_t i = 0; i < joined.size(); ++i)
            out += "\"" + joined[i] + "\"" + (i + 1 == joined.size() ? "" : i == 7 ? "\n" : ",\n");
        return out + "};\n";
    }();
    const Case cases[] = {
        // Row lengths: the reader steps over 3 bytes past a row's pixels, so a closing quote
        // further on is read as the next row's opening one (invalid reads, then a crash).
        {"a row three characters long", with(small, 3, ".#.###"), "its XPM row 1 has 6 characters where its 3 pixels take 3"},
        {"a row eight characters long", with(small, 3, ".#.#.#.#.#."), "its XPM row 1 has 11 characters where its 3 pixels take 3"},
        {"two characters a pixel, a row three characters long", xpm({"3 2 2 2", ".. c #FF0000", "## c #0000FF", "..##..###", "##..##"}),
         "its XPM row 1 has 9 characters where its 3 pixels of 2 characters take 6"},  // other pixels
        // A short row reads its closing quote as a pixel (a crash).
        {"short row", with(small, 3, ".#"), "its XPM row 1 has 2 characters where its 3 pixels take 3"},
        {"row of one pixel", with({"1 2 1 1", ". c red", ".", "."}, 2, ""), "its XPM row 1 has 0 characters where its 1 pixel takes 1"},
        {"two characters a pixel, odd row", xpm({"3 2 2 2", ".. c #FF0000", "## c #0000FF", "..##.", "##..##"}),
         "its XPM row 1 has 5 characters where its 3 pixels of 2 characters take 6"},
        {"a last row cut short", with(small, 4, "#."), "its XPM row 2 has 2 characters where its 3 pixels take 3"},
        // The next row opening within the 3 bytes: the reader takes its closing quote for its
        // opening one ("Premature end of data" here, a crash or other pixels in a larger file).
        {"rows apart by a comma only", head + colours + "\".#.\",\"#.#\"};\n",
         "its XPM row 2 starts less than 3 bytes after the pixels of row 1"},
        {"rows apart by a blank only", head + colours + "\".#.\" \"#.#\"};\n",
         "its XPM row 2 starts less than 3 bytes after the pixels of row 1"},
        {"rows apart by a newline only", boardJoined, "its XPM row 6 starts less than 3 bytes after the pixels of row 5"},
        {"rows joined", head + colours + "\".#.\"\"#.#\"};\n", "its XPM row 2 starts less than 3 bytes after the pixels of row 1"},
        {"a row a character long, joined to the next", head + colours + "\".#.#\"\"#.#\"};\n",
         "its XPM row 2 starts less than 3 bytes after the pixels of row 1"},
        // The end: the reader reads 3 bytes past the last row's pixels ("Premature end of data").
        {"a file that ends 2 bytes after its last row's pixels", head + colours + "\".#.\",\n\"#.#\",",
         "its XPM ends less than 3 bytes after the pixels of row 2"},
        {"no closing brace, the last row's quote ending its line", xpm(small, ",\n", "\n"),
         "its XPM ends less than 3 bytes after the pixels of row 2"},
        {"last row cut short", head + colours + "\".#.\",\n\"#.", "its XPM row 2 is cut short"},
        {"a row missing", xpm({"3 2 2 1", ". c #FF0000", "# c #0000FF", ".#."}), "its XPM holds 1 of its 2 rows"},
        {"no rows at all", xpm({"3 2 2 1", ". c #FF0000", "# c #0000FF"}), "its XPM holds 0 of its 2 rows"},
        // A quote inside a comment opens a string for the reader (a crash, or other pixels).
        {"a quoted comment read as a row", head + colours + "\".#.\",/*\"###\"*/\"#.#\"};\n",
         "its XPM row 2 would be read from a quote inside a comment"},
        {"a quoted line comment read as a row", head + colours + "\".#.\", // \"###\"\n\"#.#\"};\n",
         "its XPM row 2 would be read from a quote inside a comment"},
        {"a quoted comment read as a colour", head + "\"3 2 2 1\",\n/* \"x\" */\". c #FF0000\",\n\"# c #0000FF\",\n\".#.\",\n\"#.#\"};\n",
         "its XPM colour 1 would be read from a quote inside a comment"},
        {"a quoted comment read as the values", "/* XPM */\n/* \"3 2\" */\n" + xpm(small).substr(head.size()),
         "its XPM values would be read from a quote inside a comment"},
        // Pixels: a character no colour declares is a crash.
        {"undeclared character", with(small, 4, "#x#"), "its XPM row 2 has \"x\" at pixel 2, which is no colour it declares"},
        {"a zero byte in a row", with(small, 3, std::string(".\0.", 3)),
         "its XPM row 1 has \"\\x00\" at pixel 2, which is no colour it declares"},
        {"a backslash in a row", with(small, 3, ".\\."), "its XPM row 1 has \"\\x5c\" at pixel 2, which is no colour it declares"},
        {"a row broken over two lines", with(small, 3, ".#\n."),
         "its XPM row 1 has \"\\x0a\" at pixel 3, which is no colour it declares"},
        {"two characters a pixel, one undeclared pair", xpm({"3 1 2 2", ".. c #FF0000", "## c #0000FF", "..#.##"}),
         "its XPM row 1 has \"#.\" at pixel 2, which is no colour it declares"},
        {"three characters a pixel, 300 colours, one undeclared", manyKeys(false),
         "its XPM row 1 has \"a~~\" at pixel 2, which is no colour it declares"},
        // Colour tables.
        {"cut colour table", xpm({"3 2 2 1", ". c #FF0000"}, ",\n", ""), "its XPM colour table ends after 1 of its 2 colours"},
        {"colour table cut inside a colour", head + "\"3 2 2 1\",\n\". c #FF", "its XPM colour table ends after 0 of its 2 colours"},
        {"a colour shorter than its key", xpm({"1 1 1 4", "...", "...."}),
         "its XPM colour 1 has 3 characters, fewer than the 4 of its key"},
        {"an empty colour", xpm({"1 1 1 1", "", "."}), "its XPM colour 1 has 0 characters, fewer than the 1 of its key"},
        // The first value read that is of '#' and has other than 3, 6 or 12 digits: black.
        {"hexadecimal colour of five digits", with(small, 1, ". c #FFFF0"),
         "its XPM colour 1 gives \"#FFFF0\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB"},
        {"hexadecimal colour of nine digits", with(small, 2, "# c #FFF000FFF"),
         "its XPM colour 2 gives \"#FFF000FFF\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB"},
        {"hexadecimal colour of no digits", with(small, 1, ". c #"),
         "its XPM colour 1 gives \"#\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB"},
        {"hexadecimal colour that is not hexadecimal", with(small, 1, ". c #GG0000"),
         "its XPM colour 1 gives \"#GG0000\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB"},
        {"hexadecimal colour cut by a zero byte", with(small, 1, std::string(". c #FF\0" "0000", 11)),
         "its XPM colour 1 gives \"#FF\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB"},
        {"a long hexadecimal colour shown in part", with(small, 1, ". c #" + std::string(40, 'F')),
         "its XPM colour 1 gives \"#FFFFFFFFFFFFFFF...\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB"},
        {"an odd value in a visual before the colour one", with(small, 1, ". m #0000 c #FF0000"),
         "its XPM colour 1 gives \"#0000\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB"},
        {"an odd value after a symbolic name", with(small, 1, ". s border c #0000"),
         "its XPM colour 1 gives \"#0000\", which is no colour of the form #RGB, #RRGGBB or #RRRRGGGGBBBB"},
        // Values.
        {"no values", head + "};\n", "its XPM values are missing"},
        {"values cut short", head + "\"3 2 2 1", "its XPM values are cut short"},
        {"values of zero width", with(small, 0, "0 2 2 1"),
         "its XPM values are not a width, a height, a number of colours and characters a pixel"},
        {"values of a negative height", with(small, 0, "3 -2 2 1"),
         "its XPM values are not a width, a height, a number of colours and characters a pixel"},
        {"values of three numbers", with(small, 0, "3 2 2"),
         "its XPM values are not a width, a height, a number of colours and characters a pixel"},
        {"values apart by commas", with(small, 0, "3,2,2,1"),
         "its XPM values are not a width, a height, a number of colours and characters a pixel"},
        {"values of no characters a pixel", with(small, 0, "3 2 2 0"),
         "its XPM values are not a width, a height, a number of colours and characters a pixel"},
        {"four billion characters a pixel in a small file", xpm({"1 1 1 4000000000", ". c red", "."}),
         "its XPM colour 1 has 7 characters, fewer than the 4000000000 of its key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ut::xpmDamage(sourceOf(c.data)), c.why);
    }
}

// Every form the reader reads in step passes, and SDL_image's own decode is the reference: each
// decodes to its exact pixels.
TEST(XpmCheck, PassesEveryFormSDLImageReadsInStep) {
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::string> picture;
    };
    const std::vector<std::string> checks = {"RBR", "BRB"};
    std::vector<std::string> boardPicture;
    const std::vector<std::string> boardStrings = board();
    for (std::size_t y = 3; y < boardStrings.size(); ++y) {
        std::string p;
        for (char c : boardStrings[y]) p += c == '.' ? 'R' : 'B';
        boardPicture.push_back(p);
    }
    const Case cases[] = {
        {"two colours", xpm(small), checks},
        {"15 x 14 checkerboard", xpm(board()), boardPicture},
        // Row lengths: 2 characters past a row's pixels keep the reader in step, and the last
        // row is read no further than its pixels and 3 bytes.
        {"a row two characters long", with(small, 3, ".#.##"), checks},
        {"a row one character long", with(small, 3, ".#.#"), checks},
        {"two characters a pixel, a row two characters long", xpm({"3 2 2 2", ".. c #FF0000", "## c #0000FF", "..##..##", "##..##"}),
         checks},
        {"a last row eight characters long", with(small, 4, "#.#.#.#.#.#"), checks},
        // Gaps: the next row opens past the 3 bytes after a row's pixels.
        {"rows apart by a blank line", head + colours + "\".#.\"\n\n\"#.#\"};\n", checks},
        {"rows apart by a newline and an indent", head + colours + "\".#.\"\n  \"#.#\"};\n", checks},
        {"rows apart by two blanks", head + colours + "\".#.\"  \"#.#\"};\n", checks},
        {"a row a character long, then a blank", head + colours + "\".#.#\" \"#.#\"};\n", checks},
        {"a row two characters long, joined to the next", head + colours + "\".#.##\"\"#.#\"};\n", checks},
        {"rows whose comma is in a comment", head + colours + "\".#.\" /* a, b */\n\"#.#\"};\n", checks},
        {"a comma on the next row's line", head + colours + "\".#.\"\n,\"#.#\"};\n", checks},
        {"text between strings", head + colours + "\".#.\" xyz,\n\"#.#\"};\n", checks},
        {"values and colours packed without blanks", head + "\"3 2 2 1\",\". c #FF0000\",\"# c #0000FF\",\".#.\",\n\"#.#\"};", checks},
        {"values and colours joined", head + "\"3 2 2 1\"\". c #FF0000\"\"# c #0000FF\"\".#.\",\n\"#.#\"};", checks},
        {"colours without commas", head + "\"3 2 2 1\"\n\". c #FF0000\"\n\"# c #0000FF\"\n\".#.\",\n\"#.#\"};\n", checks},
        // The end: nothing past the last row's pixels and 3 bytes is read.
        {"a file that ends 3 bytes after its last row's pixels", head + colours + "\".#.\",\n\"#.#\",\n", checks},
        {"a last row without its closing quote", head + colours + "\".#.\",\n\"#.#xyz", checks},
        {"no closing brace", xpm(small, ",\n", ",\n"), checks},
        {"more strings than rows", xpm({"3 1 2 1", ". c #FF0000", "# c #0000FF", ".#.", "#.#", "x"}), {"RBR"}},
        {"a quoted comment past the last row", xpm(small, ",\n", "/* \"x\" */};\n"), checks},
        {"a hotspot", with(small, 0, "3 2 2 1 1 0"), checks},
        {"extensions with a brace in them",
         xpm({"3 2 2 1 0 0 XPMEXT", ". c #FF0000", "# c #0000FF", ".#.", "#.#", "XPMEXT ext one}", "data", "XPMENDEXT"}), checks},
        {"comments on lines and after strings",
         head + "/* columns rows colours chars-per-pixel */\n\"3 2 2 1\", /* values */\n\". c #FF0000\",\n"
                "/* pixels */\n\"# c #0000FF\",\n\".#.\", // first\n\"#.#\" /* last */ };\n",
         checks},
        {"two strings a line", head + "\"3 2 2 1\",\n\". c #FF0000\", \"# c #0000FF\",\n\".#.\", \"#.#\"};\n", checks},
        {"CRLF lines", xpm(small, ",\r\n", "};\r\n"), checks},
        {"tabs in values and colours", xpm({"3\t2\t2\t1", ".\tc\t#FF0000", "#\tc\t#0000FF", ".#.", "#.#"}, ",\t"), checks},
        {"values with a sign and trailing text", with(small, 0, " +3 2 2 1x"), checks},
        // Colours: the first value of a visual other than a symbolic name is the one read.
        {"keys m, s, g, g4 and c", xpm({"3 1 2 1", ". s a m #FF0000 g4 #808080 g #000 c #0000FF", "# m #0000FF c #FF0000", ".#."}),
         {"RBR"}},
        {"a symbolic name of '#'", xpm({"2 1 2 1", "r s #border c #FF0000", "b s #b c #0000FF", "rb"}), {"RB"}},
        {"an odd value in a visual after the colour one", xpm({"2 1 2 1", "r c red m #0000", "b c #0000FF g #12345", "rb"}), {"RB"}},
        {"None, named colours in any case, #RGB, #rgb and #RRRRGGGGBBBB",
         xpm({"5 1 5 1", ". c None", "r c ReD", "g c #808080", "w c #fff", "b c #00000000FFFF", ".rgwb"}), {"TRGWB"}},
        {"a blank as a key", xpm({"3 1 2 1", "  c #FF0000", "# c #0000FF", " # "}), {"RBR"}},
        {"bytes beyond ASCII and a zero byte as keys",
         xpm({"3 1 2 1", "\xe9 c #FF0000", std::string("\0 c #0000FF", 11), std::string("\xe9\0\xe9", 3)}), {"RBR"}},
        {"a colour declared twice, the last one read", xpm({"2 1 2 1", ". c #FF0000", ". c #0000FF", ".."}), {"BB"}},
        {"two characters a pixel", xpm({"3 2 2 2", ".. c #FF0000", "## c #0000FF", "..##..", "##..##"}), checks},
        {"three characters a pixel, 300 colours", manyKeys(true), {"KK"}},
        {"a closing comma before the brace", xpm(small, ",\n", ",\n};\n"), checks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ut::xpmDamage(sourceOf(c.data)), "");
        EXPECT_EQ(decoded(c.data), c.picture);
    }
}

// Rows of keys of one character are checked 16 at a time: each byte that no colour declares is
// found, at any place in a row, among colours of every other byte.
TEST(XpmCheck, FindsAnUndeclaredByteOfAnyValueAnywhereInARow) {
    for (int undeclared = 0; undeclared < 256; ++undeclared) {
        if (undeclared == '"') continue;
        std::vector<std::string> s = {"40 1 254 1"};
        std::string declared;
        for (int b = 0; b < 256; ++b)
            if (b != '"' && b != undeclared) declared += char(b);
        for (char b : declared) s.push_back(std::string(1, b) + " c #000000");
        const std::size_t at = std::size_t(undeclared) % 40;
        std::string row;
        for (std::size_t x = 0; x < 40; ++x) row += declared[(std::size_t(undeclared) * 7 + x * 13) % declared.size()];
        SCOPED_TRACE(undeclared);
        std::vector<std::string> withRow = s;
        withRow.push_back(row);
        EXPECT_EQ(ut::xpmDamage(sourceOf(xpm(withRow))), "");
        withRow.back()[at] = char(undeclared);
        const unsigned char shownByte = static_cast<unsigned char>(undeclared);
        const bool plain = shownByte >= 0x20 && shownByte < 0x7F && shownByte != '\\';
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", shownByte);
        EXPECT_EQ(ut::xpmDamage(sourceOf(xpm(withRow))), "its XPM row 1 has \"" + (plain ? std::string(1, char(shownByte)) : hex) +
                                                               "\" at pixel " + std::to_string(at + 1) +
                                                               ", which is no colour it declares");
    }
}

// A file is read once, from its start to its end, in blocks: an XPM of hundreds of megabytes is
// never held whole.
TEST(XpmCheck, ReadsTheFileOnceInOrderInBlocks) {
    std::vector<std::string> s = {"4000 1000 2 1", ". c #FF0000", "# c #0000FF"};
    for (int y = 0; y < 1000; ++y) s.push_back(std::string(4000, ".#"[y % 2]));
    const std::string data = xpm(s);
    std::uint64_t next = 0;
    std::size_t largest = 0, reads = 0;
    bool inOrder = true;
    const ut::ByteSource inner = sourceOf(data);
    const ut::ByteSource counted = [&](std::uint64_t offset, void* into, std::size_t size) {
        inOrder = inOrder && offset == next;
        largest = std::max(largest, size);
        ++reads;
        const std::size_t n = inner(offset, into, size);
        next = offset + n;
        return n;
    };
    EXPECT_EQ(ut::xpmDamage(counted), "");
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next, data.size());
    EXPECT_LE(largest, std::size_t(1) << 16);
    EXPECT_LE(reads, data.size() / (std::size_t(1) << 16) + 2);
}
