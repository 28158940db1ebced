// Palette files and the process-wide palette table (each test runs in its own process).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "error_text.h"
#include "core/globals.h"
#include "slp_encoder.h"
#include "temp_dir.h"
#include "units/SLPPalette.h"
#include "units/SLPReader.h"

namespace {

std::shared_ptr<SDL_Palette> parse(const std::string& text) {
    std::istringstream in(text);
    return parsePalette(in);
}

std::string paletteText(int count, int shift = 0) {
    std::string s = "JASC-PAL\n0100\n" + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        s += std::to_string((i + shift) & 255) + " " + std::to_string(i / 2) + " " + std::to_string(255 - i) + "\n";
    return s;
}

// Writes a resource root whose palettes are paletteText(256, k); `broken` gets an unreadable count.
void writeRoot(const TempDir& root, int broken = -1) {
    for (int k = 0; k < 7; ++k) {
        const std::string text = k == broken ? std::string("JASC-PAL\n0100\nmany\n") : paletteText(256, k);
        root.write(std::string(slpPaletteFiles[k]).substr(1), text);
    }
}

} // namespace

TEST(PaletteFile, ColoursAreReadInOrderAsTheirLowEightBits) {
    const auto p = parse("JASC-PAL\r\n0100\r\n  +5 colours\r\n255 0 0\r\n1\t2   3\r\n256 -1 511\r\n"
                         "99999999999999999999 7 x\r\n");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->ncolors, 5);
    const SDL_Color expected[5] = {{255, 0, 0, 255}, {1, 2, 3, 255}, {0, 255, 255, 255},
                                   {uint8_t(99999999999999999999.0L - 256 * 390624999999999999.0L), 7, 0, 255},
                                   {0, 0, 0, 255}};  // a missing line reads as black
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p->colors[i].r, expected[i].r) << i;
        EXPECT_EQ(p->colors[i].g, expected[i].g) << i;
        EXPECT_EQ(p->colors[i].b, expected[i].b) << i;
        EXPECT_EQ(p->colors[i].a, 255) << i;
    }
}

TEST(PaletteFile, CountLine) {
    // The count is capped: a palette index is one byte.
    const auto big = parse(paletteText(300));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->ncolors, kMaxPaletteColors);
    EXPECT_EQ(big->colors[255].r, 255);

    // The errors name the line and show it.
    struct Case {
        std::string text;
        std::string error;
    } errors[] = {
        {"a\nb\nmany\n", "Palette line 3: the colour count \"many\" is no number"},
        {"a\nb\n\r\n", "Palette line 3: the colour count \"\" is no number"},
        {"a\nb\n", "Palette line 3: the file ends before the colour count"},
        {"", "Palette line 3: the file ends before the colour count"},
        {"a\nb\n99999999999\n", "Palette line 3: the colour count \"99999999999\" is out of range"},
        // A palette of no colour: every frame on it failed later, naming only its SLP file.
        {"a\nb\n0\n", "Palette line 3: the colour count \"0\" declares no colour"},
        {"a\nb\n-3\n1 2 3\n", "Palette line 3: the colour count \"-3\" declares no colour"},
        {"a\nb\n\xff\x01" + std::string(70, 'x') + "\n",
         "Palette line 3: the colour count \"\\xff\\x01" + std::string(58, 'x') + "...\" is no number"},
    };
    for (const Case& c : errors) EXPECT_EQ(errorOf([&] { parse(c.text); }), c.error) << c.text;
    EXPECT_THROW(parse("a\nb\n"), std::invalid_argument);
    EXPECT_THROW(parse("a\nb\n0\n"), std::invalid_argument);
    EXPECT_THROW(parse("a\nb\n99999999999\n"), std::out_of_range);
}

// Palette files are named in their errors, and refused as every file the engine reads is: a
// palette at /dev/zero was read as one endless line.
TEST(PaletteFile, FilesThatCannotBeReadAreNamed) {
    ::alarm(20);  // a read that blocks fails the test
    TempDir dir;
    const std::string fifo = dir.file("fifo.pal");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.write("huge.pal", std::string());
    ASSERT_EQ(::truncate(huge.c_str(), (1LL << 20) + 1), 0);
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {"/nonexistent/palette.pal", "Palette file \"/nonexistent/palette.pal\" can't be read: No such file or directory"},
        {dir.path(), "Palette file \"" + dir.path() + "\" can't be read: it is a folder"},
        {fifo, "Palette file \"" + fifo + "\" can't be read: it is no regular file"},
        {"/dev/zero", "Palette file \"/dev/zero\" can't be read: it is no regular file"},
        {huge, "Palette file \"" + huge + "\" can't be read: it is 1048577 bytes, larger than any palette file (the limit is 1 MiB)"},
        {dir.write("damaged.pal", std::string("JASC-PAL\n0100\nS26\n")),
         "Palette file \"" + dir.file("damaged.pal") + "\" line 3: the colour count \"S26\" is no number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { loadPalette(c.path); }), c.error);
        EXPECT_THROW(loadPalette(c.path), std::invalid_argument);
    }
    ::alarm(0);
}

TEST(PaletteFile, TheShippedPalettesHold256Colours) {
    const char* root = std::getenv("QUARN_SOURCE_PATH");
    ASSERT_TRUE(root);
    for (const char* file : slpPaletteFiles) {
        const auto p = loadPalette(std::string(root) + file);
        ASSERT_TRUE(p) << file;
        EXPECT_EQ(p->ncolors, 256) << file;
    }
}

TEST(PaletteTable, FilledOnceFromTheResourceRoot) {
    TempDir root;
    writeRoot(root);
    setenv("QUARN_SOURCE_PATH", root.path().c_str(), 1);
    ASSERT_TRUE(slpPalettes.empty());

    TempDir files;
    slptest::Frame f;
    f.width = 1;
    f.height = 1;
    f.properties = 0x30000;
    f.rows.push_back(slptest::Row{false, 0, 0, {0x04, 10, 0x0F}});
    const std::string path = files.write("unit.slp", slptest::encode({f}));

    std::vector<SpriteRect> rects;
    auto atlas = slp::readSLP(path, rects);
    ASSERT_EQ(slpPalettes.size(), 7u);
    ASSERT_EQ(rects.size(), 1u);
    // Palette 3 colour 10 is (13, 5, 245).
    const uint8_t* px = static_cast<const uint8_t*>(atlas->pixels);
    EXPECT_EQ(px[0], 13);
    EXPECT_EQ(px[1], 5);
    EXPECT_EQ(px[2], 245);
    EXPECT_EQ(px[3], 255);

    // A second file reads no palette: the files are gone and it still decodes.
    std::filesystem::remove_all(root.file("res"));
    const auto again = slp::readSLP(path, rects);
    EXPECT_EQ(rects.size(), 2u);
    EXPECT_EQ(slpPalettes.size(), 7u);
}

namespace {

std::string slpOn(const TempDir& files, const std::string& name, uint32_t properties) {
    slptest::Frame f;
    f.width = 1;
    f.height = 1;
    f.properties = properties;
    f.rows.push_back(slptest::Row{false, 0, 0, {0x04, 10, 0x0F}});
    return files.write(name, slptest::encode({f}));
}

} // namespace

// The table is read whole or not at all, and every call gives the same answer while the files
// stay as they are: a broken third file refused the first SLP on palette 0 and let the same call
// through the next time, after which SLP files on palette 2 failed naming neither the file nor
// the cause.
TEST(PaletteTable, ABrokenFileRefusesEveryLoadAndNamesItself) {
    struct Case {
        const char* name;
        int broken;
        std::string text;  // empty: the file is missing
        std::string why;
    } cases[] = {
        {"unreadable count in the third", 2, "JASC-PAL\n0100\nmany\n", " line 3: the colour count \"many\" is no number"},
        {"no colour in the first", 0, "JASC-PAL\n0100\n0\n", " line 3: the colour count \"0\" declares no colour"},
        {"no colour in the last", 6, "JASC-PAL\n0100\n0\n", " line 3: the colour count \"0\" declares no colour"},
        {"count out of range", 4, "JASC-PAL\n0100\n99999999999\n",
         " line 3: the colour count \"99999999999\" is out of range"},
        {"missing second", 1, "", " can't be read: No such file or directory"},
    };
    TempDir files;
    const std::string onFirst = slpOn(files, "first.slp", 0), onThird = slpOn(files, "third.slp", 0x20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        writeRoot(root);
        const std::string file = std::string(slpPaletteFiles[c.broken]).substr(1);
        if (c.text.empty())
            std::filesystem::remove(root.file(file));
        else
            root.write(file, c.text);
        setenv("QUARN_SOURCE_PATH", root.path().c_str(), 1);
        const std::string expected = "Palette file \"" + root.path() + slpPaletteFiles[c.broken] + "\"" + c.why;
        for (const std::string& path : {onFirst, onThird, onFirst, onThird, onFirst}) {
            std::vector<SpriteRect> rects;
            EXPECT_EQ(errorOf([&] { slp::readSLP(path, rects); }), expected) << path;
            EXPECT_TRUE(slpPalettes.empty());
            EXPECT_TRUE(rects.empty());
        }
        EXPECT_THROW(fillSLPPalettes(), std::exception);
        EXPECT_TRUE(slpPalettes.empty());
    }
}

// A table that failed is read again at the next call: once the file is mended, loads work.
TEST(PaletteTable, IsReadAgainAfterAFailure) {
    TempDir root, files;
    writeRoot(root, 3);
    setenv("QUARN_SOURCE_PATH", root.path().c_str(), 1);
    const std::string path = slpOn(files, "unit.slp", 0x30000);
    std::vector<SpriteRect> rects;
    EXPECT_THROW(slp::readSLP(path, rects), std::invalid_argument);
    EXPECT_TRUE(slpPalettes.empty());
    writeRoot(root);
    const auto atlas = slp::readSLP(path, rects);
    ASSERT_EQ(slpPalettes.size(), 7u);
    for (const auto& palette : slpPalettes) EXPECT_TRUE(palette);
    const uint8_t* px = static_cast<const uint8_t*>(atlas->pixels);
    EXPECT_EQ(px[0], 13);  // palette 3 colour 10
    // Whole now, it is kept: a file broken afterwards is not read again.
    writeRoot(root, 3);
    EXPECT_NO_THROW(slp::readSLP(path, rects));
    EXPECT_EQ(rects.size(), 2u);
}

TEST(PaletteTable, NeedsTheResourceRoot) {
    unsetenv("QUARN_SOURCE_PATH");
    std::vector<SpriteRect> rects;
    EXPECT_THROW(slp::readSLP("/nonexistent.slp", rects), std::logic_error);
    EXPECT_TRUE(slpPalettes.empty());
}

TEST(SlpFile, MissingFileFailsWithItsPath) {
    std::vector<SpriteRect> rects;
    EXPECT_EQ(errorOf([&] { slp::readSLP("/nonexistent/unit.slp", rects); }),
              "Error loading SLP file /nonexistent/unit.slp");
    EXPECT_EQ(slpPalettes.size(), 7u);  // the palettes come first
}
