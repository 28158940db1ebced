/*
 * Tests the selection geometry helpers. projectQuad maps a sprite quad's corners to normalized
 * device coordinates. screenRect turns those corners into integer window rectangles.
 * overlapsStrictly, distanceToRect and normalizedRect test and reshape those rectangles.
 * layoutOverlay places a gauge and text from a rectangle and its sprite's anchor, and
 * nearestCandidate picks the closest of several candidates. Many cases feed int32 bounds,
 * infinities and NaN and expect saturated results rather than wrapped or undefined ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <string>

#include "units/SelectionGeometry.h"

using namespace selection;

namespace {

// Both bounds appear as expected values wherever a result must saturate instead of wrapping.
constexpr int32_t IMAX = std::numeric_limits<int32_t>::max();
constexpr int32_t IMIN = std::numeric_limits<int32_t>::min();
const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// A unit-sized upright quad around the origin, in the vertex order of a sprite quad.
const Corners square = {glm::vec3(0.f, 0.5f, 1.f), glm::vec3(0.f, -0.5f, 1.f), glm::vec3(0.f, -0.5f, 0.f),
                        glm::vec3(0.f, 0.5f, 0.f)};

// A camera at the origin looking along -x, z up: +y is to the right on screen.
glm::mat4 viewProjection() {
    // A 45-degree field of view, square aspect, near plane 1 and far plane 1000, so a quad ten
    // units ahead projects well inside the depth range.
    return glm::perspective(0.7853982f, 1.f, 1.f, 1000.f) *
           glm::lookAt(glm::vec3(0.f), glm::vec3(-1.f, 0.f, 0.f), glm::vec3(0.f, 0.f, 1.f));
}

// Model matrix that only moves the quad's origin to p.
glm::mat4 at(glm::vec3 p) { return glm::translate(glm::mat4(1.f), p); }

} // namespace

TEST(SelectionGeometry, QuadInFrontProjectsToFiniteCornersInVertexOrder) {
    Corners out;
    // At x = -10 the quad is ten units ahead of the camera; vertex 0 has y = 0.5, which is to the
    // right on screen.
    ASSERT_TRUE(projectQuad(viewProjection(), at({-10.f, 0.f, 0.f}), square, out));
    // Vertex 0 is the top-right corner on screen, vertex 2 the bottom-left.
    EXPECT_GT(out[0].x, out[1].x);
    EXPECT_GT(out[0].y, out[2].y);
    // The quad is centred on the view axis, so its left and right corners mirror each other in x.
    EXPECT_FLOAT_EQ(out[0].x, -out[1].x);
    // Every corner lies strictly inside the clip depth range.
    for (const glm::vec3& c : out) EXPECT_TRUE(c.z > -1.f && c.z < 1.f);
}

TEST(SelectionGeometry, QuadsThatCannotBeShownAreNotProjected) {
    struct Case {
        const char* name;
        glm::mat4 viewProjection;
        glm::mat4 model;
        Corners offsets;
    };
    // With the model at x = -0.5, two corners land at x = -1.5, in front of the eye, and two at x
    // = 0.5, behind it.
    const Corners straddling = {glm::vec3(1.f, 0.5f, 1.f), glm::vec3(-1.f, -0.5f, 1.f), glm::vec3(-1.f, -0.5f, 0.f),
                                glm::vec3(1.f, 0.5f, 0.f)};
    Corners infinite = square;
    infinite[3].y = INF;
    glm::mat4 flat = viewProjection();
    // glm indexes [column][row], so these four writes zero the fourth row, the one that gives clip
    // w.
    flat[0][3] = flat[1][3] = flat[2][3] = flat[3][3] = 0.f;  // every w is 0
    const Case cases[] = {
        {"behind the eye", viewProjection(), at({10.f, 0.f, 0.f}), square},
        {"straddling the eye plane", viewProjection(), at({-0.5f, 0.f, 0.f}), straddling},
        {"w of zero", flat, at({-10.f, 0.f, 0.f}), square},
        {"infinite offset", viewProjection(), at({-10.f, 0.f, 0.f}), infinite},
        {"NaN in the matrix", viewProjection(), at({NaN, 0.f, 0.f}), square},
    };
    for (const Case& c : cases) {
        Corners out;
        // Filled with 7 first, so the check below shows a refused projection zeroes every corner
        // instead of leaving them as they were.
        out.fill(glm::vec3(7.f));
        EXPECT_FALSE(projectQuad(c.viewProjection, c.model, c.offsets, out)) << c.name;
        for (const glm::vec3& v : out) EXPECT_EQ(v, glm::vec3(0.f)) << c.name;
    }
}

TEST(SelectionGeometry, BehindTheEyeGivesTheCentreRectangleNotAMirroredOne) {
    Corners out;
    // The return value is ignored. The zeroed corners all sit at NDC (0, 0), which lands on pixel
    // (100, 50) of a 201 by 101 window, with zero size.
    projectQuad(viewProjection(), at({10.f, 0.f, 0.f}), square, out);
    EXPECT_EQ(screenRect(out, 201, 101), glm::ivec4(100, 50, 0, 0));
}

TEST(SelectionGeometry, ScreenRectangles) {
    struct Case {
        const char* name;
        Corners corners;
        glm::ivec4 expected;
    };
    // Builds corners in sprite vertex order from left, bottom, right and top in NDC.
    auto box = [](float l, float b, float r, float t) {
        return Corners{glm::vec3(r, t, 0.f), glm::vec3(l, t, 0.f), glm::vec3(l, b, 0.f), glm::vec3(r, b, 0.f)};
    };
    // Results are x, y, width and height with y growing downward: NDC y from 0 to 1 is the top
    // half, so the upper left quarter starts at y 0.
    const Case cases[] = {
        {"whole window", box(-1.f, -1.f, 1.f, 1.f), {0, 0, 200, 100}},
        {"upper left quarter", box(-1.f, 0.f, 0.f, 1.f), {0, 0, 100, 50}},
        {"lower right quarter", box(0.f, -1.f, 1.f, 0.f), {100, 50, 100, 50}},
        {"far off to the right", box(1e30f, -1.f, 3e30f, 1.f), {IMAX, 0, IMAX, 100}},
        {"far off to the left and below", box(-3e30f, -3e30f, -1e30f, -2e30f), {IMIN, IMAX, IMAX, IMAX}},
    };
    // Coordinates far outside the window saturate at the int32 bounds, sides included, instead of
    // overflowing.
    for (const Case& c : cases) EXPECT_EQ(screenRect(c.corners, 200, 100), c.expected) << c.name;
}

TEST(SelectionGeometry, ConversionsSaturate) {
    // Truncation is toward zero, NaN gives 0 and any out-of-range value saturates to the nearer
    // bound.
    EXPECT_EQ(truncToInt(NaN), 0);
    EXPECT_EQ(truncToInt(INF), IMAX);
    EXPECT_EQ(truncToInt(-INF), IMIN);
    EXPECT_EQ(truncToInt(2147483648.f), IMAX);
    EXPECT_EQ(truncToInt(-2147483648.f), IMIN);
    // A double below the int32 range also saturates.
    EXPECT_EQ(truncToInt(-2147483648.9), IMIN);
    EXPECT_EQ(truncToInt(-2.9f), -2);
    EXPECT_EQ(truncToInt(2.9f), 2);
    EXPECT_EQ(clampToInt(int64_t(IMAX) + 5), IMAX);
    EXPECT_EQ(clampToInt(int64_t(IMIN) - 5), IMIN);
}

TEST(SelectionGeometry, StrictOverlap) {
    struct Case {
        const char* name;
        glm::ivec4 selection, unit;
        bool overlaps;
    };
    // Touching edges do not overlap, and negative sides are read as their normalized form. A
    // zero-sized rectangle overlaps only strictly inside the other.
    const Case cases[] = {
        {"crossing", {0, 0, 10, 10}, {5, 5, 10, 10}, true},
        {"touching on the right edge", {0, 0, 10, 10}, {10, 0, 10, 10}, false},
        {"touching on the bottom edge", {0, 0, 10, 10}, {0, 10, 10, 10}, false},
        {"contained", {0, 0, 100, 100}, {40, 40, 2, 2}, true},
        {"negative sides as their positive form", {50, 40, -30, -20}, {45, 35, 10, 10}, true},
        {"negative sides, outside", {50, 40, -30, -20}, {10, 10, 10, 10}, false},
        {"zero-sized selection strictly inside", {5, 5, 0, 0}, {0, 0, 10, 10}, true},
        {"zero-sized selection on an edge", {0, 5, 0, 0}, {0, 0, 10, 10}, false},
        {"zero-sized unit inside a selection", {0, 0, 100, 100}, {50, 50, 0, 0}, true},
        {"zero-sized unit under a zero-sized selection", {50, 50, 0, 0}, {50, 50, 0, 0}, false},
        {"zero-width unit under a zero-sized selection", {50, 55, 0, 0}, {50, 50, 0, 10}, false},
        {"extreme sides", {IMIN, IMIN, IMAX, IMAX}, {-5, -5, 3, 3}, true},
        {"extreme positive sides do not wrap", {IMAX, IMAX, IMAX, IMAX}, {0, 0, 10, 10}, false},
        {"extreme negative sides", {IMIN, 0, IMIN, 10}, {IMIN, 0, 10, 10}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlapsStrictly(c.selection, c.unit), c.overlaps) << c.name;
        // Each case is checked both ways round, so the test is symmetric.
        EXPECT_EQ(overlapsStrictly(c.unit, c.selection), c.overlaps) << c.name << " (swapped)";
    }
}

TEST(SelectionGeometry, DistanceToRectangle) {
    struct Case {
        const char* name;
        glm::ivec2 point;
        glm::ivec4 rect;
        float distance;
    };
    // The distance is 0 inside or on an edge. From (13, 14) to the corner (10, 10) the legs are 3
    // and 4, giving 5.
    const Case cases[] = {
        {"inside", {5, 5}, {0, 0, 10, 10}, 0.f},
        {"on the edge", {10, 3}, {0, 0, 10, 10}, 0.f},
        {"off a corner", {13, 14}, {0, 0, 10, 10}, 5.f},
        {"left of a mirrored rectangle", {-13, 5}, {0, 0, -10, 10}, 3.f},
        {"zero-sized rectangle", {3, 4}, {0, 0, 0, 0}, 5.f},
        {"extreme sides", {0, 0}, {IMIN, IMIN, IMAX, IMAX}, std::sqrt(2.f)},
    };
    // Extreme sides: the rectangle ends at IMIN + IMAX = -1, so (0, 0) is 1 away on each axis,
    // giving sqrt 2.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(distanceToRect(c.point, c.rect), c.distance) << c.name;
    // Both axis gaps are near 4.29e9, beyond int32, so the distance must be computed without
    // overflow.
    EXPECT_GT(distanceToRect({IMAX, IMAX}, {IMIN, IMIN, 0, 0}), 6e9f);
}

TEST(SelectionGeometry, NormalizedRectangles) {
    struct Case {
        glm::ivec4 rect, expected;
    };
    // {50, 40, -30, -20} spans x 20 to 50 and y 20 to 40. A side of IMIN cannot be negated, so it
    // saturates to IMAX. IMIN - 1 clamps to IMIN while the width stays 1.
    const Case cases[] = {
        {{50, 40, -30, -20}, {20, 20, 30, 20}},
        {{20, 20, 30, 20}, {20, 20, 30, 20}},
        {{5, 5, 0, 0}, {5, 5, 0, 0}},
        {{0, 0, IMIN, IMIN}, {IMIN, IMIN, IMAX, IMAX}},
        {{IMIN, 0, -1, 1}, {IMIN, 0, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizedRect(c.rect), c.expected) << c.rect.x << "," << c.rect.z;
}

TEST(SelectionGeometry, GaugeExtents) {
    // Non-negative values and both int32 bounds come back unchanged; -3 comes back as -2.
    EXPECT_EQ(gaugeExtent(20), 20);
    EXPECT_EQ(gaugeExtent(0), 0);
    EXPECT_EQ(gaugeExtent(-3), -2);
    EXPECT_EQ(gaugeExtent(IMAX), IMAX);
    EXPECT_EQ(gaugeExtent(IMIN), IMIN);
}

namespace {

// A 20 x 40 sprite anchored at (10, 30), on an asset whose highest anchor is 55.
const SpriteRect sprite{0, 0, 20, 40, 10, 30};
const int32_t maxAnchorY = 55;
// Its on-screen rectangle at natural size puts the anchor at (100, 50).
const glm::ivec4 rect{90, 75, 20, 40};

} // namespace

TEST(SelectionGeometry, GaugeAndTextOfADefaultSizedGauge) {
    // The anchor x is the rectangle x 90 plus the hotspot 10, giving 100. Its y is 75 minus the
    // height over the ground, 55 - 30 = 25, giving 50. The gauge is 20 wide, centred at x 90, and
    // 50% fills 10. The text sits 4 lower, the gauge height, at y 54.
    const OverlayLayout o = layoutOverlay(rect, sprite, maxAnchorY, {20, 4}, true, 50.f);
    EXPECT_EQ(o.anchor, glm::ivec2(100, 50));
    EXPECT_TRUE(o.hasGauge);
    EXPECT_EQ(o.gaugeFill, glm::ivec4(90, 45, 10, 4));
    EXPECT_EQ(o.gaugeOutline, glm::ivec4(90, 45, 20, 4));
    EXPECT_EQ(o.textPosition, glm::ivec2(100, 54));

    // Without a gauge the text goes on the anchor itself.
    const OverlayLayout none = layoutOverlay(rect, sprite, maxAnchorY, {20, 4}, false, 50.f);
    EXPECT_FALSE(none.hasGauge);
    EXPECT_EQ(none.textPosition, glm::ivec2(100, 50));
}

TEST(SelectionGeometry, AnchorScalesWithTheRectangleAndMirrorsByAbsoluteSize) {
    // Twice the size: the hotspot and the height over the ground double too.
    EXPECT_EQ(layoutOverlay({80, 60, 40, 80}, sprite, maxAnchorY, {20, 4}, true, 0.f).anchor, glm::ivec2(100, 10));
    SpriteRect mirrored = sprite;
    mirrored.width = -20;
    // Scale comes from absolute sizes, so the mirrored pair keeps scale 1: x = 110 + 10 = 120.
    EXPECT_EQ(layoutOverlay({110, 75, -20, 40}, mirrored, maxAnchorY, {20, 4}, true, 0.f).anchor,
              glm::ivec2(120, 50));
}

TEST(SelectionGeometry, GaugeFillWidths) {
    struct Case {
        const char* name;
        float percentage;
        int32_t width;
    };
    const Case cases[] = {
        {"half", 50.f, 10},         {"over a hundred", 150.f, 30}, {"negative", -50.f, -10},
        {"NaN", NaN, 0},            {"infinite", INF, IMAX},       {"minus infinite", -INF, IMIN},
        {"huge", 1e30f, IMAX},
    };
    // Fill width is the 20-pixel gauge times the percentage, unclamped for finite values and
    // saturated for infinite or huge ones.
    for (const Case& c : cases)
        EXPECT_EQ(layoutOverlay(rect, sprite, maxAnchorY, {20, 4}, true, c.percentage).gaugeFill.z, c.width) << c.name;
}

TEST(SelectionGeometry, ExtremeInputsStayInRange) {
    // Huge gauge: the text goes below it without wrapping round.
    const OverlayLayout huge = layoutOverlay(rect, sprite, maxAnchorY, {IMAX, IMAX}, true, 100.f);
    EXPECT_EQ(huge.gaugeOutline.z, IMAX);
    EXPECT_EQ(huge.gaugeFill.z, IMAX);
    EXPECT_EQ(huge.textPosition.y, IMAX);
    EXPECT_LT(huge.gaugeOutline.x, 0);

    // Extreme rectangle sides and anchors.
    const SpriteRect wide{0, 0, IMIN, IMAX, IMAX, IMIN};
    const OverlayLayout extreme = layoutOverlay({0, IMAX, IMIN, IMIN}, wide, IMAX, {IMIN, IMIN}, true, 100.f);
    EXPECT_EQ(extreme.anchor.x, IMAX);
    EXPECT_EQ(extreme.anchor.y, IMIN);
    EXPECT_EQ(extreme.textPosition.y, IMIN);

    // Sprites without width or height: the anchor sits on the rectangle's edge.
    EXPECT_EQ(layoutOverlay(rect, SpriteRect{0, 0, 0, 40, 10, 30}, maxAnchorY, {20, 4}, false, 0.f).anchor,
              glm::ivec2(90, 50));
    EXPECT_EQ(layoutOverlay(rect, SpriteRect{0, 0, 20, 0, 10, 30}, maxAnchorY, {20, 4}, false, 0.f).anchor,
              glm::ivec2(100, 75));
}

TEST(SelectionGeometry, NearestCandidate) {
    struct Case {
        const char* name;
        std::vector<float> distances, depths;
        std::size_t best;
    };
    // The smallest distance wins, equal distances go to the smaller depth, and a full tie keeps
    // the first index.
    const Case cases[] = {
        {"nearest wins over depth", {3.f, 1.f, 2.f}, {0.f, 0.9f, -1.f}, 1},
        {"equal distances: smaller depth", {0.f, 0.f, 0.f}, {0.5f, 0.2f, 0.3f}, 1},
        {"full tie: first", {0.f, 0.f}, {0.4f, 0.4f}, 0},
        {"single", {7.f}, {0.f}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(nearestCandidate(c.distances, c.depths), c.best) << c.name;
}
