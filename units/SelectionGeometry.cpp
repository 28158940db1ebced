/*
 * Implements the selection helpers as independent, stateless functions: projectQuad turns a quad
 * into corners in normalised device coordinates, and screenRect turns corners into a window
 * rectangle. The overlap, distance, normalising and overlay functions then take such rectangles.
 * Pixel arithmetic is widened to int64 and brought back to int32 only through the saturating
 * truncToInt and clampToInt, so no step relies on undefined overflow.
 */
#include "units/SelectionGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selection {

namespace {

constexpr int64_t intMin = std::numeric_limits<int32_t>::min();
constexpr int64_t intMax = std::numeric_limits<int32_t>::max();

int64_t abs64(int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v); }

} // namespace

int32_t truncToInt(double v) {
    if (std::isnan(v)) return 0;
    // 2^31 is exact in double; anything at or beyond either end saturates.
    if (v >= 2147483648.0) return static_cast<int32_t>(intMax);
    // Values between -2^31-1 and -2^31 still truncate to intMin exactly, so only those at or below
    // -2147483649 need saturating.
    if (v <= -2147483649.0) return static_cast<int32_t>(intMin);
    return static_cast<int32_t>(v);
}

int32_t truncToInt(float v) {
    // The float range that converts: the neighbours of +-2^31 saturate, as the screen
    // rectangles of units do.
    if (!(v > -2147483520.f)) return std::isnan(v) ? 0 : static_cast<int32_t>(intMin);
    if (!(v < 2147483520.f)) return static_cast<int32_t>(intMax);
    return static_cast<int32_t>(v);
}

int32_t clampToInt(int64_t v) { return static_cast<int32_t>(std::clamp(v, intMin, intMax)); }

bool projectQuad(const glm::mat4& viewProjection, const glm::mat4& model, const Corners& offsets, Corners& out) {
    const glm::mat4 mvp = viewProjection * model;
    Corners projected;
    for (int i = 0; i < 4; ++i) {
        const glm::vec4 c = mvp * glm::vec4(offsets[i], 1.f);
        // Behind the eye the division mirrors the corner through the centre of the screen.
        if (!(c.w > 0.f)) {
            // Zero corners make screenRect give the window centre with no size.
            out.fill(glm::vec3(0.f));
            return false;
        }
        projected[i] = glm::vec3(c.x / c.w, c.y / c.w, c.z / c.w);
        if (!std::isfinite(projected[i].x) || !std::isfinite(projected[i].y) || !std::isfinite(projected[i].z)) {
            out.fill(glm::vec3(0.f));
            return false;
        }
    }
    // out is written only once all four corners pass, so a failed projection never leaves partial
    // corners.
    out = projected;
    return true;
}

glm::ivec4 screenRect(const Corners& c, int W, int H) {
    const float w = static_cast<float>(W);
    const float h = static_cast<float>(H);
    // Example on 800 x 600: c[1].x = -0.5 gives x = 200; c[0].y = 0.5 gives y = 600 - 450 = 150.
    return {truncToInt((c[1].x + 1.f) * 0.5f * w), truncToInt(h - (c[0].y + 1.f) * 0.5f * h),
            truncToInt((c[0].x - c[1].x) * 0.5f * w), truncToInt((c[0].y - c[2].y) * 0.5f * h)};
}

Bounds bounds(const glm::ivec4& r) {
    // In 64 bits, x = INT32_MAX with width 1 gives 2^31 rather than wrapping.
    const int64_t x2 = static_cast<int64_t>(r.x) + r.z;
    const int64_t y2 = static_cast<int64_t>(r.y) + r.w;
    return {std::min<int64_t>(r.x, x2), std::max<int64_t>(r.x, x2), std::min<int64_t>(r.y, y2),
            std::max<int64_t>(r.y, y2)};
}

bool overlapsStrictly(const glm::ivec4& a, const glm::ivec4& b) {
    const Bounds s = bounds(a), u = bounds(b);
    // Strict comparisons: [0,10] and [10,20] touch at 10, and 10 < 10 fails.
    return s.minX < u.maxX && u.minX < s.maxX && s.minY < u.maxY && u.minY < s.maxY;
}

float distanceToRect(const glm::ivec2& point, const glm::ivec4& rect) {
    const Bounds u = bounds(rect);
    const float px = static_cast<float>(point.x), py = static_cast<float>(point.y);
    // Clamping finds the rectangle's nearest point; point (15,5) and rect (0,0,10,10) give dx = 5,
    // dy = 0, distance 5.
    const float dx = px - std::clamp(px, static_cast<float>(u.minX), static_cast<float>(u.maxX));
    const float dy = py - std::clamp(py, static_cast<float>(u.minY), static_cast<float>(u.maxY));
    return std::sqrt(dx * dx + dy * dy);
}

glm::ivec4 normalizedRect(const glm::ivec4& r) {
    int64_t x = r.x, y = r.y, w = r.z, h = r.w;
    // A zero width also passes here unchanged; (10,0,-4,3) becomes (6,0,4,3).
    if (w <= 0) {
        x += w;
        w = -w;
    }
    if (h <= 0) {
        y += h;
        h = -h;
    }
    return {clampToInt(x), clampToInt(y), clampToInt(w), clampToInt(h)};
}

// Example: n = -3 gives -2.5, truncated to -2.
int32_t gaugeExtent(int32_t n) { return truncToInt(static_cast<float>(n) + 0.5f); }

OverlayLayout layoutOverlay(const glm::ivec4& rect, const SpriteRect& sprite, int32_t maxAnchorY,
                            const glm::ivec2& gaugeExtents, bool showGauge, float percentage) {
    // Integer products in 64 bits, then the float division and rounding.
    const int64_t spriteW = abs64(sprite.width), spriteH = abs64(sprite.height);
    // The anchor is scaled from sprite to screen size: rect width 64, sprite width 32, anchorX 16
    // give dx = 32.
    const float dx =
        spriteW == 0 ? 0.f
                     : std::roundf(static_cast<float>(abs64(rect.z) * sprite.anchorX) / static_cast<float>(spriteW));
    const float dy = spriteH == 0 ? 0.f
                                  : std::roundf(static_cast<float>(abs64(rect.w) *
                                                                   (static_cast<int64_t>(sprite.anchorY) - maxAnchorY)) /
                                                static_cast<float>(spriteH));
    OverlayLayout out;
    out.anchor = {truncToInt(static_cast<float>(rect.x) + dx), truncToInt(static_cast<float>(rect.y) + dy)};
    int32_t textY = out.anchor.y;
    if (showGauge) {
        const int32_t GW = gaugeExtents.x, GH = gaugeExtents.y;
        const float fgw = static_cast<float>(GW);
        // The gauge is centred on the anchor column and raised by a quarter of its width.
        const int32_t gx = truncToInt(static_cast<float>(out.anchor.x) - 0.5f * fgw);
        const int32_t gy = truncToInt(static_cast<float>(out.anchor.y) - 0.25f * fgw);
        out.hasGauge = true;
        // The fill is the percentage of the gauge width: 50 on a width of 40 gives 20.
        out.gaugeFill = {gx, gy, truncToInt(percentage * fgw / 100.f), GH};
        out.gaugeOutline = {gx, gy, GW, GH};
        // The text is pushed below the gauge by its height, saturating rather than overflowing.
        textY = clampToInt(static_cast<int64_t>(textY) + GH);
    }
    out.textPosition = {out.anchor.x, textY};
    return out;
}

std::size_t nearestCandidate(const std::vector<float>& distances, const std::vector<float>& depths) {
    std::size_t best = 0;
    // The strict less-than keeps the earlier index on a full tie; distances {2,2} with depths
    // {1,0} choose 1.
    for (std::size_t i = 1; i < distances.size(); ++i)
        if (distances[i] < distances[best] || (distances[i] == distances[best] && depths[i] < depths[best]))
            best = i;
    return best;
}

} // namespace selection
