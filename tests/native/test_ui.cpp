// Interface pieces that need no frame: frame-rate sums, image fitting, annotation texts, window
// flags, and the plot's series with a manager on a real window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Context.h"
#include "engine/Window.h"
#include "ui/DebugFPS.h"
#include "ui/Plot.h"
#include "ui/UIManager.h"

namespace {

// One parameter set for FrameStatsTest: the figures fed on every frame, the tick rate passed to
// addFrame, the frame at which addFrame first reports a refresh, and the four texts takeAverages
// should then give.
struct StatsCase {
    const char* name;
    FrameFigures frame;    // the same figures every frame
    float tickRate;
    int dueAtFrame;        // 1-based; 0: never within 100 frames
    std::string expected[4];
};

class FrameStatsTest : public ::testing::TestWithParam<StatsCase> {};

// The loop stops at the first frame for which addFrame returns true and records its 1-based
// number. takeAverages must then give the four expected texts and set elapsedMs and nbFrames back
// to zero, so the next period starts empty.
TEST_P(FrameStatsTest, AveragesAtTheRefresh) {
    const StatsCase& c = GetParam();
    FrameStats stats;
    int due = 0;
    FrameFigures frame = c.frame;
    for (int n = 1; n <= 100 && !due; ++n) {
        if (stats.addFrame(frame, c.tickRate)) due = n;
        // The simulation time is a running total. Adding the case's amount each frame keeps the
        // steps per frame constant; passing the same total every frame would show no simulation
        // after the first frame.
        frame.simulationTime += c.frame.simulationTime;  // the same number of steps each frame
    }
    EXPECT_EQ(due, c.dueAtFrame);
    if (!due) return;
    std::string texts[4];
    stats.takeAverages(texts);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texts[i], c.expected[i]) << "line " << i;
    EXPECT_EQ(stats.elapsedMs, 0);
    EXPECT_EQ(stats.nbFrames, 0);
}

// An infinite tick rate never brings a refresh, so frames keep adding to the totals.
const float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStatsTest,
    ::testing::Values(
        // 13 frames of 16 ms reach 208 >= 200.
        StatsCase{"OneStepPerFrame", {16, 16, 16, 0, 1.0f}, 0.2f, 13, {"62.50", "62.50", "0.00", "1.00"}},
        StatsCase{"Paused", {16, 0, 16, 0, 1.0f}, 0.2f, 13, {"62.50", "0.00", "0.00", "1.00"}},
        StatsCase{"HalfTheFrameRendering", {16, 16, 16, 8, 2.0f}, 0.2f, 13, {"62.50", "62.50", "50.00", "2.00"}},
        StatsCase{"ZeroTickRateEveryFrame", {20, 0, 16, 5, 1.0f}, 0.0f, 1, {"50.00", "0.00", "25.00", "1.00"}},
        StatsCase{"NegativeTickRateEveryFrame", {20, 0, 16, 0, 1.0f}, -3.0f, 1, {"50.00", "0.00", "0.00", "1.00"}},
        // Frames under the clock's resolution count as 1 ms: finite figures.
        StatsCase{"ZeroMsFrames", {0, 16, 16, 0, 1.0f}, 0.0f, 1, {"1000.00", "1000.00", "0.00", "1.00"}},
        StatsCase{"ZeroStepTime", {10, 0, 0, 0, 1.0f}, 0.0f, 1, {"100.00", "0.00", "0.00", "1.00"}},
        StatsCase{"InfiniteTickRateNever", {16, 0, 16, 0, 1.0f}, inf, 0, {}},
        StatsCase{"HugeTickRateNever", {16, 0, 16, 0, 1.0f}, 3e38f, 0, {}},
        StatsCase{"NaNTickRateNever", {16, 0, 16, 0, 1.0f}, std::nanf(""), 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// On the first period, simulation time is counted from zero. 160 of simulation time at a step time
// of 16 is 10 steps in 16 ms, which is 10 * 1000 / 16 = 625 per second. The total is then kept as
// lastSimulationTime for the next period.
TEST(FrameStats, FirstPeriodCountsTheSimulationTimeSinceZero) {
    FrameStats stats;
    stats.addFrame({16, 160, 16, 0, 1.0f}, 0.0f);
    std::string texts[4];
    stats.takeAverages(texts);
    EXPECT_EQ(texts[1], "625.00");
    EXPECT_EQ(stats.lastSimulationTime, 160);
}

// With no refresh, three frames of the int32 maximum would overflow the sum. elapsedMs instead
// stops at the maximum.
TEST(FrameStats, ElapsedTimeSaturates) {
    FrameStats stats;
    for (int i = 0; i < 3; ++i) stats.addFrame({std::numeric_limits<int32_t>::max(), 0, 16, 0, 1.0f}, inf);
    EXPECT_EQ(stats.elapsedMs, std::numeric_limits<int32_t>::max());
}

// The texture's pixel size, the button size, the image size expected inside the button, and the
// padding that centres it. For "Wider", 200x100 into 100x100 gives 100x50 with (100 - 50) / 2 = 25
// above and below.
struct FitCase {
    const char* name;
    glm::ivec2 texture;
    glm::vec2 size;
    glm::vec2 image;
    glm::vec2 extra;
};

class FitImageTest : public ::testing::TestWithParam<FitCase> {};

// fitImage scales the texture to the button's limiting side and gives the leftover space, halved,
// as padding.
TEST_P(FitImageTest, KeepsTheAspectRatio) {
    const FitCase& c = GetParam();
    const FittedImage fitted = fitImage(c.texture, c.size);
    EXPECT_EQ(fitted.imageSize, c.image);
    EXPECT_EQ(fitted.extraPadding, c.extra);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitImageTest,
    ::testing::Values(FitCase{"Wider", {200, 100}, {100, 100}, {100, 50}, {0, 25}},
                      FitCase{"Taller", {200, 100}, {300, 100}, {200, 100}, {50, 0}},
                      FitCase{"Same", {200, 100}, {200, 100}, {200, 100}, {0, 0}},
                      // A framebuffer's texture has no size, so no ratio: it fills the button.
                      FitCase{"NoTextureSize", {0, 0}, {80, 40}, {80, 40}, {0, 0}},
                      FitCase{"ZeroHeightTexture", {10, 0}, {80, 40}, {80, 40}, {0, 0}},
                      FitCase{"ZeroHeightButton", {200, 100}, {80, 0}, {80, 0}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts go toward zero with no minus sign left on zero. Values beyond the int range are printed
// with all their digits, and NaN and the infinities get their own words.
TEST(PlotAnnotation, TruncatesTowardsZero) {
    const std::vector<std::pair<float, std::string>> cases = {
        {7.9f, "7"}, {-2.5f, "-2"}, {-0.5f, "0"}, {0.0f, "0"}, {2147483648.0f, "2147483648"},
        {1e20f, "100000002004087734272"}, {std::nanf(""), "nan"}, {inf, "inf"}, {-inf, "-inf"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(truncatedValueText(value), text) << value;
}

// checkWindowFlags throws std::invalid_argument for any bit outside the accepted set, including
// the sign bit. 0xC1347 is the set the in-game text windows carry.
TEST(WindowFlags, OnlyThePublicSet) {
    for (int flags : {0, 0xC1347, 1 << 16, 1 << 20, 0x1DFFFF}) EXPECT_NO_THROW(checkWindowFlags(flags)) << flags;
    for (int flags : {1 << 17, 1 << 21, 1 << 24, 1 << 26, -1, int(0x80000000)})
        EXPECT_THROW(checkWindowFlags(flags), std::invalid_argument) << flags;
}

// Points go to the series of the exactly matching name, so "A" and "a" are separate. Series keep
// the order in which each name first appeared. The maxima start from zero after clear, so points
// at negative coordinates leave them at zero.
TEST(Plot, SeriesAndMaxima) {
    Context context;
    auto window = std::make_shared<Window>(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 48), 0u);
    auto manager = std::make_shared<UIManager>(window);
    Plot plot(manager, "p");
    plot.addPoints("a", 1, 5);
    plot.addPoints("b", 2, 3);
    plot.addPoints("a", 3, 4);
    // A NaN y does not raise maxY, and this x of 0.5 stays under the x maximum of 3.
    plot.addPoints("A", 0.5f, std::nanf(""));
    ASSERT_EQ(plot.series.size(), 3u);
    EXPECT_EQ(plot.series[0].xs, (std::vector<float>{1, 3}));
    EXPECT_EQ(plot.series[0].ys, (std::vector<float>{5, 4}));
    EXPECT_EQ(plot.series[1].name, "b");
    EXPECT_EQ(plot.series[2].name, "A");
    EXPECT_EQ(glm::vec2(plot.maxX, plot.maxY), glm::vec2(3, 5));
    plot.clear();
    plot.addPoints("n", -1, -2);
    EXPECT_EQ(glm::vec2(plot.maxX, plot.maxY), glm::vec2(0, 0));
    plot.addPoints("n", 4, 2);
    EXPECT_EQ(glm::vec2(plot.maxX, plot.maxY), glm::vec2(4, 2));
    // An empty title, a title holding a NUL, and a third argument of 1 << 24 are each refused when
    // the plot is built.
    EXPECT_THROW(Plot(manager, ""), std::invalid_argument);
    EXPECT_THROW(Plot(manager, std::string("\0x", 2)), std::invalid_argument);
    EXPECT_THROW(Plot(manager, "t", 1 << 24), std::invalid_argument);
}

} // namespace
