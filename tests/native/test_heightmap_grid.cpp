// Terrain grid and its CPU mesh, without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "glm_checks.h"
#include "memory_limit.h"
#include "terrain/HeightmapGrid.h"
#include "terrain/HeightmapMesh.h"

namespace {

using Rgba = HeightmapGrid::Rgba;
// Quiet NaN, used for both heights and positions.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::string messageOf(const std::function<void()>& f) {
    try {
        // Only std::out_of_range is caught; any other exception leaves the test.
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    // A missing throw shows up as this text in the comparison, not as a failed catch.
    return "<no out_of_range>";
}

// Heights h(x, y) = f(x, y) on a map of nbCells.
template <class F>
std::vector<float> heightsOf(glm::ivec2 nbCells, F f) {
    std::vector<float> h;
    // x-major, (n.x + 1) * (n.y + 1) values, in the order vertexIndex expects.
    for (int x = 0; x <= nbCells.x; ++x)
        for (int y = 0; y <= nbCells.y; ++y) h.push_back(f(x, y));
    return h;
}

} // namespace

TEST(HeightmapGrid, NewMapHasDefaults) {
    HeightmapGrid g(glm::ivec2(4, 3));
    // 4 x 3 cells have 5 x 4 = 20 vertices and 12 cells.
    EXPECT_EQ(g.getNbVertices(), glm::ivec2(5, 4));
    EXPECT_EQ(g.getNbCells(), glm::ivec2(4, 3));
    // maxCoord is the cell count as floats, the far edge of the map.
    EXPECT_EQ(g.maxCoord(), glm::vec2(4.f, 3.f));
    EXPECT_EQ(g.getHeights(), std::vector<float>(20, 0.f));
    EXPECT_EQ(g.getColors(), std::vector<Rgba>(20, Rgba(64, 135, 45, 255)));
    EXPECT_EQ(g.getTextureIDs(), std::vector<int32_t>(12, -1));
    EXPECT_EQ(g.getNavigation(), std::vector<bool>(12, true));
    // A new grid starts dirty, so its first update builds everything.
    EXPECT_TRUE(g.isGeometryDirty());
    EXPECT_TRUE(g.isTextureIDsDirty());
}

TEST(HeightmapGrid, ListsOfTheWrongLengthAreRefused) {
    const glm::ivec2 n(2, 1);  // 6 vertices, 2 cells
    EXPECT_EQ(messageOf([&] { HeightmapGrid(n, std::vector<float>(5)); }), "Wrong size of argument, expected size 6");
    // An empty list is refused the same way as a short one.
    EXPECT_EQ(messageOf([&] { HeightmapGrid(n, std::vector<float>()); }), "Wrong size of argument, expected size 6");
    // The id list is checked against the cell count, 2.
    EXPECT_EQ(messageOf([&] { HeightmapGrid(n, std::vector<float>(6), std::vector<int32_t>(3)); }),
              "Wrong size of argument, expected size 2");

    HeightmapGrid g(glm::ivec2(10, 10));
    // The flags are cleared so the checks at the end show that the refusals set none.
    g.clearGeometryDirty();
    g.clearTextureIDsDirty();
    EXPECT_EQ(messageOf([&] { g.setNavigation(std::vector<bool>(101, false)); }),
              "Wrong size of argument, expected size 100");
    EXPECT_EQ(messageOf([&] { g.setHeights(std::vector<float>(120, 1.f)); }),
              "Wrong size of argument, expected size 121");
    EXPECT_EQ(messageOf([&] { g.setColors(std::vector<Rgba>(1)); }), "Wrong size of argument, expected size 121");
    EXPECT_EQ(messageOf([&] { g.setTextureIDs(std::vector<int32_t>(99, 3)); }),
              "Wrong size of argument, expected size 100");
    // Nothing changed, no flag set.
    EXPECT_EQ(g.getNavigation(), std::vector<bool>(100, true));
    EXPECT_EQ(g.getHeights(), std::vector<float>(121, 0.f));
    EXPECT_EQ(g.getColors(), std::vector<Rgba>(121, HeightmapGrid::defaultColor));
    EXPECT_EQ(g.getTextureIDs(), std::vector<int32_t>(100, -1));
    EXPECT_FALSE(g.isGeometryDirty());
    EXPECT_FALSE(g.isTextureIDsDirty());
}

// A NaN or infinite height leaves a hole in the mesh and hides the units around it: every way in
// refuses one, naming it, and changes nothing.
TEST(HeightmapGrid, HeightsThatAreNotFiniteAreRefused) {
    const auto refusal = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "<no invalid_argument>";
    };
    std::vector<float> list(121, 1.f);
    // The constructor's message names the list index of the non-finite value.
    list[12] = -kInf;
    EXPECT_EQ(refusal([&] { HeightmapGrid(glm::ivec2(10, 10), list); }),
              "Heights must be finite numbers: the height at index 12 is -inf");

    HeightmapGrid g(glm::ivec2(10, 10));
    g.clearGeometryDirty();
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    std::vector<float> last(121, 1.f);
    // The last index is checked too, not only the first ones.
    last[120] = kNaN;
    for (const Case& c : {
             Case{[&] { g.setHeight({2, 3}, kNaN); },
                  "Heights must be finite numbers: the height for vertex (2, 3) is nan"},
             Case{[&] { g.setHeight({10, 10}, kInf); },
                  "Heights must be finite numbers: the height for vertex (10, 10) is inf"},
             // Outside the grid too, where a finite height is ignored.
             Case{[&] { g.setHeight({-1, 0}, -kInf); },
                  "Heights must be finite numbers: the height for vertex (-1, 0) is -inf"},
             Case{[&] { g.setHeights(list); }, "Heights must be finite numbers: the height at index 12 is -inf"},
             Case{[&] { g.setHeights(last); }, "Heights must be finite numbers: the height at index 120 is nan"},
         })
        EXPECT_EQ(refusal(c.call), c.message);
    EXPECT_EQ(g.getHeights(), std::vector<float>(121, 0.f));
    // None of the refusals marked the geometry.
    EXPECT_FALSE(g.isGeometryDirty());

    // The largest finite heights are taken as they are.
    g.setHeight({1, 1}, std::numeric_limits<float>::max());
    g.setHeight({1, 2}, -std::numeric_limits<float>::max());
    EXPECT_EQ(g.getHeights()[g.vertexIndex(1, 1)], std::numeric_limits<float>::max());
}

TEST(HeightmapGrid, NegativeCountsAreRefusedAndZeroGivesAnEmptyGrid) {
    // The last case is refused even though it has zero cells on y.
    for (glm::ivec2 n : {glm::ivec2(-1, -1), glm::ivec2(-5, 3), glm::ivec2(3, -2), glm::ivec2(INT32_MAX, 0)}) {
        EXPECT_THROW(HeightmapGrid{n}, std::length_error) << n.x << "," << n.y;
    }
    HeightmapGrid g(glm::ivec2(10, 10));
    // The ivec4 holds a negative size; it is refused and the old size is kept.
    EXPECT_THROW(g.resizeGrid(glm::ivec4(0, 0, -1, -1)), std::length_error);
    EXPECT_EQ(g.getNbCells(), glm::ivec2(10, 10));

    HeightmapGrid empty(glm::ivec2(0, 5));
    // 0 x 5 cells still have 1 x 6 vertices.
    EXPECT_EQ(empty.getHeights().size(), 6u);
    EXPECT_TRUE(empty.getTextureIDs().empty());
    // With no cells, even (0, 0) counts as outside.
    EXPECT_TRUE(empty.isOutsideBounds(glm::vec2(0, 0)));
    EXPECT_EQ(empty.getHeight(glm::vec2(0, 0)), 0.f);
    // There is no cell to write, so this call does nothing.
    empty.setTextureID(glm::ivec2(0, 0), 4);
    empty.computeNormals();
    EXPECT_TRUE(empty.getCellNormals().empty());
}

TEST(HeightmapGrid, HeightIsBilinearInsideAndZeroOutside) {
    // x-major: h(0,0)=0, h(0,1)=2, h(1,0)=4, h(1,1)=6.
    HeightmapGrid g(glm::ivec2(1, 1), {0, 2, 4, 6});
    struct Case {
        glm::vec2 p;
        float h;
    };
    const Case cases[] = {
        {{0.5f, 0.5f}, 3.f},  {{0.f, 0.5f}, 1.f},  {{0.75f, 0.f}, 3.f}, {{0.f, 0.f}, 0.f},
        {{1.f, 0.5f}, 0.f},   {{0.5f, 1.f}, 0.f},  {{-0.1f, 0.5f}, 0.f}, {{kNaN, 0.5f}, 0.f},
        {{0.5f, kNaN}, 0.f},  {{kInf, 0.f}, 0.f},  {{-kInf, 0.f}, 0.f}, {{1e30f, 1e30f}, 0.f},
    };
    for (const Case& c : cases) EXPECT_EQ(g.getHeight(c.p), c.h) << c.p.x << "," << c.p.y;
}

TEST(HeightmapGrid, QueriesOutsideGiveTheirFixedValues) {
    HeightmapGrid g(glm::ivec2(3, 2));
    // 3 x 2 cells take six ids, cells 0..5 in x-major order.
    g.setTextureIDs({1, 2, 3, 4, 5, 6});
    g.setColors(std::vector<Rgba>(12, Rgba(1, 2, 3, 4)));
    g.computeNormals();
    for (glm::vec2 p : {glm::vec2(kNaN, 0), glm::vec2(0, kNaN), glm::vec2(3, 0), glm::vec2(-0.5f, 1), glm::vec2(kInf, kInf)}) {
        // NaN positions may not report as outside, but must still get the fixed values.
        EXPECT_TRUE(g.isOutsideBounds(p) || std::isnan(p.x) || std::isnan(p.y));
        EXPECT_EQ(g.getTextureID(p), 0);
        EXPECT_FALSE(g.getIsNavigable(p));
        EXPECT_EQ(g.getColor(p), Rgba(0, 0, 0, 0));
        EXPECT_EQ(g.getCellNormal(p), glm::vec3(0, 0, 1));
    }
    EXPECT_TRUE(g.isOutsideBounds(glm::vec2(3, 0)));
    EXPECT_FALSE(g.isOutsideBounds(glm::vec2(0, 0)));
    // (2.9, 1.9) lies in cell (2, 1), index 2 * 2 + 1 = 5, id 6.
    EXPECT_EQ(g.getTextureID(glm::vec2(2.9f, 1.9f)), 6);
    // Out-of-range vertices give an upward normal.
    EXPECT_EQ(g.getVertexNormal(glm::ivec2(4, 0)), glm::vec3(0, 0, 1));
    EXPECT_EQ(g.getVertexNormal(glm::ivec2(0, -1)), glm::vec3(0, 0, 1));
}

TEST(HeightmapGrid, ColorOfAPositionIsItsCellsFirstCorner) {
    HeightmapGrid g(glm::ivec2(3, 2));
    g.setColor(glm::ivec2(2, 0), Rgba(9, 9, 9, 9));
    g.setColor(glm::ivec2(3, 0), Rgba(7, 7, 7, 7));
    // Cell (2, 0) takes its colour from its first corner, vertex (2, 0).
    EXPECT_EQ(g.getColor(glm::vec2(2.5f, 0)), Rgba(9, 9, 9, 9));
    // Vertex (3, 0) is the first corner of no cell, so the colour list is the only way to read it.
    // Its index is 3 * 3 + 0 with 3 vertices per column.
    EXPECT_EQ(g.getColors()[3 * 3 + 0], Rgba(7, 7, 7, 7));  // last column: only through the list
}

TEST(HeightmapGrid, PointSettersWriteInRangeAndIgnoreTheRest) {
    HeightmapGrid g(glm::ivec2(2, 3));
    // For 2 x 3 cells, vertex (2, 3) is the last of 12, but (2, 3) is not a cell.
    g.setHeight(glm::ivec2(2, 3), 5.f);  // far corner vertex
    EXPECT_EQ(g.getHeights().back(), 5.f);
    g.setTextureID(glm::ivec2(2, 3), 7);
    g.setIsNavigable(glm::ivec2(2, 3), false);
    g.setTextureID(glm::ivec2(-1, 0), 7);
    g.setIsNavigable(glm::ivec2(0, 3), false);
    g.setHeight(glm::ivec2(3, 0), 1.f);
    // Extreme coordinates are ignored like any other outside point.
    g.setHeight(glm::ivec2(INT32_MIN, INT32_MAX), 1.f);
    g.setColor(glm::ivec2(0, 4), Rgba(1));
    // The cell writes at (2, 3), (-1, 0) and (0, 3) all fall outside the 2 x 3 cells.
    EXPECT_EQ(g.getTextureIDs(), std::vector<int32_t>(6, -1));
    EXPECT_EQ(g.getNavigation(), std::vector<bool>(6, true));
    EXPECT_EQ(g.getColors(), std::vector<Rgba>(12, HeightmapGrid::defaultColor));
    // x-major: cell (1, 2) is index 1 * 3 + 2.
    g.setTextureID(glm::ivec2(1, 2), 4);
    g.setIsNavigable(glm::ivec2(1, 2), false);
    EXPECT_EQ(g.getTextureIDs()[5], 4);
    EXPECT_FALSE(g.getNavigation()[5]);
    EXPECT_FALSE(g.getIsNavigable(glm::vec2(1.5f, 2.5f)));
}

TEST(HeightmapGrid, ChangeFlags) {
    struct Case {
        const char* name;
        std::function<void(HeightmapGrid&)> edit;
        bool geometry, ids;
    };
    // Colours mark the geometry too, because they are part of the vertex data. Navigation marks no
    // flag. Smoothing marks the geometry only when its value changes: normals default to smooth,
    // colours to flat. A resize marks both, even at the same size.
    const Case cases[] = {
        {"setHeights", [](HeightmapGrid& g) { g.setHeights(std::vector<float>(12, 1.f)); }, true, false},
        {"setHeight", [](HeightmapGrid& g) { g.setHeight({0, 0}, 1.f); }, true, false},
        {"setHeight outside", [](HeightmapGrid& g) { g.setHeight({9, 0}, 1.f); }, false, false},
        {"setColors", [](HeightmapGrid& g) { g.setColors(std::vector<Rgba>(12)); }, true, false},
        {"setColor", [](HeightmapGrid& g) { g.setColor({3, 2}, Rgba(1)); }, true, false},
        {"setTextureIDs", [](HeightmapGrid& g) { g.setTextureIDs(std::vector<int32_t>(6, 0)); }, false, true},
        {"setTextureID", [](HeightmapGrid& g) { g.setTextureID({2, 1}, 0); }, false, true},
        {"setNavigation", [](HeightmapGrid& g) { g.setNavigation(std::vector<bool>(6, false)); }, false, false},
        {"setIsNavigable", [](HeightmapGrid& g) { g.setIsNavigable({0, 0}, false); }, false, false},
        {"smoothNormals same", [](HeightmapGrid& g) { g.setSmoothNormals(true); }, false, false},
        {"smoothNormals changed", [](HeightmapGrid& g) { g.setSmoothNormals(false); }, true, false},
        {"smoothColors same", [](HeightmapGrid& g) { g.setSmoothColors(false); }, false, false},
        {"smoothColors changed", [](HeightmapGrid& g) { g.setSmoothColors(true); }, true, false},
        {"resize", [](HeightmapGrid& g) { g.resizeGrid({0, 0, 3, 2}); }, true, true},
    };
    for (const Case& c : cases) {
        HeightmapGrid g(glm::ivec2(3, 2));
        g.clearGeometryDirty();
        g.clearTextureIDsDirty();
        c.edit(g);
        EXPECT_EQ(g.isGeometryDirty(), c.geometry) << c.name;
        EXPECT_EQ(g.isTextureIDsDirty(), c.ids) << c.name;
    }
}

namespace {

// A 10 x 10-cell map whose vertex (x, y) has height 100 x + y and colour (x, y, 0, 255), and
// whose cell (x, y) has id 100 x + y and is navigable when x + y is even.
HeightmapGrid numberedMap() {
    const glm::ivec2 n(10, 10);
    // Heights 100 x + y make every vertex height unique; for example, vertex (3, 7) has 307.
    HeightmapGrid g(n, heightsOf(n, [](int x, int y) { return float(100 * x + y); }));
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) g.setColor({x, y}, Rgba(x, y, 0, 255));
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) {
            // Cell ids 100 x + y, unique per cell.
            g.setTextureID({x, y}, 100 * x + y);
            g.setIsNavigable({x, y}, (x + y) % 2 == 0);
        }
    return g;
}

// Checks every vertex and cell of a resized numbered map: those that come from old (i, j) =
// new + (dx, dy) inside the old map carry its data, the others the defaults.
void expectResized(const HeightmapGrid& g, glm::ivec2 cells, glm::ivec2 origin) {
    ASSERT_EQ(g.getNbCells(), cells);
    for (int x = 0; x <= cells.x; ++x)
        for (int y = 0; y <= cells.y; ++y) {
            // 64-bit arithmetic, because an origin near INT32_MAX plus x would overflow int.
            const int64_t i = int64_t(x) + origin.x, j = int64_t(y) + origin.y;
            // Vertices run 0..10 inclusive, cells only 0..9, so the kept ranges differ.
            const bool kept = i >= 0 && j >= 0 && i <= 10 && j <= 10;
            const std::size_t v = g.vertexIndex(x, y);
            EXPECT_EQ(g.getHeights()[v], kept ? float(100 * i + j) : 0.f) << x << "," << y;
            EXPECT_EQ(g.getColors()[v], kept ? Rgba(int(i), int(j), 0, 255) : HeightmapGrid::defaultColor) << x << "," << y;
        }
    for (int x = 0; x < cells.x; ++x)
        for (int y = 0; y < cells.y; ++y) {
            const int64_t i = int64_t(x) + origin.x, j = int64_t(y) + origin.y;
            const bool kept = i >= 0 && j >= 0 && i < 10 && j < 10;
            const std::size_t c = g.cellIndex(x, y);
            EXPECT_EQ(g.getTextureIDs()[c], kept ? int32_t(100 * i + j) : -1) << x << "," << y;
            // Cells added by the resize are navigable by default.
            EXPECT_EQ(bool(g.getNavigation()[c]), kept ? (i + j) % 2 == 0 : true) << x << "," << y;
        }
}

} // namespace

TEST(HeightmapGrid, ResizeKeepsTheOverlap) {
    const glm::ivec4 cases[] = {
        {2, 1, 3, 3},     // a window inside
        {0, 0, 12, 12},   // grown at the far sides
        {20, 0, 5, 5},    // no overlap at all
        {-2, -2, 4, 4},   // grown before the origin
        {8, 8, 5, 1},     // partly past the far corner
        {0, 0, 0, 0},     // one vertex, no cell
        {INT32_MAX - 1, INT32_MIN, 2, 2},
    };
    for (glm::ivec4 r : cases) {
        HeightmapGrid g = numberedMap();
        g.clearGeometryDirty();
        g.clearTextureIDsDirty();
        g.resizeGrid(r);
        expectResized(g, glm::ivec2(r.z, r.w), glm::ivec2(r.x, r.y));
        EXPECT_TRUE(g.isGeometryDirty());
        EXPECT_TRUE(g.isTextureIDsDirty());
        // The heights and colours stay paired per vertex, and the ids and navigation per cell.
        EXPECT_EQ(g.getHeights().size(), g.getColors().size());
        EXPECT_EQ(g.getTextureIDs().size(), g.getNavigation().size());
    }
}

TEST(HeightmapNormals, FlatMapPointsUp) {
    HeightmapGrid g(glm::ivec2(3, 2), std::vector<float>(12, 7.f));
    g.computeNormals();
    for (const glm::vec3& n : g.getVertexNormals()) EXPECT_EQ(n, glm::vec3(0, 0, 1));
    // A flat map gives an upward normal at every vertex and cell, whatever its height.
    for (const glm::vec3& n : g.getCellNormals()) EXPECT_EQ(n, glm::vec3(0, 0, 1));
    EXPECT_EQ(g.getCellNormals().size(), 6u);
}

TEST(HeightmapNormals, PlaneRisingAlongX) {
    const glm::ivec2 n(4, 3);
    HeightmapGrid g(n, heightsOf(n, [](int x, int) { return float(x); }));
    g.computeNormals();
    // A slope of 1 along x gives the vertex normal (-1, 0, 1) with unit length.
    const glm::vec3 expected = glm::vec3(-1, 0, 1) / std::sqrt(2.f);
    for (int x = 0; x <= 4; ++x)
        for (int y = 0; y <= 3; ++y) expectNear(g.getVertexNormal({x, y}), expected, 1e-6f);
    for (const glm::vec3& c : g.getCellNormals()) {
        // The cell normal formula with d1 = h(1,1) - h(0,0) = 1 and d2 = h(0,1) - h(1,0) = -1
        // gives (-2, 0, 2) / (sqrt 3 * sqrt 3) = (-2, 0, 2) / 3.
        expectNear(c, glm::vec3(-2, 0, 2) / 3.f, 1e-6f);
        // Cell normals are not unit length: 2 sqrt 2 / 3 is about 0.943.
        EXPECT_NEAR(glm::length(c), 0.943f, 1e-3f);
    }
}

TEST(HeightmapNormals, SpacingFollowsEqualHeights) {
    // Along x: 0, 0, 3. The middle vertex has l == c, so spacing 1 and r - l = 3.
    const glm::ivec2 n(2, 1);
    HeightmapGrid g(n, heightsOf(n, [](int x, int) { return x == 2 ? 3.f : 0.f; }));
    g.computeNormals();
    expectNear(g.getVertexNormal({1, 0}), glm::vec3(-3, 0, 1) / std::sqrt(10.f), 1e-6f);
    expectNear(g.getVertexNormal({1, 1}), glm::vec3(-3, 0, 1) / std::sqrt(10.f), 1e-6f);

    // Both differences non-zero with spacing 2 on both axes: shorter than 1.
    const glm::ivec2 m(2, 2);
    // A height of x + y rises by 2 across the centre vertex on each axis.
    HeightmapGrid s(m, heightsOf(m, [](int x, int y) { return float(x + y); }));
    s.computeNormals();
    const glm::vec3 centre = s.getVertexNormal({1, 1});
    // The expected vector is (-1, -1, 1) / 2, length sqrt 3 / 2.
    expectNear(centre, glm::vec3(-0.5f, -0.5f, 0.5f), 1e-6f);
    EXPECT_NEAR(glm::length(centre), std::sqrt(3.f) / 2.f, 1e-6f);
}

TEST(HeightmapNormals, CellNormalUsesBothDiagonals) {
    // h(0,0)=0, h(0,1)=1, h(1,0)=2, h(1,1)=5: d1 = 5, d2 = 1 - 2 = -1.
    HeightmapGrid g(glm::ivec2(1, 1), {0, 1, 2, 5});
    g.computeNormals();
    const float d1 = 5, d2 = -1;
    // (d2 - d1, -(d1 + d2), 2) = (-6, -4, 2), and sqrt 27 * sqrt 3 = 9, so the normal is (-6, -4,
    // 2) / 9.
    const glm::vec3 expected = glm::vec3(d2 - d1, -(d1 + d2), 2) / (std::sqrt(d1 * d1 + 2) * std::sqrt(d2 * d2 + 2));
    expectNear(g.getCellNormal({0.5f, 0.5f}), expected, 1e-6f);
}

TEST(HeightmapMesh, OneCellMesh) {
    HeightmapGrid g(glm::ivec2(1, 1), {0, 1, 2, 3});
    g.setColors({Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255), Rgba(51, 102, 153, 0)});
    g.computeNormals();
    HeightmapMesh m;
    m.buildVertices(g);
    m.buildIndexLists(g);
    ASSERT_EQ(m.meshVertexCount(), 6u);
    // The blocks are planar: 6 * 3 position floats (72 bytes), then 6 * 3 normal floats (72
    // bytes), then 6 * 4 colour floats (96 bytes), 240 bytes in all.
    EXPECT_EQ(m.byteSize(), 240u);
    EXPECT_EQ(m.normalsOffset(), 72u);
    EXPECT_EQ(m.colorsOffset(), 144u);
    const float* d = m.vertexData();
    // Grid corners of the six vertices, and their heights (x-major: h(x, y) at 2x + y).
    const float expectedPos[6][3] = {{0, 0, 0}, {1, 0, 2}, {0, 1, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}};
    for (int k = 0; k < 6; ++k)
        for (int a = 0; a < 3; ++a) EXPECT_EQ(d[3 * k + a], expectedPos[k][a]) << k << "," << a;
    // Smooth normals by default: vertex normals.
    for (int k = 0; k < 6; ++k) {
        const glm::ivec2 v(int(expectedPos[k][0]), int(expectedPos[k][1]));
        const glm::vec3 n = g.getVertexNormal(v);
        // Normals start at float 18, right after the 18 position floats.
        EXPECT_EQ(glm::vec3(d[18 + 3 * k], d[18 + 3 * k + 1], d[18 + 3 * k + 2]), n);
    }
    // Flat colours by default: all six take vertex (0, 0), red.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(glm::vec4(d[36 + 4 * k], d[37 + 4 * k], d[38 + 4 * k], d[39 + 4 * k]), glm::vec4(1, 0, 0, 1));
    ASSERT_EQ(m.getIndexLists().size(), 1u);
    // A single untextured cell gives one list at -1 holding its 6 mesh vertices in order.
    EXPECT_EQ(m.getIndexLists().at(-1), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));

    g.setSmoothColors(true);
    g.setSmoothNormals(false);
    m.buildVertices(g);
    // 51, 102 and 153 divided by 255 give 0.2, 0.4 and 0.6.
    const glm::vec4 cornerColor[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.2f, 0.4f, 0.6f, 0}};
    for (int k = 0; k < 6; ++k) {
        // The grid vertex index of mesh vertex k, x-major with 2 per column.
        const int v = int(expectedPos[k][0]) * 2 + int(expectedPos[k][1]);
        EXPECT_EQ(glm::vec4(d[36 + 4 * k], d[37 + 4 * k], d[38 + 4 * k], d[39 + 4 * k]), cornerColor[v]) << k;
        // With flat normals, all six take the normal of cell (0, 0).
        EXPECT_EQ(glm::vec3(d[18 + 3 * k], d[18 + 3 * k + 1], d[18 + 3 * k + 2]), g.getCellNormal({0, 0})) << k;
    }
}

TEST(HeightmapMesh, CellsFollowEachOtherXMajor) {
    HeightmapGrid g(glm::ivec2(2, 3));
    g.computeNormals();
    HeightmapMesh m;
    m.buildVertices(g);
    // 2 x 3 cells times 6 gives 36 mesh vertices.
    ASSERT_EQ(m.meshVertexCount(), 36u);
    // Vertex 0 of cell c = x * 3 + y sits at (x, y); vertex 5 at (x + 1, y + 1).
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y) {
            const int c = x * 3 + y;
            // Cell c starts at mesh vertex 6 c, 3 floats per position.
            EXPECT_EQ(m.vertexData()[3 * (6 * c)], float(x));
            EXPECT_EQ(m.vertexData()[3 * (6 * c) + 1], float(y));
            EXPECT_EQ(m.vertexData()[3 * (6 * c + 5)], float(x + 1));
            EXPECT_EQ(m.vertexData()[3 * (6 * c + 5) + 1], float(y + 1));
        }
}

TEST(HeightmapMesh, MapWithoutCellsHasNoMesh) {
    for (glm::ivec2 n : {glm::ivec2(3, 0), glm::ivec2(0, 3), glm::ivec2(0, 0)}) {
        HeightmapGrid g(n);
        g.computeNormals();
        HeightmapMesh m;
        m.buildVertices(g);
        m.buildIndexLists(g);
        EXPECT_EQ(m.meshVertexCount(), 0u);
        EXPECT_EQ(m.byteSize(), 0u);
        EXPECT_TRUE(m.getIndexLists().empty());
    }
}

TEST(HeightmapMesh, OneIndexListPerTextureID) {
    HeightmapGrid g(glm::ivec2(2, 2), std::vector<float>(9, 0.f), {-1, 0, 0, 5});
    HeightmapMesh m;
    m.buildIndexLists(g);
    const HeightmapMesh::IndexLists& lists = m.getIndexLists();
    ASSERT_EQ(lists.size(), 3u);
    std::vector<uint32_t> zero, five;
    // Cells 1 and 2 (id 0) own mesh vertices 6..17, and cell 3 (id 5) owns 18..23.
    for (uint32_t i = 6; i < 18; ++i) zero.push_back(i);
    for (uint32_t i = 18; i < 24; ++i) five.push_back(i);
    EXPECT_EQ(lists.at(-1), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(lists.at(0), zero);
    EXPECT_EQ(lists.at(5), five);

    // A rebuild drops the ids that are gone and keeps list order by cell.
    g.setTextureIDs({7, -1, 7, 7});
    m.buildIndexLists(g);
    // lists refers to the mesh's own lists, so it shows the result of the rebuild.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists.at(-1), (std::vector<uint32_t>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(lists.at(7).size(), 18u);
    // Entry 6 of list 7 is the first mesh vertex of cell 2, 2 * 6 = 12, because cell 1 is skipped.
    EXPECT_EQ(lists.at(7)[6], 12u);
}

TEST(HeightmapMesh, CountsPast32BitIndicesAreRefused) {
    // 715827882 * 6 = 4294967292 still fits 32-bit indices; one more cell gives 4294967298, past
    // 2^32 - 1.
    EXPECT_EQ(HeightmapMesh::meshVerticesFor(715827882u), 4294967292u);
    EXPECT_THROW(HeightmapMesh::meshVerticesFor(715827883u), std::length_error);
    // Counts are 64-bit: a 70000 x 70000-cell map is counted, not wrapped.
    std::size_t v, c;
    HeightmapGrid::countsFor(glm::ivec2(70000, 70000), v, c);
    // 70000^2 cells and 70001^2 vertices, both past 32 bits.
    EXPECT_EQ(c, 4900000000u);
    EXPECT_EQ(v, 4900140001u);
    EXPECT_THROW(HeightmapMesh::meshVerticesFor(c), std::length_error);
}

TEST(HeightmapGrid, GridsPastTheVertexBoundAreRefusedBeforeAllocation) {
    // 2 x 2^30 vertices would be granted by the allocator and killed by the kernel when touched.
    EXPECT_THROW(HeightmapGrid(glm::ivec2(1, 1 << 30)), std::length_error);
    // 2^14 x 2^14 = 2^28 cells are also refused.
    EXPECT_THROW(HeightmapGrid::untexturedCells(glm::ivec2(1 << 14, 1 << 14)), std::length_error);
    EXPECT_NO_THROW(HeightmapGrid(glm::ivec2(2, 3)));
}

// A resize builds the new lists aside: one that runs short of memory at any of them leaves the
// grid whole, its size and bounds with it.
TEST(HeightmapGrid, AResizeThatRunsShortOfMemoryChangesNothing) {
    SKIP_WHERE_ALLOCATION_FAILURES_ABORT();
    std::vector<float> heights(81);
    std::vector<int32_t> ids(64);
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = float(i % 7);
    // Ids cycle through -1, 0 and 1.
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = int32_t(i % 3) - 1;
    HeightmapGrid g(glm::ivec2(8, 8), heights, ids);
    g.setColor(glm::ivec2(2, 3), Rgba(1, 2, 3, 4));
    g.setIsNavigable(glm::ivec2(4, 4), false);
    g.computeNormals();
    // The copy records every list, and the normals, for the comparisons after each failure.
    const HeightmapGrid before = g;
    // 4000 x 4000 cells: 64 MB for each of the heights, colours and ids.
    for (const std::size_t headroom : {std::size_t(0), std::size_t(40) << 20, std::size_t(100) << 20,
                                       std::size_t(180) << 20}) {
        SCOPED_TRACE(headroom);
        {
            // The limit holds only inside this block; the checks below run with allocation back to
            // normal.
            AddressSpaceLimit limit(headroom);
            EXPECT_THROW(g.resizeGrid(glm::ivec4(0, 0, 4000, 4000)), std::bad_alloc);
        }
        EXPECT_EQ(g.getNbCells(), glm::ivec2(8, 8));
        EXPECT_TRUE(g.isOutsideBounds(glm::vec2(20, 20)));
        EXPECT_EQ(g.getHeights(), before.getHeights());
        EXPECT_EQ(g.getColors(), before.getColors());
        EXPECT_EQ(g.getTextureIDs(), before.getTextureIDs());
        EXPECT_EQ(g.getNavigation(), before.getNavigation());
        EXPECT_EQ(g.getVertexNormals(), before.getVertexNormals());
        EXPECT_EQ(g.getCellNormals(), before.getCellNormals());
    }
    g.resizeGrid(glm::ivec4(0, 0, 10, 9));
    EXPECT_EQ(g.getNbCells(), glm::ivec2(10, 9));
    // Vertex (1, 1) is index 1 * 10 + 1 in the 10 x 9 grid (10 vertices per column), and 1 * 9 + 1
    // in the old 8 x 8 grid.
    EXPECT_EQ(g.getHeights()[1 * 10 + 1], before.getHeights()[1 * 9 + 1]);  // vertex (1, 1)
}

namespace {

// A grid, its mesh, and what a GPU would hold after the uploads the mesh asks for.
struct PatchedTerrain {
    HeightmapGrid grid;
    HeightmapMesh mesh;
    // Bytes the uploads have written, kept the same size as the mesh's vertex data.
    std::vector<char> buffer;
    // Index lists as uploaded, per id.
    HeightmapMesh::IndexLists uploaded;
    std::size_t uploadedBytes = 0;  // by the last update

    explicit PatchedTerrain(HeightmapGrid g) : grid(std::move(g)) {
        grid.computeNormals();
        mesh.buildVertices(grid);
        mesh.buildIndexLists(grid);
        const char* data = reinterpret_cast<const char*>(mesh.vertexData());
        buffer.assign(data, data + mesh.byteSize());
        uploaded = mesh.getIndexLists();
        // The flags are cleared after the first full build, so the first update sees only later
        // edits.
        grid.clearGeometryDirty();
        grid.clearTextureIDsDirty();
    }

    // The frame update: each part rebuilds what its edits reach and uploads that.
    void update() {
        uploadedBytes = 0;
        if (grid.isGeometryDirty()) {
            const char* data = reinterpret_cast<const char*>(mesh.vertexData());
            // updateVertices rebuilds the vertex data for the changed vertices and returns the
            // byte ranges to copy into the buffer.
            for (const HeightmapMesh::ByteRange& r : mesh.updateVertices(grid, grid.getChangedVertices())) {
                ASSERT_LE(r.offset + r.size, buffer.size());
                std::copy(data + r.offset, data + r.offset + r.size, buffer.begin() + std::ptrdiff_t(r.offset));
                uploadedBytes += r.size;
            }
            grid.clearGeometryDirty();
        }
        if (grid.isTextureIDsDirty()) {
            const auto changes = mesh.updateIndexLists(grid, grid.getChangedCells());
            const HeightmapMesh::IndexLists& lists = mesh.getIndexLists();
            for (auto it = uploaded.begin(); it != uploaded.end();)
                it = lists.count(it->first) ? std::next(it) : uploaded.erase(it);
            for (const auto& entry : lists) {
                std::vector<uint32_t>& gpu = uploaded[entry.first];
                std::size_t first = 0, count = entry.second.size();
                // A list new to the uploaded set is copied whole. Otherwise only the range the
                // change record gives for that id is copied, and lists without a record are
                // skipped.
                if (!gpu.empty()) {
                    auto c = std::find_if(changes.begin(), changes.end(), [&](auto& r) { return r.id == entry.first; });
                    if (c == changes.end()) continue;
                    first = c->first;
                    count = c->count;
                }
                // The list is resized to its new length before the partial copy, so entries past
                // the range keep their places and the list may shrink.
                gpu.resize(entry.second.size());
                ASSERT_LE(first + count, gpu.size());
                std::copy_n(entry.second.begin() + std::ptrdiff_t(first), count, gpu.begin() + std::ptrdiff_t(first));
                // Each index is a 4-byte uint32.
                uploadedBytes += 4 * count;
            }
            grid.clearTextureIDsDirty();
        }
    }
};

// The same lists rebuilt whole.
struct FullTerrain {
    HeightmapGrid grid;
    HeightmapMesh mesh;
    // The terrain is rebuilt from the lists alone, so nothing from earlier partial updates can
    // carry over.
    explicit FullTerrain(const HeightmapGrid& g) : grid(g.getNbCells(), g.getHeights(), g.getTextureIDs()) {
        grid.setColors(g.getColors());
        // The smoothing flags are copied too, so normals and colours use the same mode as the
        // edited grid.
        grid.setSmoothNormals(g.getSmoothNormals());
        grid.setSmoothColors(g.getSmoothColors());
        grid.computeNormals();
        mesh.buildVertices(grid);
        mesh.buildIndexLists(grid);
    }
};

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // Compared by bits, so a -0 or a different NaN counts as a difference. Empty vectors compare
    // equal without reading data().
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void expectLikeAFullRebuild(const PatchedTerrain& t, const std::string& where) {
    const FullTerrain full(t.grid);
    EXPECT_TRUE(sameBits(t.grid.getVertexNormals(), full.grid.getVertexNormals())) << where;
    EXPECT_TRUE(sameBits(t.grid.getCellNormals(), full.grid.getCellNormals())) << where;
    const char* data = reinterpret_cast<const char*>(full.mesh.vertexData());
    EXPECT_TRUE(sameBits(t.buffer, std::vector<char>(data, data + full.mesh.byteSize()))) << where;
    EXPECT_EQ(t.mesh.getIndexLists(), full.mesh.getIndexLists()) << where;
    // The uploaded lists must match the whole rebuild too, not only the mesh's own lists.
    EXPECT_EQ(t.uploaded, full.mesh.getIndexLists()) << where;
}

// A rectangle of w x h within [0, n), at an edge, a corner or anywhere.
HeightmapGrid::Area randomRect(std::mt19937& rng, glm::ivec2 n) {
    HeightmapGrid::Area a;
    for (int axis = 0; axis < 2; ++axis) {
        // Sizes run from 1 to 4, and a quarter of the time up to the whole axis.
        const int size = std::uniform_int_distribution<int>(1, std::max(1, rng() % 4 == 0 ? n[axis] : 4))(rng);
        const int w = std::min(size, n[axis]);
        const int place = int(rng() % 3);
        // The rectangle is placed at 0, flush with the far edge, or anywhere that fits.
        const int at = place == 0 ? 0 : place == 1 ? n[axis] - w : std::uniform_int_distribution<int>(0, n[axis] - w)(rng);
        a.lo[axis] = at;
        a.hi[axis] = at + w;
    }
    return a;
}

} // namespace

// Random edits, several per frame, against a whole rebuild of the same lists: normals, vertex
// blocks as uploaded and index lists, bit for bit. Heights from a few values, so that neighbours
// of equal height (spacing 1) come and go.
TEST(HeightmapMesh, EditsGiveWhatAWholeRebuildGives) {
    struct Case {
        const char* name;
        glm::ivec2 cells;
        bool smoothNormals, smoothColors;
    };
    const Case cases[] = {
        {"one cell", {1, 1}, true, false},
        {"one column", {1, 9}, true, false},
        {"one row", {9, 1}, true, true},
        {"square", {12, 12}, true, false},
        {"wide, flat normals", {17, 5}, false, false},
        {"tall, smooth colours", {4, 15}, false, true},
    };
    std::mt19937 rng(39);
    for (const Case& c : cases) {
        HeightmapGrid g(c.cells);
        g.setSmoothNormals(c.smoothNormals);
        g.setSmoothColors(c.smoothColors);
        PatchedTerrain t(std::move(g));
        const glm::ivec2 nv = c.cells + glm::ivec2(1);
        for (int frame = 0; frame < 40; ++frame) {
            const int edits = 1 + int(rng() % 3);
            for (int e = 0; e < edits; ++e) {
                const int kind = int(rng() % 3);
                // Id edits use the cell counts, and height and colour edits the vertex counts.
                const HeightmapGrid::Area a = randomRect(rng, kind == 2 ? c.cells : nv);
                const float h = float(rng() % 4) * 0.5f;
                const Rgba color(rng() % 256, rng() % 256, 0, 255);
                const int32_t id = int32_t(rng() % 4) - 1;
                for (int x = a.lo.x; x < a.hi.x; ++x)
                    for (int y = a.lo.y; y < a.hi.y; ++y) {
                        // Half-steps 0..1.5 plus a checker of 0 or 1 give few distinct heights, so
                        // neighbours of equal height keep appearing.
                        if (kind == 0) t.grid.setHeight({x, y}, h + float((x + y) % 2));
                        if (kind == 1) t.grid.setColor({x, y}, color);
                        if (kind == 2) t.grid.setTextureID({x, y}, id);
                    }
            }
            t.update();
            expectLikeAFullRebuild(t, std::string(c.name) + ", frame " + std::to_string(frame));
        }
    }
}

// An edit rewrites the cells that its vertices and their normals reach, and no more.
TEST(HeightmapMesh, AnEditUploadsItsPatch) {
    HeightmapGrid g(glm::ivec2(64, 64));
    PatchedTerrain t(std::move(g));
    t.grid.setHeight({30, 30}, 1.f);
    t.update();
    // The normals of (29..31, 30) and (30, 29..31) change: cells 28..31 on each axis.
    EXPECT_EQ(HeightmapMesh::cellsToRewrite(t.grid, HeightmapGrid::Area{{30, 30}, {31, 31}}),
              (HeightmapGrid::Area{{28, 28}, {32, 32}}));
    // 4 x 4 cells of 240 bytes each: 3840 bytes.
    EXPECT_EQ(t.uploadedBytes, 16u * 240u);
    // A corner reaches its own corner only.
    t.grid.setColor({64, 64}, Rgba(1, 2, 3, 4));
    t.update();
    // The far corner vertex rewrites 4 cells, 960 bytes.
    EXPECT_EQ(t.uploadedBytes, 4u * 240u);
    // One cell's id moves its entries from one list to another: the first list from that cell on,
    // the new one whole.
    t.grid.setTextureID({63, 60}, 2);
    t.update();
    // Cell (63, 60) is index 63 * 64 + 60 = 4092 of 4096. The new list for id 2 is uploaded whole
    // (6 indices), and list -1 from that cell on, now the 3 cells 4093..4095 (18 indices), 4 bytes
    // each.
    EXPECT_EQ(t.uploadedBytes, 4u * (6 + 6 * 3));
    expectLikeAFullRebuild(t, "patch");
}
