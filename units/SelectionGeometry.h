#pragma once
// The screen geometry of unit selection, free of GL, windows and Python: projecting a sprite
// quad, turning projected corners into window pixels, overlap and distance tests, the layout of
// a gauge and its text, and the choice among candidates under a point.
//
// Every conversion to int saturates (NaN gives 0) and every sum or product of pixel values is
// taken in 64 bits, so rectangles with extreme sides never overflow.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "units/SpriteRect.h"

namespace selection {

using Corners = std::array<glm::vec3, 4>;

// Truncation towards zero, clamped to the int32 range; NaN gives 0.
int32_t truncToInt(float v);
int32_t truncToInt(double v);
int32_t clampToInt(int64_t v);

// Corners in normalised device coordinates of the quad `offsets` placed by `model` and seen
// through `viewProjection`. False, with every corner zero, when a corner does not lie in front
// of the eye (w <= 0) or comes out non-finite: such a quad has no screen rectangle of its own.
bool projectQuad(const glm::mat4& viewProjection, const glm::mat4& model, const Corners& offsets, Corners& out);

// The window rectangle (x, y, width, height; y down) of corners 0 (top-right), 1 (top-left) and
// 2 (bottom-left) on a W x H window. Zero corners give (W / 2, H / 2, 0, 0).
glm::ivec4 screenRect(const Corners& corners, int W, int H);

// A rectangle as [minX, maxX] x [minY, maxY], whatever the signs of its width and height.
struct Bounds {
    int64_t minX, maxX, minY, maxY;
};
Bounds bounds(const glm::ivec4& rect);

// Both axes overlap with a gap of positive length: touching edges do not count.
bool overlapsStrictly(const glm::ivec4& a, const glm::ivec4& b);

// Distance from a pixel to the nearest point of the rectangle; 0 inside or on its edge.
float distanceToRect(const glm::ivec2& point, const glm::ivec4& rect);

// The rectangle with non-negative width and height covering the same pixels (for drawing).
glm::ivec4 normalizedRect(const glm::ivec4& rect);

// The pixel extent used for a gauge side: trunc(float(n) + 0.5), so n + 1 for a negative n.
int32_t gaugeExtent(int32_t n);

struct OverlayLayout {
    glm::ivec2 anchor{0, 0};  // the sprite's hotspot column, at the gauge height over the ground point
    bool hasGauge = false;
    glm::ivec4 gaugeFill{0};
    glm::ivec4 gaugeOutline{0};
    glm::ivec2 textPosition{0, 0};  // below the gauge when there is one
};

// Where the gauge and the text of a selected unit go. `gaugeExtents` are the values of
// gaugeExtent for the gauge size. A sprite of zero width or height puts the anchor on the
// rectangle's left or top edge.
OverlayLayout layoutOverlay(const glm::ivec4& screenRect, const SpriteRect& sprite, int32_t maxAnchorY,
                            const glm::ivec2& gaugeExtents, bool showGauge, float percentage);

// The index of the nearest candidate; among equal distances the smaller depth wins, and a full
// tie goes to the first. Both lists have the same non-zero length.
std::size_t nearestCandidate(const std::vector<float>& distances, const std::vector<float>& depths);

} // namespace selection
