// The bucket grid of the visibility queries and its cell rules, with plain ids.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "units/Visibility.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::vector<uint32_t> cell(const VisibilityGrid& g, int32_t x, int32_t y) {
    std::vector<uint32_t> ids;
    g.forEachInCell(x, y, [&](const VisibilityGrid::Entry& e) { ids.push_back(e.id); });
    return ids;
}

TEST(VisibilityCell, TruncatesTowardZeroAndSaturates) {
    int32_t x = 7, y = 7;
    ASSERT_TRUE(VisibilityGrid::cellOf({-9.9f, 25.f}, 10.f, x, y));
    EXPECT_EQ(x, 0);  // between -s and 0 falls into cell 0
    EXPECT_EQ(y, 2);
    ASSERT_TRUE(VisibilityGrid::cellOf({kInf, -1e38f}, 1e-30f, x, y));
    EXPECT_EQ(x, 1 << 30);
    EXPECT_EQ(y, -(1 << 30));
    EXPECT_FALSE(VisibilityGrid::cellOf({kNaN, 1.f}, 10.f, x, y));
    EXPECT_FALSE(VisibilityGrid::cellOf({1.f, 1.f}, kNaN, x, y));
    ASSERT_TRUE(VisibilityGrid::cellOf({1e9f, 5.f}, kInf, x, y));
    EXPECT_EQ(x, 0);
}

TEST(VisibilityCell, QueryRangesClampToTheMap) {
    struct Case {
        int32_t c, extent;
        float s;
        int32_t lo, hi;
    };
    // The worked example: cell edge 10, largest coordinate 64 (cells 0 to 6).
    for (const Case& k : {Case{0, 64, 10.f, 0, 1}, Case{6, 64, 10.f, 5, 6}, Case{3, 64, 10.f, 2, 4},
                          Case{9, 64, 10.f, 8, 6}, Case{-5, 64, 10.f, 0, -4}, Case{1 << 30, 64, 1e-30f, (1 << 30) - 1, 1 << 30},
                          Case{0, 64, kNaN, 0, -1}}) {
        int32_t lo, hi;
        visibilityCellRange(k.c, k.extent, k.s, lo, hi);
        EXPECT_EQ(lo, k.lo) << k.c;
        EXPECT_EQ(hi, k.hi) << k.c;
    }
}

TEST(VisibilityGrid, CellsKeepInsertionOrderThroughGrowthAndClear) {
    VisibilityGrid g;
    EXPECT_TRUE(cell(g, 0, 0).empty());
    // Enough entries to grow the bucket table several times, spread over a few cells.
    for (uint32_t id = 0; id < 1000; ++id) g.insert(int32_t(id % 7), int32_t(id % 3) - 1, id);
    std::vector<uint32_t> expected;
    for (uint32_t id = 0; id < 1000; ++id)
        if (id % 7 == 4 && id % 3 == 0) expected.push_back(id);
    EXPECT_EQ(cell(g, 4, -1), expected);
    EXPECT_TRUE(g.hasCell(6, 1));
    EXPECT_FALSE(g.hasCell(7, 0));
    // Sealed entries come before those inserted after the seal.
    g.seal();
    EXPECT_EQ(cell(g, 4, -1), expected);
    for (uint32_t id = 1000; id < 1010; ++id) {
        g.insert(4, -1, id);
        expected.push_back(id);
    }
    EXPECT_EQ(cell(g, 4, -1), expected);
    g.seal();
    EXPECT_EQ(cell(g, 4, -1), expected);
    EXPECT_FALSE(g.hasCell(7, 0));
    g.clear();
    EXPECT_EQ(g.size(), 0u);
    EXPECT_TRUE(cell(g, 4, -1).empty());
    g.insert(4, -1, 42);
    g.insert(4, -1, 42);  // a unit listed twice stays twice
    EXPECT_EQ(cell(g, 4, -1), (std::vector<uint32_t>{42, 42}));
}

} // namespace
