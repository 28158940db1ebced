// The whole structure of an XPM file, checked before SDL_image's reader, which crashes on a row
// that is short, long or joined to the next, or on a character no colour declares: damaged files
// by what is wrong with them, and well-formed ones in every form that reader decodes, which the
// check must pass.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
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

// 300 colours of three characters, and a row of the first and the last, or of the first and one
// undeclared ("a~~").
std::string manyKeys(bool declared) {
    std::vector<std::string> s = {"2 1 300 3"};
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back(std::string("a") + char('0' + i / 30) + char('0' + i % 30 + 17));
    for (const std::string& k : keys) s.push_back(k + " c #00FF00");
    s.push_back(keys.front() + (declared ? keys.back() : "a~~"));
    return xpm(s);
}

} // namespace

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
        {"15 x 14 whose rows 5 and 6 lack their comma", boardJoined, "its XPM row 5 and row 6 are not separated by a comma"},
        {"rows joined on one line", head + colours + "\".#.\"\"#.#\"};\n", "its XPM row 1 and row 2 are not separated by a comma"},
        {"rows apart by a blank only", head + colours + "\".#.\" \"#.#\"};\n",
         "its XPM row 1 and row 2 are not separated by a comma"},
        {"rows whose comma is in a comment", head + colours + "\".#.\" /* a, b */\n\"#.#\"};\n",
         "its XPM row 1 and row 2 are not separated by a comma"},
        {"a row right after the comma", head + colours + "\".#.\",\"#.#\"};\n",
         "its XPM row 2 starts right after the comma that ends row 1"},
        {"short row", with(small, 3, ".#"), "its XPM row 1 has 2 characters where its 3 pixels take 3"},
        {"row one character long", with(small, 4, "#.#."), "its XPM row 2 has 4 characters where its 3 pixels take 3"},
        {"row of twice its width", with(small, 3, ".#..#."), "its XPM row 1 has 6 characters where its 3 pixels take 3"},
        {"row of one pixel", with({"1 1 1 1", ". c red", ".."}, 2, ""), "its XPM row 1 has 0 characters where its 1 pixel takes 1"},
        {"undeclared character", with(small, 4, "#x#"), "its XPM row 2 has \"x\" at pixel 2, which is no colour it declares"},
        {"a zero byte in a row", with(small, 3, std::string(".\0.", 3)),
         "its XPM row 1 has \"\\x00\" at pixel 2, which is no colour it declares"},
        {"a backslash in a row", with(small, 3, ".\\."), "its XPM row 1 has \"\\x5c\" at pixel 2, which is no colour it declares"},
        {"a row broken over two lines", with(small, 3, ".#\n."),
         "its XPM row 1 has \"\\x0a\" at pixel 3, which is no colour it declares"},
        {"two characters a pixel, odd row", xpm({"3 2 2 2", ".. c #FF0000", "## c #0000FF", "..##.", "##..##"}),
         "its XPM row 1 has 5 characters where its 3 pixels of 2 characters take 6"},
        {"two characters a pixel, one undeclared pair", xpm({"3 1 2 2", ".. c #FF0000", "## c #0000FF", "..#.##"}),
         "its XPM row 1 has \"#.\" at pixel 2, which is no colour it declares"},
        {"three characters a pixel, 300 colours, one undeclared", manyKeys(false),
         "its XPM row 1 has \"a~~\" at pixel 2, which is no colour it declares"},
        {"a row missing", xpm({"3 2 2 1", ". c #FF0000", "# c #0000FF", ".#."}), "its XPM holds 1 of its 2 rows"},
        {"no rows at all", xpm({"3 2 2 1", ". c #FF0000", "# c #0000FF"}), "its XPM holds 0 of its 2 rows"},
        {"more rows than declared", xpm({"3 1 2 1", ". c #FF0000", "# c #0000FF", ".#.", "#.#"}),
         "its XPM holds more strings than its 1 row"},
        {"a row after the last that starts as an extension would", xpm({"3 1 2 1", ". c red", "# c blue", ".#.", "XPMEXTRA"}),
         "its XPM holds more strings than its 1 row"},
        {"a quoted comment read as a row", head + colours + "\".#.\",/*\"###\"*/\"#.#\"};\n",
         "its XPM holds more strings than its 2 rows"},
        {"last row cut short", head + colours + "\".#.\",\n\"#.", "its XPM row 2 is cut short"},
        {"missing closing brace", xpm(small, ",\n", "\n"), "its XPM array has no closing brace"},
        {"missing closing brace after a comma", xpm(small, ",\n", ",\n"), "its XPM array has no closing brace"},
        {"closing brace only in a comment", xpm(small, ",\n", "/* } */\n"), "its XPM array has no closing brace"},
        {"cut colour table", xpm({"3 2 2 1", ". c #FF0000"}, ",\n", ""), "its XPM colour table ends after 1 of its 2 colours"},
        {"colour table cut inside a colour", head + "\"3 2 2 1\",\n\". c #FF", "its XPM colour table ends after 0 of its 2 colours"},
        {"a colour shorter than its key", xpm({"1 1 1 4", "...", "...."}),
         "its XPM colour 1 has 3 characters, fewer than the 4 of its key"},
        {"an empty colour", xpm({"1 1 1 1", "", "."}), "its XPM colour 1 has 0 characters, fewer than the 1 of its key"},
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

TEST(XpmCheck, PassesEveryFormSDLImageDecodes) {
    struct Case {
        const char* name;
        std::string data;
        int width, height;
    };
    const Case cases[] = {
        {"two colours", xpm(small), 3, 2},
        {"15 x 14 checkerboard", xpm(board()), 15, 14},
        {"a hotspot", with(small, 0, "3 2 2 1 1 0"), 3, 2},
        {"extensions with a brace in them",
         xpm({"3 2 2 1 0 0 XPMEXT", ". c #FF0000", "# c #0000FF", ".#.", "#.#", "XPMEXT ext one}", "data", "XPMENDEXT"}), 3, 2},
        {"extensions the values leave undeclared", xpm({"3 1 2 1", ". c red", "# c blue", ".#.", "XPMEXT x", "more", "XPMENDEXT"}),
         3, 1},
        {"extensions without a hotspot", xpm({"3 1 2 1 XPMEXT", ". c red", "# c blue", ".#.", "XPMEXT x", "XPMENDEXT"}), 3, 1},
        {"comments on lines and after strings",
         head + "/* columns rows colours chars-per-pixel */\n\"3 2 2 1\", /* values */\n\". c #FF0000\",\n"
                "/* pixels */\n\"# c #0000FF\",\n\".#.\", // first\n\"#.#\" /* last */ };\n",
         3, 2},
        {"two strings a line", head + "\"3 2 2 1\",\n\". c #FF0000\", \"# c #0000FF\",\n\".#.\", \"#.#\"};\n", 3, 2},
        {"values and colours packed without blanks", head + "\"3 2 2 1\",\". c #FF0000\",\"# c #0000FF\",\".#.\",\n\"#.#\"};", 3, 2},
        {"colours without commas", head + "\"3 2 2 1\"\n\". c #FF0000\"\n\"# c #0000FF\"\n\".#.\",\n\"#.#\"};\n", 3, 2},
        {"a comma on the next row's line", head + colours + "\".#.\"\n,\"#.#\"};\n", 3, 2},
        {"text between strings", head + colours + "\".#.\" xyz,\n\"#.#\"};\n", 3, 2},
        {"CRLF lines", xpm(small, ",\r\n", "};\r\n"), 3, 2},
        {"tabs in values and colours", xpm({"3\t2\t2\t1", ".\tc\t#FF0000", "#\tc\t#0000FF", ".#.", "#.#"}, ",\t"), 3, 2},
        {"values with a sign and trailing text", with(small, 0, " +3 2 2 1x"), 3, 2},
        {"keys m, s, g, g4 and c", xpm({"3 1 2 1", ". s a m white g4 #808080 g #000 c #FF0000", "# m black c #0000FF", ".#."}),
         3, 1},
        {"None, named colours in any case, #RGB and #RRRRGGGGBBBB",
         xpm({"4 1 4 1", ". c None", "r c ReD", "g c #0F0", "b c #00000000FFFF", ".rgb"}), 4, 1},
        {"a blank as a key", xpm({"3 1 2 1", "  c #FF0000", "# c #0000FF", " # "}), 3, 1},
        {"bytes beyond ASCII and a zero byte as keys",
         xpm({"3 1 2 1", "\xe9 c #FF0000", std::string("\0 c #0000FF", 11), std::string("\xe9\0\xe9", 3)}), 3, 1},
        {"a colour declared twice", xpm({"2 1 2 1", ". c #FF0000", ". c #0000FF", ".."}), 2, 1},
        {"two characters a pixel", xpm({"3 2 2 2", ".. c #FF0000", "## c #0000FF", "..##..", "##..##"}), 3, 2},
        {"three characters a pixel, 300 colours", manyKeys(true), 2, 1},
        {"text after the closing brace", xpm(small, ",\n", "};\n/* \"not a row\" */\n"), 3, 2},
        {"a closing comma before the brace", xpm(small, ",\n", ",\n};\n"), 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ut::xpmDamage(sourceOf(c.data)), "");
        SDL_Surface* surface = IMG_LoadTyped_RW(SDL_RWFromConstMem(c.data.data(), int(c.data.size())), 1, "xpm");
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        EXPECT_EQ(surface->w, c.width);
        EXPECT_EQ(surface->h, c.height);
        SDL_FreeSurface(surface);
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
