// The opaque trim of a sprite: where its filtered samples can come out fully opaque.
#include <gtest/gtest.h>

#include <vector>

#include "units/OpaqueTrim.h"

namespace {

// One layer of `w` x `h` texels, alpha 255 inside [x0, x1) x [y0, y1), `outside` elsewhere, and
// its smaller levels averaged 2 x 2 down to 1 x 1 (at most four levels), as mipmapping makes them.
std::vector<TexelLevel> levelsOf(int w, int h, int x0, int y0, int x1, int y1, uint8_t outside = 0) {
    std::vector<TexelLevel> levels(1);
    levels[0] = TexelLevel{w, h, 1, std::vector<uint8_t>(std::size_t(w) * h * 4, 0)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            levels[0].rgba[4 * (y * w + x) + 3] = x >= x0 && x < x1 && y >= y0 && y < y1 ? 255 : outside;
    while (levels.size() < 4 && (levels.back().width > 1 || levels.back().height > 1)) {
        const TexelLevel& big = levels.back();
        TexelLevel small{std::max(1, big.width / 2), std::max(1, big.height / 2), 1, {}};
        small.rgba.assign(std::size_t(small.width) * small.height * 4, 0);
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += big.rgba[4 * ((std::min(2 * y + dy, big.height - 1)) * big.width +
                                             std::min(2 * x + dx, big.width - 1)) + 3];
                small.rgba[4 * (y * small.width + x) + 3] = uint8_t((sum + 2) / 4);
            }
        levels.push_back(std::move(small));
    }
    return levels;
}

void expectTrim(const SpriteTrim& got, const SpriteTrim& want, const char* name) {
    EXPECT_FLOAT_EQ(got.left, want.left) << name;
    EXPECT_FLOAT_EQ(got.top, want.top) << name;
    EXPECT_FLOAT_EQ(got.right, want.right) << name;
    EXPECT_FLOAT_EQ(got.bottom, want.bottom) << name;
}

} // namespace

TEST(OpaqueTrim, BoxOfFullyOpaqueTexelsOnEveryLevelOneTexelWider) {
    const SpriteTrim whole{};
    const SpriteRect sprite{0, 0, 16, 16, 8, 16};
    struct Case {
        const char* name;
        std::vector<TexelLevel> levels;
        SpriteRect rect;
        SpriteTrim within;
        SpriteTrim want;
    };
    const Case cases[] = {
        // Levels 1 and 2 keep the 4..12 square; level 3 mixes it with the margin.
        {"opaque square", levelsOf(16, 16, 4, 4, 12, 12), sprite, whole, {3 / 16.f, 3 / 16.f, 13 / 16.f, 13 / 16.f}},
        // 250 everywhere else: below the first pass's threshold on every level.
        {"nearly opaque margin", levelsOf(16, 16, 4, 6, 12, 10, 250), sprite, whole, {3 / 16.f, 5 / 16.f, 13 / 16.f, 11 / 16.f}},
        // 254 beside 255 averages to 255 on level 2: the box takes that level's texels.
        {"margin rounded up on a smaller level", levelsOf(16, 16, 4, 6, 12, 10, 254), sprite, whole,
         {3 / 16.f, 3 / 16.f, 13 / 16.f, 13 / 16.f}},
        {"no opaque texel", levelsOf(16, 16, 0, 0, 0, 0, 200), sprite, whole, {0, 0, 0, 0}},
        {"mirrored rect", levelsOf(16, 16, 2, 4, 8, 12), {16, 0, -16, 16, 8, 16}, whole,
         {7 / 16.f, 3 / 16.f, 15 / 16.f, 13 / 16.f}},
        {"cut to the drawn trim", levelsOf(16, 16, 4, 4, 12, 12), sprite, {0.25f, 0.f, 1.f, 0.5f},
         {0.25f, 3 / 16.f, 13 / 16.f, 0.5f}},
        {"second sprite of a sheet", levelsOf(32, 16, 20, 2, 28, 14), {16, 0, 16, 16, 8, 16}, whole,
         {3 / 16.f, 1 / 16.f, 13 / 16.f, 15 / 16.f}},
        {"rect outside the texture", levelsOf(16, 16, 4, 4, 12, 12), {8, 0, 16, 16, 8, 16}, whole, whole},
        {"no levels", {}, sprite, whole, whole},
    };
    for (const Case& c : cases) expectTrim(opaqueTrim(c.levels, 0, c.rect, c.within), c.want, c.name);
}

TEST(OpaqueTrim, AnOpaqueTexelOfASmallerLevelWidensTheBox) {
    // Level 1 can be opaque where level 0 is not (the levels are what the texture holds): a
    // sample there blends it in and the box covers its texel, 2 x 2 level-0 texels.
    std::vector<TexelLevel> levels = levelsOf(16, 16, 6, 6, 8, 8);
    levels[1].rgba[4 * (1 * 8 + 6) + 3] = 255;  // texel (6, 1): level-0 texels 12..14 x 2..4
    expectTrim(opaqueTrim(levels, 0, SpriteRect{0, 0, 16, 16, 8, 16}, SpriteTrim{}),
               SpriteTrim{5 / 16.f, 1 / 16.f, 15 / 16.f, 9 / 16.f}, "level 1 texel");
}

TEST(OpaqueTrim, UnreadableLevelsOrASpentBudgetLeaveTheDrawnTrim) {
    const SpriteTrim within{0.1f, 0.2f, 0.9f, 0.8f};
    const SpriteRect sprite{0, 0, 16, 16, 8, 16};
    std::vector<TexelLevel> levels = levelsOf(16, 16, 4, 4, 12, 12);
    expectTrim(opaqueTrim(levels, 1, sprite, within), within, "layer not in the levels");
    int64_t budget = 100;  // less than the 256 texels of level 0
    expectTrim(opaqueTrim(levels, 0, sprite, within, &budget), within, "budget spent");
    levels[1].rgba.resize(8);
    expectTrim(opaqueTrim(levels, 0, sprite, within), within, "short level");
    expectTrim(opaqueTrim(levels, 0, sprite, SpriteTrim{0, 0, 0, 0}), SpriteTrim{0, 0, 0, 0}, "nothing drawn");
}
