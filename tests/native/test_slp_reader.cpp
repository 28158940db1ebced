// SLP decoding from memory: layout, row commands, markers, palette choice, errors and hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include <algorithm>

#include "log_capture.h"
#include "slp_encoder.h"
#include "units/SLPReader.h"

using namespace slptest;

namespace {

// Palette k colour i: (i, k * 30, 255 - i); palette 2 has only 16 colours.
std::vector<std::shared_ptr<SDL_Palette>> makePalettes(int count = 7) {
    // Each entry owns its SDL palette through a shared_ptr with SDL_FreePalette as deleter, so
    // copies of the table share the palettes and each is freed once, when the last copy goes.
    std::vector<std::shared_ptr<SDL_Palette>> table;
    for (int k = 0; k < count; ++k) {
        // Palette 2 is kept short so that indices 16 to 255 on it reach past its end, the case
        // IndexPastTheEndOfASmallPaletteGivesTheFixedColour checks.
        const int n = k == 2 ? 16 : 256;
        std::shared_ptr<SDL_Palette> p(SDL_AllocPalette(n), SDL_FreePalette);
        // Colour i of palette k is (i, k * 30, 255 - i), e.g. palette 3 colour 10 is (10, 90,
        // 245); k * 30 stays below 256 for the seven palettes built here.
        for (int i = 0; i < n; ++i) p->colors[i] = SDL_Color{Uint8(i), Uint8(k * 30), Uint8(255 - i), 255};
        table.push_back(p);
    }
    return table;
}

// Only whole messages that match exactly are counted, so a summary line that carries a repeat
// count is not counted as one of the plain lines.
size_t count(const LogCapture& log, const std::string& line) {
    return size_t(std::count(log.messages.begin(), log.messages.end(), line));
}

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // R goes in the lowest byte and A in the highest, the bit order of SDL_PIXELFORMAT_ABGR8888
    // that the atlas uses, so a 32-bit read of a pixel compares directly; e.g. rgba(1, 0, 0, 0) is
    // 1.
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}
// Restates the makePalettes formula, so expected pixels are computed without reading the palette
// table the decoder got.
uint32_t paletteColor(int k, int i) { return rgba(uint8_t(i), uint8_t(k * 30), uint8_t(255 - i), 255); }

uint32_t pixel(const SDL_Surface& s, int x, int y) {
    // Rows are pitch bytes apart, which may be more than w * 4, so the row start is found in bytes
    // before indexing 32-bit pixels.
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s.pixels) + y * s.pitch)[x];
}

struct Decoded {
    std::shared_ptr<SDL_Surface> atlas;
    std::vector<SpriteRect> rects;
};

Decoded decode(const Bytes& file, const slp::Limits& limits = slp::Limits()) {
    // Built once, on the first call, and handed to every later decode; the name "test.slp" is the
    // one that shows up in the expected error texts below.
    static auto palettes = makePalettes();
    Decoded d;
    d.atlas = slp::decodeSLP(file.data(), file.size(), "test.slp", palettes, d.rects, limits);
    return d;
}

// One frame of one row, `width` pixels wide, from raw commands.
Bytes oneRow(int32_t width, const Bytes& commands, uint16_t left = 0, uint32_t properties = 0) {
    // A single row whose pixels start `left` pixels in; the properties pick the palette, as
    // SlpPalette.PropertiesChooseThePalette shows.
    Frame f;
    f.width = width;
    f.height = 1;
    f.properties = properties;
    f.rows.push_back(Row{false, left, 0, commands});
    return encode({f});
}

std::vector<uint32_t> row0(const Decoded& d) {
    // With one frame the atlas is exactly the frame's size (see OneFrameFillsTheAtlas), so this is
    // the frame's first row.
    std::vector<uint32_t> out;
    for (int x = 0; x < d.atlas->w; ++x) out.push_back(pixel(*d.atlas, x, 0));
    return out;
}

std::string errorOf(const Bytes& file, const slp::Limits& limits = slp::Limits()) {
    // Any std::exception is turned into its text, and an empty string means the file decoded,
    // which is what AtlasLimitComesFromTheCaller expects.
    try {
        decode(file, limits);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

Frame blankFrame(int32_t w, int32_t h, uint32_t properties = 0) {
    Frame f;
    f.width = w;
    f.height = h;
    f.properties = properties;
    return f;
}

} // namespace

TEST(SlpLayout, AtlasPlacesFramesInAboutTenRows) {
    // All frames are 10 x 20: five frames stack in one column (10 x 100), twelve give a 20 x 200
    // atlas, ten frame rows high, and forty give four columns by ten rows (40 x 200).
    struct Case {
        int frames;
        int64_t width, height;
    } cases[] = {{1, 10, 20}, {5, 10, 100}, {12, 20, 200}, {40, 40, 200}};
    for (const Case& c : cases) {
        std::vector<slp::FrameInfo> frames(size_t(c.frames));
        for (auto& f : frames) {
            f.width = 10;
            f.height = 20;
        }
        const slp::AtlasLayout layout = slp::layoutAtlas(frames);
        EXPECT_EQ(layout.width, c.width) << c.frames << " frames";
        EXPECT_EQ(layout.height, c.height) << c.frames << " frames";
    }
}

TEST(SlpLayout, TwelveFramesGoWhereExpected) {
    std::vector<Frame> frames;
    for (int i = 0; i < 12; ++i) {
        Frame f = blankFrame(10, 20);
        f.anchorX = i;
        f.anchorY = 19 - i;
        frames.push_back(f);
    }
    const Decoded d = decode(encode(frames));
    ASSERT_EQ(d.atlas->w, 20);
    ASSERT_EQ(d.atlas->h, 200);
    ASSERT_EQ(d.rects.size(), 12u);
    // Only frames 5 and 11 take the second column, in the fifth and tenth frame rows; the other
    // frame rows leave x = 10 empty.
    const int xs[12] = {0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 10};
    const int ys[12] = {0, 20, 40, 60, 80, 80, 100, 120, 140, 160, 180, 180};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(d.rects[size_t(i)], (SpriteRect{xs[i], ys[i], 10, 20, i, 19 - i})) << "rect " << i;
}

TEST(SlpLayout, OneFrameFillsTheAtlas) {
    Frame f = blankFrame(7, 3);
    // A negative anchor is kept as it is in the rect; it does not move the frame inside the atlas.
    f.anchorX = -2;
    f.anchorY = 5;
    const Decoded d = decode(encode({f}));
    EXPECT_EQ(d.atlas->w, 7);
    EXPECT_EQ(d.atlas->h, 3);
    ASSERT_EQ(d.rects.size(), 1u);
    EXPECT_EQ(d.rects[0], (SpriteRect{0, 0, 7, 3, -2, 5}));
    // With no row commands, every pixel keeps its starting value 0, a fully transparent pixel.
    EXPECT_EQ(d.atlas->format->format, SDL_PIXELFORMAT_ABGR8888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(pixel(*d.atlas, x, y), 0u);
}

TEST(SlpRow, EveryCommand) {
    const uint32_t c5 = paletteColor(0, 5), c9 = paletteColor(0, 9);
    const uint32_t shadow = rgba(0, 0, 0, 100);
    // Player pixels are expected as the raw value index - 1 in the red byte with alpha 0, so index
    // 0 wraps to 0xFFFFFFFF; shadow pixels are black with alpha 100.
    struct Case {
        const char* name;
        Bytes commands;
        uint16_t left;
        std::vector<uint32_t> expected;  // the first pixels of the row; the rest stay 0
    } cases[] = {
        {"colour block after the outline's left", {0x08, 5, 9, 0x0F}, 3, {0, 0, 0, c5, c9, 0}},
        {"zero colour block has no effect", {0x00, 0x04, 9, 0x0F}, 0, {c9, 0}},
        {"fill with a zero count byte eats both bytes", {0x07, 0, 5, 0x04, 9, 0x0F}, 0, {c9, 0}},
        {"short fill", {0x17, 5, 0x0F}, 0, {c5, 0}},
        {"fill with a count byte", {0x07, 3, 9, 0x0F}, 0, {c9, c9, c9, 0}},
        {"skip with a count byte", {0x01, 20, 0x04, 9, 0x0F}, 0, std::vector<uint32_t>(20, 0)},
        {"short skip reads no further byte", {0x05, 0x04, 9, 0x0F}, 0, {0, c9, 0}},
        {"long colour block", {0x02, 2, 5, 9, 0x0F}, 0, {c5, c9, 0}},
        {"long skip", {0x03, 2, 0x04, 5, 0x0F}, 1, {0, 0, 0, c5}},
        {"player block", {0x36, 1, 2, 0, 0x0F}, 0, {0, rgba(1, 0, 0, 0), 0xFFFFFFFFu, 0}},
        {"player block with a count byte", {0x06, 1, 3, 0x0F}, 0, {rgba(2, 0, 0, 0), 0}},
        {"zero player block", {0x06, 0, 0x04, 9, 0x0F}, 0, {c9}},
        {"player fill", {0x2A, 4, 0x0F}, 0, {rgba(3, 0, 0, 0), rgba(3, 0, 0, 0), 0}},
        {"player fill of index 0", {0x0A, 1, 0, 0x0F}, 0, {0xFFFFFFFFu, 0}},
        {"shadow", {0x3B, 0x0F}, 0, {shadow, shadow, shadow, 0}},
        {"zero shadow", {0x0B, 0, 0x04, 9, 0x0F}, 0, {c9}},
        {"extended: one pixel forward", {0x4E, 0x6E, 0x04, 9, 0x0F}, 0, {0, 0, c9}},
        {"extended: forward by the next byte", {0x5E, 7, 0x04, 9, 0x0F}, 0, {0, 0, 0, 0, 0, 0, 0, c9}},
        {"extended: no effect", {0x0E, 0x3E, 0xBE, 0xFE, 0x04, 9, 0x0F}, 0, {c9, 0}},
        {"nothing after the end command", {0x0F, 0x04, 9}, 0, {0, 0}},
        {"any byte with low nibble F ends", {0x04, 5, 0xAF, 0x04, 9}, 0, {c5, 0}},
    };
    // Rows are 24 pixels wide, wide enough for the longest expectation (the skip of 20 plus one
    // colour).
    for (const Case& c : cases) {
        const Decoded d = decode(oneRow(24, c.commands, c.left));
        std::vector<uint32_t> row = row0(d);
        std::vector<uint32_t> expected = c.expected;
        // Padding with zeros checks that no pixel beyond those listed was written.
        expected.resize(row.size(), 0);
        // In this case the colour lands at pixel 20, one past the 20 zeros the table lists, so it
        // is set here.
        if (std::string(c.name) == "skip with a count byte") expected[20] = c9;
        EXPECT_EQ(row, expected) << c.name;
    }
}

TEST(SlpRow, UnimplementedCommandIsLoggedAndDecodingGoesOn) {
    LogCapture log;
    // The three extended commands each log once, and the colour block after them still lands at
    // pixel 0.
    const Decoded d = decode(oneRow(4, {0x8E, 0x9E, 0xAE, 0x04, 9, 0x0F}));
    EXPECT_EQ(count(log, "Error - unimplemented SLP command"), 3u);
    EXPECT_EQ(pixel(*d.atlas, 0, 0), paletteColor(0, 9));
}

TEST(SlpRow, EncodedPatternsRoundTrip) {
    // Every command kind, both lengths, over frames of several sizes and palettes.
    struct Case {
        int32_t width, height;
        uint32_t properties;
        int palette;
    } cases[] = {{33, 17, 0, 0}, {128, 64, 0x10000, 1}, {300, 5, 0x60000, 6}, {5, 40, 24, 0}};
    for (const Case& c : cases) {
        // The pattern is seeded with the width, so the four cases draw different pixels; property
        // 24 falls on palette 0, like property 0.
        const auto pixels = patternPixels(c.width, c.height, uint32_t(c.width));
        const Decoded d = decode(encode({frameFromPixels(c.width, pixels, c.properties)}));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Pixel& p = pixels[size_t(y)][size_t(x)];
                uint32_t want = 0;
                if (p.kind == Pixel::Color) want = paletteColor(c.palette, p.index);
                // The same player encoding as in EveryCommand: index minus one, so index 0 becomes
                // 0xFFFFFFFF.
                if (p.kind == Pixel::Player) want = uint32_t(p.index) - 1u;
                if (p.kind == Pixel::Shadow) want = slp::kShadowMarker;
                // ASSERT ends the whole test at the first wrong pixel, so one decoding error gives
                // one failure, not thousands.
                ASSERT_EQ(pixel(*d.atlas, x, y), want) << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(SlpRow, EmptyRowsAreSkippedAndFramesKeepTheirPlace) {
    // Row 1 is flagged empty through the Row's first field even though it holds commands, and row
    // 2 has right = 0x8000; neither may write a pixel.
    Frame a = blankFrame(2, 3);
    a.rows = {Row{false, 0, 0, {0x08, 1, 2, 0x0F}}, Row{true, 0, 0, {0x08, 3, 3, 0x0F}},
              Row{false, 1, 0x8000, {0x04, 4, 0x0F}}};
    // Properties 16 keep frame b on palette 0; with two frames it goes under frame a, at y = 3.
    Frame b = blankFrame(2, 1, 16);
    b.rows = {Row{false, 1, 0, {0x04, 7, 0x0F}}};
    const Decoded d = decode(encode({a, b}));
    // Fewer than ten frames: one frame per row.
    EXPECT_EQ(d.rects[1], (SpriteRect{0, 3, 2, 1, 0, 0}));
    EXPECT_EQ(pixel(*d.atlas, 0, 0), paletteColor(0, 1));
    EXPECT_EQ(pixel(*d.atlas, 1, 0), paletteColor(0, 2));
    EXPECT_EQ(pixel(*d.atlas, 0, 1), 0u);
    EXPECT_EQ(pixel(*d.atlas, 1, 2), 0u);  // right = 0x8000 also marks an empty row
    EXPECT_EQ(pixel(*d.atlas, 1, 3), paletteColor(0, 7));
}

TEST(SlpRow, IndexPastTheEndOfASmallPaletteGivesTheFixedColour) {
    // Palette 2 holds 16 colours.
    const Decoded d = decode(oneRow(3, {0x0C, 15, 16, 255, 0x0F}, 0, 0x20000));
    EXPECT_EQ(pixel(*d.atlas, 0, 0), paletteColor(2, 15));
    const uint32_t missing = rgba(slp::kMissingColor.r, slp::kMissingColor.g, slp::kMissingColor.b, 255);
    // The fixed colour is opaque: alpha 255, whatever kMissingColor holds in its alpha.
    EXPECT_EQ(pixel(*d.atlas, 1, 0), missing);
    EXPECT_EQ(pixel(*d.atlas, 2, 0), missing);
}

TEST(SlpPalette, PropertiesChooseThePalette) {
    // Properties 0, 16 and 24 all choose palette 0; 0x10000 * k chooses palette k for k from 1 to
    // 6.
    const uint32_t props[] = {0, 16, 24, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000};
    const int index[] = {0, 0, 0, 1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(slp::paletteIndexForProperties(props[i]), index[i]);
        const Decoded d = decode(oneRow(1, {0x04, 3, 0x0F}, 0, props[i]));
        EXPECT_EQ(pixel(*d.atlas, 0, 0), paletteColor(index[i], 3)) << props[i];
    }
    EXPECT_EQ(slp::paletteIndexForProperties(7), slp::kPaletteRaw32);
    // Every other value, including a palette number past 6 and mixed bits such as 0x10010, maps to
    // kPaletteMissing.
    for (uint32_t p : {1u, 8u, 0x70000u, 0x10010u, 0xFFFFFFFFu})
        EXPECT_EQ(slp::paletteIndexForProperties(p), slp::kPaletteMissing);
}

TEST(SlpPalette, RefusedPalettesFailTheRead) {
    // The refused properties value is shown in decimal, so 0xFFFFFFFF appears as 4294967295.
    EXPECT_EQ(errorOf(oneRow(1, {0x0F}, 0, 8)), "Error when processing SLP: test.slp \nCouldn't read palette 8");
    EXPECT_EQ(errorOf(oneRow(1, {0x0F}, 0, 0xFFFFFFFFu)),
              "Error when processing SLP: test.slp \nCouldn't read palette 4294967295");
    EXPECT_EQ(errorOf(oneRow(1, {0x0F}, 0, 7)),
              "Error when processing SLP palette: raw 32-bits values not supported yet");
    // Even a frame without rows checks its palette.
    Frame noRows = blankFrame(2, 0, 8);
    EXPECT_EQ(errorOf(encode({blankFrame(1, 1), noRows})),
              "Error when processing SLP: test.slp \nCouldn't read palette 8");

    // A table shorter than seven, and an empty entry.
    auto palettes = makePalettes(3);
    // Properties 0x10000 hit this emptied entry and 0x50000 lies past the three-entry table; both
    // are expected to fail with the same message.
    palettes[1].reset();
    std::vector<SpriteRect> rects;
    // The same rects vector is used for both calls and never cleared.
    for (uint32_t props : {0x10000u, 0x50000u}) {
        const Bytes file = oneRow(1, {0x0F}, 0, props);
        try {
            slp::decodeSLP(file.data(), file.size(), "p.slp", palettes, rects);
            ADD_FAILURE() << "no error for " << props;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Error when processing SLP: p.slp \nCouldn't read palette " + std::to_string(props));
        }
    }
    // The rects were appended before the palette was refused.
    EXPECT_EQ(rects.size(), 2u);
}

TEST(SlpErrors, BrokenStructureIsRefusedBeforeAllocating) {
    // In this file the header is 32 bytes and frame 0's table entry starts at byte 32; the cases
    // patch its row offset (+0), outline offset (+4), width (+16) and height (+20), and the frame
    // count at byte 4.
    const Bytes good = encode({blankFrame(4, 2)});
    auto with32 = [&](size_t at, uint32_t v) {
        Bytes b = good;
        put32(b, at, v);
        return b;
    };
    const std::string prefix = "Error when processing SLP: test.slp \n";
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"empty file", {}, prefix + "the file is too short for its header"},
        {"cut header", Bytes(good.begin(), good.begin() + 31), prefix + "the file is too short for its header"},
        {"negative frame count", with32(4, 0xFFFFFFFFu), prefix + "negative frame count -1"},
        {"frame count past the file", with32(4, 2), prefix + "frame count 2 does not fit in the file"},
        {"huge frame count", with32(4, 0x7FFFFFFFu), prefix + "frame count 2147483647 does not fit in the file"},
        {"cut frame table", Bytes(good.begin(), good.begin() + 60), prefix + "frame count 1 does not fit in the file"},
        {"negative width", with32(32 + 16, 0xFFFFFFF0u), prefix + "frame 0 has a negative size -16 x 2"},
        {"negative height", with32(32 + 20, 0x80000000u), prefix + "frame 0 has a negative size 4 x -2147483648"},
        {"huge height", with32(32 + 20, 0x7FFFFFFFu), prefix + "frame 0: outline table outside the file"},
        {"outline table past the end", with32(32 + 4, 0xFFFFFFFCu), prefix + "frame 0: outline table outside the file"},
        {"row table past the end", with32(32 + 0, uint32_t(good.size()) - 7),
         prefix + "frame 0: row offset table outside the file"},
        {"atlas past the limit", with32(32 + 16, 20000),
         prefix + "an atlas of 20000 x 2 pixels exceeds the texture size limit of 16384"},
    };
    // A height of 0x7FFFFFFF is caught by the outline table bound, and a width of 20000 by the
    // default side limit of 16384.
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.file), c.error) << c.name;

    // A frame count that does not fit is a damaged file, not a failed allocation: nothing is
    // allocated for it.
    EXPECT_THROW(decode(with32(4, 0xFFFFFFFFu)), std::runtime_error);
    // The type is std::runtime_error, the decoder's own error, for a frame count up to 0x7FFFFFFF;
    // the count is checked against the file size before anything is allocated for it.
    EXPECT_THROW(decode(with32(4, 0x7FFFFFFFu)), std::runtime_error);
}

TEST(SlpLayout, FilesWithoutPixelsGiveAnEmptyAtlas) {
    struct Case {
        const char* name;
        Bytes file;
        int width, height;
        size_t rects;
    } cases[] = {
        {"no frames", encode({}), 0, 0, 0},
        {"frames without rows", encode({blankFrame(0, 0), blankFrame(5, 0)}), 5, 0, 2},
        {"frames without columns", encode({blankFrame(0, 3)}), 0, 3, 1},
    };
    for (const Case& c : cases) {
        // Even with no pixels an atlas comes back, with a zero side, and every frame still gets a
        // rect.
        Decoded d = decode(c.file);
        ASSERT_TRUE(d.atlas) << c.name;
        EXPECT_EQ(d.atlas->w, c.width) << c.name;
        EXPECT_EQ(d.atlas->h, c.height) << c.name;
        EXPECT_EQ(d.rects.size(), c.rects) << c.name;
    }
    // The palette is still checked for frames without pixels.
    EXPECT_EQ(errorOf(encode({blankFrame(5, 0, 8)})), "Error when processing SLP: test.slp \nCouldn't read palette 8");
}

TEST(SlpErrors, AtlasLimitComesFromTheCaller) {
    slp::Limits small;
    // The side limit is read from the Limits the caller passes, here 64 instead of the default
    // 16384.
    small.maxAtlasSide = 64;
    std::vector<Frame> frames(40, blankFrame(17, 3));  // 4 frames a row: 68 wide
    EXPECT_EQ(errorOf(encode(frames), small),
              "Error when processing SLP: test.slp \nan atlas of 68 x 30 pixels exceeds the texture size limit of 64");
    frames.resize(30);  // 3 frames a row: 51 wide
    EXPECT_EQ(errorOf(encode(frames), small), "");
}

TEST(SlpHostile, DamagedRowsEndEarlyAndTheRestDecodes) {
    Frame f = blankFrame(4, 4);
    f.rows = {Row{false, 0, 0, {0x04, 1, 0x0F}}, Row{false, 0, 0, {0x04, 2}},  // no end: runs into row 2
              Row{false, 0, 0, {0x04, 3, 0x0F}}, Row{false, 0, 0, {0x10, 4}}};  // block cut by the file end
    Bytes file = encode({f});
    // Point row 2 past the end of the file.
    const uint32_t rowTable = uint32_t(file[32]) | uint32_t(file[33]) << 8;
    put32(file, rowTable + 8, 0xFFFFFFF0u);
    const Decoded d = decode(file);
    EXPECT_EQ(pixel(*d.atlas, 0, 0), paletteColor(0, 1));
    EXPECT_EQ(pixel(*d.atlas, 0, 1), paletteColor(0, 2));
    EXPECT_EQ(pixel(*d.atlas, 1, 1), paletteColor(0, 3));  // row 1 read on into row 2's bytes
    EXPECT_EQ(pixel(*d.atlas, 0, 2), 0u);
    EXPECT_EQ(pixel(*d.atlas, 0, 3), paletteColor(0, 4));  // the one index the file still has
    EXPECT_EQ(pixel(*d.atlas, 1, 3), 0u);
}

TEST(SlpHostile, EveryCutOfAValidFileFailsCleanlyOrDecodes) {
    std::vector<Frame> frames;
    // Twelve 9 x 7 pattern frames, so cuts fall in the header, the frame table, the outline and
    // row tables and the command streams.
    for (uint32_t i = 0; i < 12; ++i) frames.push_back(patternFrame(9, 7, i));
    const Bytes file = encode(frames);
    LogCapture quiet;
    for (size_t n = 0; n < file.size(); ++n) {
        // Each prefix either throws a std::exception or decodes all twelve rects; a crash or a
        // different rect count fails the test.
        Bytes cut(file.begin(), file.begin() + long(n));
        try {
            const Decoded d = decode(cut);
            EXPECT_EQ(d.rects.size(), 12u);
        } catch (const std::exception&) {
        }
    }
}

TEST(SlpHostile, PixelsPastTheAtlasAreDroppedWithFewLogLines) {
    LogCapture log;
    // 20 pixels of a long block, a fill of 255 and a shadow run past a 4-pixel atlas.
    Bytes commands = {0x50};
    commands.insert(commands.end(), 20, 9);
    commands.insert(commands.end(), {0x07, 255, 1, 0x0B, 200, 0x0F});
    const Decoded d = decode(oneRow(4, commands, 2));
    EXPECT_EQ(pixel(*d.atlas, 2, 0), paletteColor(0, 9));
    EXPECT_EQ(pixel(*d.atlas, 3, 0), paletteColor(0, 9));
    const uint64_t dropped = 18 + 255 + 200;
    EXPECT_EQ(count(log, "Trying to set a pixel outside of the surface"), size_t(slp::kMaxLogLinesPerKind));
    EXPECT_EQ(count(log, "Trying to set a pixel outside of the surface (" +
                        std::to_string(dropped - slp::kMaxLogLinesPerKind) + " more times)"),
              1u);
    // kMaxLogLinesPerKind plain lines plus one summary with the remainder, and no other log line.
    EXPECT_EQ(log.messages.size(), size_t(slp::kMaxLogLinesPerKind) + 1);
}

TEST(SlpHostile, RowsSharingAnEndlessStreamStopInBoundedTime) {
    // 16000 rows all pointing at one 1 MiB run of no-op commands, none of which ends the row.
    const int32_t height = 16000;
    Frame f = blankFrame(1, height);
    Bytes file = encode({f});
    // The two tables hold 16000 four-byte entries each, about 128000 bytes, so their offsets need
    // three bytes here.
    const uint32_t outline = uint32_t(file[36]) | uint32_t(file[37]) << 8 | uint32_t(file[38]) << 16;
    const uint32_t rows = uint32_t(file[32]) | uint32_t(file[33]) << 8 | uint32_t(file[34]) << 16;
    const uint32_t stream = uint32_t(file.size());
    // The byte 0x00 is a zero-length colour block with no effect, so a row that reads from here
    // never meets an end command and reads the whole 1 MiB, 16000 MiB over all rows.
    file.insert(file.end(), 1 << 20, 0x00);
    for (int32_t r = 0; r < height; ++r) {
        // An outline of 0, 0 keeps each row from being skipped as empty.
        put32(file, outline + 4 * uint32_t(r), 0);
        put32(file, rows + 4 * uint32_t(r), stream);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf(file), "Error when processing SLP: test.slp \nthe row commands read far more data than the file holds");
    // Generous: without the bound this takes hours.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SlpHostile, RowsSharingAStreamStillDecode) {
    // Identical rows stored once are legitimate.
    Frame f = blankFrame(64, 64);
    Bytes file = encode({f});
    // The file stays under 64 KiB here, so two bytes are enough for both table offsets.
    const uint32_t outline = uint32_t(file[36]) | uint32_t(file[37]) << 8;
    const uint32_t rows = uint32_t(file[32]) | uint32_t(file[33]) << 8;
    const uint32_t stream = uint32_t(file.size());
    Bytes indices(64, 7);
    Bytes row = colors(indices);
    row.push_back(0x0F);
    file.insert(file.end(), row.begin(), row.end());
    // 64 rows each read the same 65 bytes, far less than any bound on total reads would need to
    // stop.
    for (uint32_t r = 0; r < 64; ++r) {
        put32(file, outline + 4 * r, 0);
        put32(file, rows + 4 * r, stream);
    }
    const Decoded d = decode(file);
    EXPECT_EQ(pixel(*d.atlas, 63, 63), paletteColor(0, 7));
}
