// Unit assets: path forms, array-texture layers and their pixels, rects, animations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "error_text.h"
#include "gl_test_context.h"
#include "png_writer.h"
#include "slp_encoder.h"
#include "temp_dir.h"
#include "core/globals.h"
#include "units/AnimatedUnitAsset.h"
#include "units/UnitAsset.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An RGBA image whose pixel (x, y) is (x, y, seed, 255).
std::string writeImage(const TempDir& dir, const std::string& name, int w, int h, uint8_t seed = 7) {
    Bytes px;
    // Rows go top to bottom at 4 bytes a pixel, so pixel (x, y) starts at byte (y * w + x) * 4. x
    // and y are cut to uint8_t, so wider images repeat the pattern: in the 300-wide image, x = 300
    // would store 44.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.insert(px.end(), {uint8_t(x), uint8_t(y), seed, 255});
    const std::string path = dir.file(name);
    testpng::write(path, w, h, testpng::RGBA, px);
    return path;
}

struct Storage {
    int width, height, layers, levels;
};
// Binds the array only for the queries and unbinds it afterwards. GL_TEXTURE_IMMUTABLE_LEVELS
// reports the level count fixed when the storage was allocated with glTexStorage, so levels checks
// the mipmap chain the asset asked for.
Storage storageOf(const TextureArray& t) {
    Storage s{};
    glBindTexture(GL_TEXTURE_2D_ARRAY, t.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_WIDTH, &s.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_HEIGHT, &s.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &s.layers);
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_IMMUTABLE_LEVELS, &s.levels);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return s;
}

// Level 0 of the whole array: layers one after the other, rows from the top, RGBA.
Bytes texels(const TextureArray& t) {
    // The size comes from the TextureArray's own maxWidth, maxHeight and layerCount. glGetTexImage
    // writes the whole level, so these must equal the GL storage that storageOf reports.
    Bytes out(size_t(t.maxWidth) * t.maxHeight * t.layerCount * 4);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t.id);
    // With a packing alignment of 1 the rows come back with no padding, whatever alignment earlier
    // GL calls left, so texel() can index with a plain stride of maxWidth * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return out;
}
std::array<uint8_t, 4> texel(const TextureArray& t, const Bytes& all, int layer, int x, int y) {
    // Layers come first, then rows, then columns. For example, layer 1, row 0, column 0 of a 64 x
    // 128 array starts at (1 * 128 + 0) * 64 * 4 = 32768.
    const size_t at = ((size_t(layer) * t.maxHeight + size_t(y)) * t.maxWidth + size_t(x)) * 4;
    return {all[at], all[at + 1], all[at + 2], all[at + 3]};
}

// Each fixture test gets a current GL context and a temporary directory. gl is declared first, so
// it is built before dir and destroyed after it.
class UnitAssetTest : public ::testing::Test {
protected:
    GLTestContext gl;
    TempDir dir;
};

} // namespace

// The pairs match floor(log2(side)) + 1 levels, capped at 4. For example, 3 gives 2, 7 gives 3, 8
// gives 4, and 300 would give 9 but stays at 4.
TEST(UnitAssetLevels, CappedAtFour) {
    const int sides[] = {1, 2, 3, 4, 7, 8, 300, 16384};
    const int levels[] = {1, 2, 2, 3, 3, 4, 4, 4};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(textureArrayLevels(sides[i]), levels[i]) << sides[i];
}

TEST_F(UnitAssetTest, PlainColourLayers) {
    UnitAsset plain;
    plain.load();
    // A default-constructed asset has a single empty path, which loads as a plain-colour layer.
    ASSERT_EQ(plain.assetPaths, std::vector<std::string>{""});
    ASSERT_EQ(plain.sprites.size(), 1u);
    // The rect fields read x, y, width, height, anchor x, anchor y. A plain layer is 20 x 30 with
    // its anchor at the bottom centre: 20 / 2 = 10 and 30. The 7 x 9 layer below gets 7 / 2 = 3 by
    // integer division.
    EXPECT_EQ(plain.sprites[0], std::vector<SpriteRect>({{0, 0, 20, 30, 10, 30}}));
    EXPECT_EQ(plain.maxAnchorY, 30);
    EXPECT_TRUE(plain.isLoaded());
    // An empty path has no texture. Out-of-range layers (-1 and 1 with a single layer) return
    // false instead of throwing.
    EXPECT_FALSE(plain.textureExists(0));
    EXPECT_FALSE(plain.textureExists(-1));
    EXPECT_FALSE(plain.textureExists(1));
    const Storage s = storageOf(*plain.textureArray);
    EXPECT_EQ(s.width, 1);
    // A 1 x 1 layer gets one level, as textureArrayLevels(1) does.
    EXPECT_EQ(s.levels, 1);
    Bytes all = texels(*plain.textureArray);
    EXPECT_EQ(texel(*plain.textureArray, all, 0, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));

    UnitAsset red(Color(255, 0, 0), glm::ivec2(7, 9));
    red.assetPaths = {":ignored-sheet.txt"};  // a path starting with the separator is plain too
    red.load();
    EXPECT_EQ(red.sprites[0], std::vector<SpriteRect>({{0, 0, 7, 9, 3, 9}}));
    all = texels(*red.textureArray);
    EXPECT_EQ(texel(*red.textureArray, all, 0, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_TRUE(red.textureExists(0));  // the path is not empty
}

TEST_F(UnitAssetTest, ImagesBecomeLayersAtTheLargestSize) {
    // The largest side is 300, so the storage gets the full 4 levels.
    UnitAsset one(writeImage(dir, "a.png", 300, 200));
    one.load();
    EXPECT_EQ(one.sprites[0], std::vector<SpriteRect>({{0, 0, 300, 200, 150, 200}}));
    const Storage s1 = storageOf(*one.textureArray);
    EXPECT_EQ(s1.width, 300);
    EXPECT_EQ(s1.height, 200);
    EXPECT_EQ(s1.layers, 1);
    EXPECT_EQ(s1.levels, 4);
    glm::vec2 off, size;
    // Texture coordinates are the rect divided by the storage size. A 300 x 200 rect over 300 x
    // 200 storage gives offset (0, 0) and size (1, 1).
    one.getTexCoords(0, 0, off, size);
    EXPECT_EQ(off, glm::vec2(0, 0));
    EXPECT_EQ(size, glm::vec2(1, 1));
    EXPECT_TRUE(one.textureExists(0));

    // The storage takes the largest width and the largest height separately, 64 x 128, which
    // neither image has. layerSizes keeps each image's own size.
    UnitAsset two(std::vector<std::string>{writeImage(dir, "b.png", 64, 32, 1), writeImage(dir, "c.png", 16, 128, 2)});
    two.load();
    const Storage s2 = storageOf(*two.textureArray);
    EXPECT_EQ(s2.width, 64);
    EXPECT_EQ(s2.height, 128);
    EXPECT_EQ(s2.layers, 2);
    EXPECT_EQ(two.textureArray->layerSizes, (std::vector<glm::ivec2>{{64, 32}, {16, 128}}));
    // Image 1's 16 x 128 rect is scaled by the shared storage, not by its own size: 16 / 64 = 0.25
    // and 128 / 128 = 1.
    two.getTexCoords(1, 0, off, size);
    EXPECT_EQ(size, glm::vec2(0.25f, 1.0f));
    // Each image sits at the top-left of its layer, first row first.
    const Bytes all = texels(*two.textureArray);
    // Each texel holds its own coordinates and the image's seed, as writeImage drew them, so a
    // match proves the position as well as the value.
    EXPECT_EQ(texel(*two.textureArray, all, 0, 63, 31), (std::array<uint8_t, 4>{63, 31, 1, 255}));
    EXPECT_EQ(texel(*two.textureArray, all, 1, 15, 127), (std::array<uint8_t, 4>{15, 127, 2, 255}));
    EXPECT_EQ(texel(*two.textureArray, all, 1, 0, 0), (std::array<uint8_t, 4>{0, 0, 2, 255}));
    // maxAnchorY is the highest anchor among all rects. Image c's whole-image rect is anchored at
    // its bottom, y = 128.
    EXPECT_EQ(two.maxAnchorY, 128);
}

TEST_F(UnitAssetTest, FilteringReadsNothingFromTheOtherSideNorBesideTheImage) {
    UnitAsset two(std::vector<std::string>{writeImage(dir, "wide.png", 48, 20, 1), writeImage(dir, "tall.png", 30, 40, 2)});
    two.load();
    const TextureArray& t = *two.textureArray;
    glBindTexture(GL_TEXTURE_2D_ARRAY, t.id);
    GLint wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, &magFilter);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    // Clamping to the edge keeps linear filtering at a border from sampling the opposite side of
    // the layer.
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    // Each layer holds its image and nothing else: the rest is transparent black.
    const Bytes all = texels(t);
    // The storage here is 48 x 40, so each layer has texels beyond its image, to the right or
    // below.
    const glm::ivec2 sizes[] = {{48, 20}, {30, 40}};
    int image = 0, rest = 0;
    for (int layer = 0; layer < 2; ++layer)
        for (int y = 0; y < t.maxHeight; ++y)
            for (int x = 0; x < t.maxWidth; ++x) {
                const bool inside = x < sizes[layer].x && y < sizes[layer].y;
                const auto got = texel(t, all, layer, x, y);
                if (inside) {
                    // The bool adds 1 for each texel that matches, so image and rest count
                    // matching texels.
                    image += got == std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(layer + 1), 255};
                } else {
                    rest += got == std::array<uint8_t, 4>{0, 0, 0, 0};
                }
            }
    // 48 * 20 + 30 * 40 = 2160 image texels. The other 3840 - 2160 = 1680 texels of the two 48 x
    // 40 layers must all be 0, 0, 0, 0.
    EXPECT_EQ(image, 48 * 20 + 30 * 40);
    EXPECT_EQ(rest, 2 * 48 * 40 - (48 * 20 + 30 * 40));
    // No load step or query above may leave a GL error pending.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(UnitAssetTest, SpriteSheetsAndPathForms) {
    const std::string image = writeImage(dir, "sheet.png", 64, 32);
    // After the colon comes a sheet file, one rect a line. A missing sheet gives an empty rect
    // list, not an error.
    const std::string sheet = dir.write("sheet.txt", std::string("# sprites\n0,0,32,32,16,30\n\n"));
    UnitAsset asset(std::vector<std::string>{image + ":" + sheet, image + ":" + dir.file("missing.txt")});
    asset.load();
    // This sheet text yields two rects, the second all zero. A default-constructed SpriteRect
    // compares equal to it.
    EXPECT_EQ(asset.sprites[0], std::vector<SpriteRect>({{0, 0, 32, 32, 16, 30}, {}}));
    EXPECT_TRUE(asset.sprites[1].empty());
    // No rects: the whole image for any sprite index.
    glm::vec2 off, size;
    // A layer with no rects accepts any sprite index, even 12345, and maps it to the whole image.
    asset.getTexCoords(1, 12345, off, size);
    EXPECT_EQ(off, glm::vec2(0, 0));
    EXPECT_EQ(size, glm::vec2(1, 1));
    asset.getTexCoords(0, 0, off, size);
    // 32 / 64 = 0.5 across and 32 / 32 = 1 down.
    EXPECT_EQ(size, glm::vec2(0.5f, 1.0f));
    // Once a layer has rects, an index past them throws, as do a layer past the last and a
    // negative layer.
    EXPECT_THROW(asset.getTexCoords(0, 2, off, size), std::out_of_range);
    EXPECT_THROW(asset.getTexCoords(2, 0, off, size), std::out_of_range);
    EXPECT_THROW(asset.getTexCoords(-1, 0, off, size), std::out_of_range);

    // The suffix test is exact, and a path with a sheet part always loads an image.
    const std::string upper = writeImage(dir, "unit.SLP", 4, 4);
    const std::string slpNamed = writeImage(dir, "unit.slp", 6, 4);
    UnitAsset images(std::vector<std::string>{upper, slpNamed + ":" + sheet});
    images.load();
    // "unit.SLP" loads as a PNG, the suffix test being exact, and gets one whole-image rect: 4 x 4
    // anchored at (2, 4).
    EXPECT_EQ(images.sprites[0], std::vector<SpriteRect>({{0, 0, 4, 4, 2, 4}}));
    // The sheet's two rects apply to the .slp-named image.
    EXPECT_EQ(images.sprites[1].size(), 2u);
}

TEST_F(UnitAssetTest, SlpFramesShareOneLayer) {
    std::vector<slptest::Frame> frames;
    for (int i = 0; i < 12; ++i) {
        slptest::Frame f;
        f.width = 10;
        f.height = 20;
        // The anchor drops by one a frame, so each frame's rect can be told apart: frame 5 gets 18
        // - 5 = 13.
        f.anchorY = 18 - i;
        f.rows.push_back(slptest::Row{false, 1, 0, {0x04, uint8_t(i), 0x0F}});
        frames.push_back(f);
    }
    const std::string slp = dir.write("unit.slp", slptest::encode(frames));
    // The empty second path adds a plain 20 x 30 layer. Its anchor 30 is above every frame's,
    // which is at most 18.
    UnitAsset asset(std::vector<std::string>{slp, ""});
    asset.load();
    ASSERT_EQ(asset.sprites[0].size(), 12u);
    // Frames are packed into layer 0. Only frame 5's rect and the 20 x 200 layer size are checked,
    // not the rest of the layout.
    EXPECT_EQ(asset.sprites[0][5], (SpriteRect{10, 80, 10, 20, 0, 13}));
    EXPECT_EQ(asset.textureArray->layerSizes[0], glm::ivec2(20, 200));
    EXPECT_EQ(asset.maxAnchorY, 30);  // the plain layer's
    // Frame 5's first row, one pixel in, holds palette 0 colour 5.
    const Bytes all = texels(*asset.textureArray);
    // The expected colour is read from the loaded palette, not written out, so the test follows
    // the palette data.
    const SDL_Color c = slpPalettes.at(0)->colors[5];
    EXPECT_EQ(texel(*asset.textureArray, all, 0, 11, 80), (std::array<uint8_t, 4>{c.r, c.g, c.b, 255}));
    // Column 10, the frame's own left edge, stays transparent: the row's pixel starts one in.
    EXPECT_EQ(texel(*asset.textureArray, all, 0, 10, 80), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(UnitAssetTest, ReloadsRebuildAndKeepTheLargestAnchor) {
    const std::string sheet = dir.write("s.txt", std::string("0,0,8,8,4,50\n"));
    const std::string image = writeImage(dir, "i.png", 8, 8);
    UnitAsset asset(image + ":" + sheet);
    asset.load();
    const auto first = asset.sprites;
    asset.load();
    // Loading again from the same paths rebuilds identical rects.
    EXPECT_EQ(asset.sprites, first);
    asset.assetPaths = {image, image};
    // isLoaded compares layers with paths: two paths against the one loaded layer report not
    // loaded until the next load.
    EXPECT_FALSE(asset.isLoaded());
    asset.load();
    EXPECT_TRUE(asset.isLoaded());
    // The second load has only 8 x 8 whole-image rects, anchored at 8, yet maxAnchorY stays at the
    // 50 of the sheet.
    EXPECT_EQ(asset.maxAnchorY, 50);  // never decreases
}

TEST_F(UnitAssetTest, FailedLoadsKeepTheEarlierTexture) {
    UnitAsset asset(writeImage(dir, "ok.png", 4, 4));
    asset.load();
    TextureArray* before = asset.textureArray.get();
    asset.assetPaths = {"", dir.file("missing.png")};
    // A non-empty result means the load reported an error. The texture pointer and sprites must be
    // those of the first load.
    EXPECT_FALSE(errorOf([&] { asset.load(); }).empty());
    EXPECT_EQ(asset.textureArray.get(), before);
    EXPECT_EQ(asset.sprites.size(), 1u);  // the sprites of the earlier load

    asset.assetPaths = {dir.file("missing.slp")};
    // The error names the missing SLP file by its full path.
    EXPECT_EQ(errorOf([&] { asset.load(); }), "Error loading SLP file " + dir.file("missing.slp"));
    // A file without frames is an empty layer; an asset with no pixel at all can't be made.
    const std::string noFrames = dir.write("empty.slp", Bytes(32, 0));
    asset.assetPaths = {noFrames};
    EXPECT_EQ(errorOf([&] { asset.load(); }), "Unit asset without any pixel: no texture can be made");
    EXPECT_EQ(asset.textureArray.get(), before);

    // The frameless file now sits beside an image with pixels, so the load succeeds. Its layer has
    // size 0 x 0 and no rects.
    asset.assetPaths = {noFrames, dir.file("ok.png")};
    asset.load();
    ASSERT_TRUE(asset.isLoaded());
    EXPECT_TRUE(asset.sprites[0].empty());
    EXPECT_EQ(asset.textureArray->layerSizes[0], glm::ivec2(0, 0));
    glm::vec2 offset, size;
    asset.getTexCoords(0, 0, offset, size);
    // With no rects the whole 0 x 0 image is used, and 0 divided by the storage size gives a size
    // of (0, 0).
    EXPECT_EQ(size, glm::vec2(0.f, 0.f));
}

TEST(UnitAssetNoContext, ReadsEverythingThenFailsWithoutContext) {
    TempDir dir;
    const std::string sheet = dir.write("s.txt", std::string("1,2,3,4,5,6\n"));
    // A path that starts with the separator is a plain layer, but its sheet is still read.
    UnitAsset asset(std::vector<std::string>{"", ":" + sheet});
    // With no current context the load fails only after reading. sprites, isLoaded and maxAnchorY
    // show that nothing of it was kept.
    EXPECT_EQ(errorOf([&] { asset.load(); }), noGLContextMessage);
    EXPECT_TRUE(asset.sprites.empty());  // nothing of a failed load is kept
    EXPECT_FALSE(asset.isLoaded());
    EXPECT_EQ(asset.maxAnchorY, 0);
    // The files are read first: a missing one is named, not the missing context.
    asset.assetPaths = {"", dir.file("missing.png")};
    const std::string error = errorOf([&] { asset.load(); });
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, noGLContextMessage);
}

TEST(AnimatedRegroup, EightOrientationsWithMirrors) {
    // The mirror moves x to x + width, negates the width, and sets anchor x to width - anchor x.
    // For example, 10 + 20 = 30, -20, and 20 - 5 = 15.
    EXPECT_EQ(mirrorSprite({10, 0, 20, 30, 5, 28}), (SpriteRect{30, 0, -20, 30, 15, 28}));
    // Values from a sheet may be anything: the mirror wraps instead of overflowing.
    EXPECT_EQ(mirrorSprite({INT32_MAX, 0, INT32_MIN, 0, INT32_MIN, 0}), (SpriteRect{-1, 0, INT32_MIN, 0, 0, 0}));

    auto numbered = [](int n) {
        std::vector<SpriteRect> r;
        for (int i = 0; i < n; ++i) r.push_back(SpriteRect{i * 10, i, 10, 1, 2, 3});
        return r;
    };
    struct Case {
        int rects;
        size_t after;
    } sizes[] = {{0, 0}, {1, 1}, {2, 0}, {4, 0}, {5, 8}, {9, 8}, {10, 16}, {40, 64}};
    for (const Case& c : sizes) {
        auto r = numbered(c.rects);
        regroupOrientations(r);
        EXPECT_EQ(r.size(), c.after) << c.rects;
    }
    auto ten = numbered(10);
    regroupOrientations(ten);
    // With n = 2 the ten rects form five orientation blocks of two. The first ten stay in order,
    // and the last six mirror blocks 3, 2 and 1 in that order.
    const int sources[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 6, 7, 4, 5, 2, 3};
    for (int i = 0; i < 16; ++i) {
        const SpriteRect src = numbered(10)[size_t(sources[i])];
        EXPECT_EQ(ten[size_t(i)], i < 10 ? src : mirrorSprite(src)) << i;
    }
    auto nine = numbered(9);
    regroupOrientations(nine);
    // With n = 1 only rects 0 to 4 are used, and the extra rects 5 to 8 are dropped. Slots 5 and 7
    // mirror rects 3 and 1.
    EXPECT_EQ(nine[5], mirrorSprite(numbered(9)[3]));
    EXPECT_EQ(nine[7], mirrorSprite(numbered(9)[1]));
}

TEST_F(UnitAssetTest, AnimatedSlpOfFortyFrames) {
    std::vector<slptest::Frame> frames(40, slptest::patternFrame(8, 8, 3));
    const std::string slp = dir.write("walk.slp", slptest::encode(frames));
    // Replay delays are given in seconds and stored in milliseconds: 0.5 becomes 500.
    AnimatedUnitAsset asset({slp}, {}, {0.5f});
    EXPECT_EQ(asset.replayDelays, std::vector<int32_t>{500});
    asset.load();
    // 40 frames give n = 8 and 64 rects over 8 orientations, so each animation has 8 steps.
    EXPECT_EQ(asset.sprites[0].size(), 64u);
    EXPECT_EQ(asset.getNbSteps(0), 8);
    // No duration was given, so one is derived at 25 steps a second: 8 / 25 = 0.32 s, and 0.32 / 8
    // = 40 ms a frame.
    EXPECT_EQ(asset.getAnimDuration(0), 0.32f);
    EXPECT_EQ(asset.getFrameDurationMs(0), 40);
    EXPECT_EQ(asset.getReplayDelay(0), 500);
    asset.load();  // durations stay through later loads
    EXPECT_EQ(asset.animDurations, std::vector<float>{0.32f});
}

TEST_F(UnitAssetTest, AnimatedStillsAndTheLayerZeroRule) {
    const std::string image = writeImage(dir, "still.png", 4, 4);
    std::string sheet24;
    // The same rect repeated is enough, since only the count shapes the regrouping.
    for (int i = 0; i < 30; ++i) sheet24 += "0,0,1,1,0,0\n";  // 30 rects: n = 6, 48 after regrouping
    const std::string sheet = dir.write("anim.txt", sheet24);
    AnimatedUnitAsset asset({image, image + ":" + sheet, image + ":" + dir.file("none.txt")}, {}, {});
    asset.load();
    EXPECT_EQ(asset.replayDelays, (std::vector<int32_t>{0, 0, 0}));
    // A whole image without a sheet is one rect and one step, which lasts 1 / 25 = 0.04 s.
    EXPECT_EQ(asset.sprites[0].size(), 1u);
    EXPECT_EQ(asset.getNbSteps(0), 1);
    EXPECT_EQ(asset.getAnimDuration(0), 0.04f);
    // Layer 0 holds one rect: the steps of every layer are its full length.
    EXPECT_EQ(asset.getNbSteps(1), 48);
    // The step duration is computed in single precision, as here: 1000 * 1.92 / 48 gives 40 ms.
    EXPECT_EQ(asset.getFrameDurationMs(1), int(1000.0f * (48.0f / 25.0f) / 48.0f));
    // An animation without steps has no frame duration.
    EXPECT_EQ(asset.getNbSteps(2), 0);
    EXPECT_EQ(errorOf([&] { asset.getFrameDurationMs(2); }), "Animation 2 has no steps");
    // Index 3 is past the three layers. Each getter throws for it and for -1.
    EXPECT_THROW(asset.getNbSteps(3), std::out_of_range);
    EXPECT_THROW(asset.getReplayDelay(-1), std::out_of_range);
    EXPECT_THROW(asset.getAnimDuration(3), std::out_of_range);
}

TEST(AnimatedDelays, SecondsToMillisecondsInSinglePrecision) {
    AnimatedUnitAsset asset({"a", "b", "c"}, {1.0f}, {0.5f, 0.0015f, -0.0399f, 7.0f});
    // Each delay is multiplied by 1000 as a float and cut toward zero: 1.5 gives 1, and -39.9
    // gives -39. The fourth delay has no path and is dropped.
    EXPECT_EQ(asset.replayDelays, (std::vector<int32_t>{500, 1, -39}));  // the extra delay is ignored
    // Given durations are stored as they are, without being derived from steps.
    EXPECT_EQ(asset.animDurations, std::vector<float>{1.0f});
    // A delay whose milliseconds do not fit an int32, such as 1e10 s or NaN, is rejected at
    // construction.
    EXPECT_THROW(AnimatedUnitAsset({"a"}, {}, {1e10f}), std::out_of_range);
    EXPECT_THROW(AnimatedUnitAsset({"a"}, {}, {std::nanf("")}), std::out_of_range);
}

namespace {

// A 24 x 20 layer, transparent but for the texels listed.
std::shared_ptr<SDL_Surface> layerWith(std::initializer_list<std::array<int, 3>> texels) {
    // The SDL surface is freed by the shared_ptr. With ABGR8888 on a little-endian host, byte 3 of
    // each 4-byte texel is alpha, which is all the trim reads.
    std::shared_ptr<SDL_Surface> s(SDL_CreateRGBSurfaceWithFormat(0, 24, 20, 32, SDL_PIXELFORMAT_ABGR8888),
                                   SDL_FreeSurface);
    // Filling with 0 makes every texel transparent before the listed ones are set.
    SDL_FillRect(s.get(), nullptr, 0);
    for (const auto& [x, y, a] : texels) static_cast<uint8_t*>(s->pixels)[y * s->pitch + 4 * x + 3] = uint8_t(a);
    return s;
}

} // namespace

TEST(SpriteTrim, CoversTheTexelsWithAlphaAndTheFilterReach) {
    struct Case {
        const char* what;
        std::shared_ptr<SDL_Surface> layer;
        SpriteRect rect;
        glm::ivec2 storage;
        // The trim is a fraction of the rect's width and height: left and top where drawing
        // starts, right and bottom where it ends, the latter exclusive.
        SpriteTrim trim;
    };
    const glm::ivec2 own(24, 20), wider(32, 20);
    const auto dot = layerWith({{11, 10, 255}});
    // One texel at (11, 10) of a 10 x 12 rect at (6, 4): texels 8 to 14 across and 7 to 13 down
    // are drawn, 3 on each side of it.
    const SpriteRect rect{6, 4, 10, 12, 5, 12};
    const Case cases[] = {
        {"a texel inside", dot, rect, own, {0.2f, 0.25f, 0.9f, 10.f / 12.f}},
        {"the same rect mirrored", dot, {16, 4, -10, 12, 5, 12}, own, {0.1f, 0.25f, 0.8f, 10.f / 12.f}},
        {"a faint texel counts", layerWith({{11, 10, 1}}), rect, own, {0.2f, 0.25f, 0.9f, 10.f / 12.f}},
        {"nothing to draw", layerWith({}), rect, own, {0.f, 0.f, 0.f, 0.f}},
        // Filtering reads texels beside the rect: their reach starts inside it.
        {"a neighbour within reach", layerWith({{3, 10, 255}}), rect, own, {0.f, 0.25f, 0.1f, 10.f / 12.f}},
        {"a neighbour out of reach", layerWith({{1, 10, 255}}), rect, own, {0.f, 0.f, 0.f, 0.f}},
        {"texels everywhere", layerWith({{6, 4, 255}, {15, 15, 255}}), rect, own, {0.f, 0.f, 1.f, 1.f}},
        // Beyond the texture's edge filtering reads the edge itself, never the other side...
        {"the other side", layerWith({{23, 10, 255}}), {2, 4, 10, 12, 5, 12}, own, {0.f, 0.f, 0.f, 0.f}},
        {"the edge repeated", layerWith({{0, 10, 255}}), {-8, 4, 6, 12, 5, 12}, own, {0.f, 0.25f, 1.f, 10.f / 12.f}},
        // ... and beside a layer narrower than the texture lies its transparent rest.
        {"beside the rest", layerWith({{23, 10, 255}}), {18, 4, 10, 12, 5, 12}, wider, {0.2f, 0.25f, 0.9f, 10.f / 12.f}},
        {"the rest only", dot, {26, 4, 6, 12, 5, 12}, wider, {0.f, 0.f, 0.f, 0.f}},
        {"larger than the texture", dot, {0, 0, 30, 12, 5, 12}, own, SpriteTrim{}},
        {"no width", dot, {6, 4, 0, 12, 0, 12}, own, SpriteTrim{}},
        {"values past int32", dot, {2147483000, 4, 2000, 12, 5, 12}, own, SpriteTrim{}},
    };
    for (const Case& c : cases) {
        const SpriteTrim t = spriteTrim(*c.layer, c.rect, c.storage);
        EXPECT_FLOAT_EQ(t.left, c.trim.left) << c.what;
        EXPECT_FLOAT_EQ(t.top, c.trim.top) << c.what;
        EXPECT_FLOAT_EQ(t.right, c.trim.right) << c.what;
        EXPECT_FLOAT_EQ(t.bottom, c.trim.bottom) << c.what;
    }
}

TEST(SpriteTrim, ScansNoMoreThanItsBudget) {
    const auto dot = layerWith({{11, 10, 255}});
    // Rect 10 x 12 plus 4 texels on each side gives 18 x 20 = 360 texels scanned.
    const SpriteRect rect{6, 4, 10, 12, 5, 12};  // scans 18 x 20 texels
    int64_t budget = 1000;
    EXPECT_FALSE(spriteTrim(*dot, rect, glm::ivec2(24, 20), &budget).isFull());
    EXPECT_FALSE(spriteTrim(*dot, rect, glm::ivec2(24, 20), &budget).isFull());
    // Two scans cost 2 * 360, leaving 1000 - 720 = 280.
    EXPECT_EQ(budget, 280);
    EXPECT_TRUE(spriteTrim(*dot, rect, glm::ivec2(24, 20), &budget).isFull());
    // The third scan needs 360, more than the 280 left. It returns a full trim and spends nothing.
    EXPECT_EQ(budget, 280);
}

TEST_F(UnitAssetTest, ASheetOfManyRectsOverTheSameTexelsLoadsWithoutEndlessScanning) {
    // 300 rects over one 64 x 64 layer: each scans 64 x 64 texels, and the layer's budget
    // (8 times its texels, plus 2^20) pays for the first 264.
    Bytes px(64 * 64 * 4, 0);
    // The only opaque texel is (32, 32), which lies inside every rect.
    px[(32 * 64 + 32) * 4 + 3] = 255;
    const std::string image = dir.file("dot.png");
    testpng::write(image, 64, 64, testpng::RGBA, px);
    std::string rects;
    for (int i = 0; i < 300; ++i) rects += "4,4,56,56,28,56\n";
    UnitAsset asset(image + ":" + dir.write("many.txt", rects));
    asset.load();
    ASSERT_EQ(asset.trims[0].size(), 300u);
    // The budget is 8 * 4096 + 1048576 = 1081344, and 1081344 / 4096 = 264 exactly, so rects 0 to
    // 263 are scanned and the rest are full.
    EXPECT_FALSE(asset.trims[0][263].isFull());
    EXPECT_TRUE(asset.trims[0][264].isFull());
    EXPECT_TRUE(asset.trims[0][299].isFull());
}

TEST_F(UnitAssetTest, LoadTrimsEverySpriteAfterMirroring) {
    // A sheet of five 16 x 16 frames at y = 1, each with one opaque texel at its (8, 8).
    Bytes px;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 80; ++x) px.insert(px.end(), {9, 9, 9, uint8_t(x % 16 == 8 && y == 9 ? 255 : 0)});
    const std::string image = dir.file("frames.png");
    testpng::write(image, 80, 18, testpng::RGBA, px);
    std::string rects;
    for (int f = 0; f < 5; ++f) rects += std::to_string(16 * f) + ",1,16,16,8,16\n";
    AnimatedUnitAsset asset({image + ":" + dir.write("frames.txt", rects)}, {}, {});
    asset.load();
    // Five rects give n = 1 and 8 sprites, of which sprites 5 to 7 are mirrors.
    ASSERT_EQ(asset.sprites[0].size(), 8u);
    ASSERT_EQ(asset.trims.size(), 1u);
    ASSERT_EQ(asset.trims[0].size(), 8u);
    // Every frame, those at the sheet's sides too, is drawn over texels 5 to 11 each way; the
    // mirrored ones (5 to 7) from the other side.
    for (std::size_t i = 0; i < 8; ++i) {
        const bool mirrored = i >= 5;
        // Texels 5 to 11 give 5 / 16 and 12 / 16 directly. Measured from the mirrored frame's
        // right edge they give (16 - 12) / 16 = 4 / 16 and (16 - 5) / 16 = 11 / 16.
        EXPECT_FLOAT_EQ(asset.trims[0][i].left, mirrored ? 4.f / 16.f : 5.f / 16.f) << i;
        EXPECT_FLOAT_EQ(asset.trims[0][i].right, mirrored ? 11.f / 16.f : 12.f / 16.f) << i;
        EXPECT_FLOAT_EQ(asset.trims[0][i].top, 5.f / 16.f) << i;
        EXPECT_FLOAT_EQ(asset.trims[0][i].bottom, 12.f / 16.f) << i;
    }
    // getTrim answers an out-of-range sprite or layer with a full trim, where getTexCoords throws.
    EXPECT_TRUE(asset.getTrim(0, 8).isFull());
    EXPECT_TRUE(asset.getTrim(-1, 0).isFull());
}

namespace {

// Everything a load installs, and what units read of it.
struct LoadedState {
    std::vector<std::string> paths;
    std::vector<std::vector<SpriteRect>> sprites;
    std::vector<std::vector<SpriteTrim>> trims, opaqueTrims;
    const TextureArray* texture;
    int32_t maxAnchorY;
    uint64_t generation;
    bool loaded;
    std::vector<float> durations;
};
LoadedState stateOf(const UnitAsset& a) {
    // Only animated assets contribute durations; the others give an empty list.
    const auto* animated = dynamic_cast<const AnimatedUnitAsset*>(&a);
    return {a.assetPaths, a.sprites, a.trims, a.opaqueTrims, a.textureArray.get(), a.maxAnchorY, a.loadGeneration,
            a.isLoaded(), animated ? animated->animDurations : std::vector<float>{}};
}
// Floats are compared exactly: a failed load must leave the very same values, not close ones.
bool sameTrims(const std::vector<std::vector<SpriteTrim>>& a, const std::vector<std::vector<SpriteTrim>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t l = 0; l < a.size(); ++l) {
        if (a[l].size() != b[l].size()) return false;
        for (std::size_t i = 0; i < a[l].size(); ++i)
            if (a[l][i].left != b[l][i].left || a[l][i].top != b[l][i].top || a[l][i].right != b[l][i].right ||
                a[l][i].bottom != b[l][i].bottom)
                return false;
    }
    return true;
}
// The state after a failed load: `before` but for the paths, which the caller set.
void expectUnchanged(const LoadedState& before, const UnitAsset& a, const std::string& name) {
    // Paths are left out, since the caller changed them before the load.
    const LoadedState now = stateOf(a);
    EXPECT_EQ(now.sprites, before.sprites) << name;
    EXPECT_TRUE(sameTrims(now.trims, before.trims)) << name;
    EXPECT_TRUE(sameTrims(now.opaqueTrims, before.opaqueTrims)) << name;
    EXPECT_EQ(now.texture, before.texture) << name;
    EXPECT_EQ(now.maxAnchorY, before.maxAnchorY) << name;
    EXPECT_EQ(now.generation, before.generation) << name;
    EXPECT_EQ(now.durations, before.durations) << name;
}

} // namespace

TEST_F(UnitAssetTest, AFailedLoadLeavesTheAssetAsItWas) {
    const std::string image = writeImage(dir, "img.png", 8, 8);
    const std::string sheet = dir.write("three.txt", std::string("0,0,2,2,1,2\n2,0,2,2,1,2\n4,0,2,2,1,2\n"));
    // Read whole, and its anchor is higher than any loaded: it must not raise maxAnchorY.
    const std::string tall = image + ":" + dir.write("tall.txt", std::string("0,0,8,8,4,99\n"));
    const std::string empty = dir.write("empty.slp", Bytes(32, 0));
    const struct {
        const char* name;
        std::vector<std::string> paths;
        // A match means the error text starts with this prefix. An empty prefix accepts any
        // non-empty text.
        const char* error;  // the start of its text; "" for the image library's
    } cases[] = {
        {"second image missing", {tall, dir.file("missing.png")}, ""},
        {"first SLP missing", {dir.file("missing.slp"), tall}, "Error loading SLP file"},
        {"image of a sheet missing", {tall, dir.file("missing.png") + ":" + sheet}, ""},
        {"every layer without a pixel", {empty, empty}, "Unit asset without any pixel"},
    };
    for (const auto& c : cases) {
        for (const bool animated : {false, true}) {
            const std::string name = std::string(c.name) + (animated ? ", animated" : "");
            std::unique_ptr<UnitAsset> asset;
            const std::vector<std::string> good{image, image + ":" + sheet};
            if (animated)
                asset = std::make_unique<AnimatedUnitAsset>(good, std::vector<float>{}, std::vector<float>{});
            else
                asset = std::make_unique<UnitAsset>(good);
            // The good load has an 8 x 8 whole-image rect and three 2 x 2 rects, so maxAnchorY
            // starts at 8.
            asset->load();
            const LoadedState before = stateOf(*asset);
            ASSERT_TRUE(before.loaded) << name;
            asset->assetPaths = c.paths;
            const std::string error = errorOf([&] { asset->load(); });
            EXPECT_FALSE(error.empty()) << name;
            // rfind from position 0 returns 0 only when the error text starts with c.error.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << name << ": " << error;
            expectUnchanged(before, *asset, name);
            EXPECT_TRUE(asset->isLoaded()) << name;  // still two layers for two paths
            EXPECT_EQ(asset->assetPaths, c.paths) << name;

            // A first load that fails leaves an asset that never loaded.
            std::unique_ptr<UnitAsset> fresh;
            if (animated)
                fresh = std::make_unique<AnimatedUnitAsset>(c.paths, std::vector<float>{}, std::vector<float>{});
            else
                fresh = std::make_unique<UnitAsset>(c.paths);
            // The snapshot is taken before any load, so a failed first load must leave the
            // never-loaded state.
            const LoadedState never = stateOf(*fresh);
            EXPECT_FALSE(errorOf([&] { fresh->load(); }).empty()) << name;
            expectUnchanged(never, *fresh, name + ", first load");
            EXPECT_FALSE(fresh->isLoaded()) << name;
        }
    }
}

TEST(UnitAssetContexts, AnAssetOfAnEndedContextIsUnloadedAndLoadsAgainInTheNext) {
    TempDir dir;
    auto first = std::make_unique<GLTestContext>(16, 16);
    UnitAsset asset(std::vector<std::string>{writeImage(dir, "img.png", 4, 4), ""});
    asset.load();
    ASSERT_TRUE(asset.isLoaded());
    ASSERT_TRUE(asset.textureExists(0));
    // The name and generation are kept to check the later context's texture and load count.
    const GLuint oldName = asset.textureArray->id;
    const uint64_t generation = asset.loadGeneration;

    // The window's run ends: its context is forgotten, and the texture with it.
    clearCurrentGLContext();
    EXPECT_FALSE(asset.isLoaded());
    EXPECT_FALSE(asset.textureExists(0));
    EXPECT_EQ(errorOf([&] { asset.load(); }), noGLContextMessage);
    // A failed load does not advance the generation.
    EXPECT_EQ(asset.loadGeneration, generation);
    // The first context is destroyed only after the asset has already counted its texture as gone.
    first.reset();

    GLTestContext second(16, 16);
    EXPECT_FALSE(asset.isLoaded()) << "a texture of the ended context";
    EXPECT_FALSE(asset.textureExists(0));
    // The new context hands out the old texture's name again: the old one must leave it alone.
    TextureArray other;
    // The test relies on the new context reusing the old name, and asserts it.
    ASSERT_EQ(other.id, oldName);
    glBindTexture(GL_TEXTURE_2D_ARRAY, other.id);
    // Giving the reused name storage makes it a live texture, which the asset's old TextureArray
    // must not delete or overwrite.
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

    asset.load();
    EXPECT_TRUE(asset.isLoaded());
    EXPECT_TRUE(asset.textureExists(0));
    EXPECT_TRUE(asset.textureArray->belongsToCurrentContext());
    // The successful load in the new context advances the generation by exactly one.
    EXPECT_EQ(asset.loadGeneration, generation + 1);
    EXPECT_TRUE(glIsTexture(other.id));
    const Bytes all = texels(*asset.textureArray);
    // Pixel (3, 2) of img.png is (3, 2, 7, 255): its coordinates and writeImage's default seed.
    EXPECT_EQ(texel(*asset.textureArray, all, 0, 3, 2), (std::array<uint8_t, 4>{3, 2, 7, 255}));
}
