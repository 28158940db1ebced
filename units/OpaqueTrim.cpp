/*
 * Bounds the fully opaque part of a sprite. Every mipmap level is scanned under the sprite's rect
 * for texels of alpha 255, and each level's box is scaled back to level-0 texels to take the
 * union. The union is widened by one level-0 texel on each side, turned into fractions along the
 * rect, and intersected with within. The optional budget is shared between calls through its
 * pointer and is reduced by each level scanned.
 */
#include "units/OpaqueTrim.h"

#include <algorithm>
#include <cmath>

SpriteTrim opaqueTrim(const std::vector<TexelLevel>& levels, int32_t layer, const SpriteRect& r,
                      const SpriteTrim& within, int64_t* budget) {
    if (levels.empty() || within.left >= within.right || within.top >= within.bottom) return within;
    const TexelLevel& base = levels[0];
    // In level-0 texels, 64 bits: sheet values may be anything.
    const int64_t x0 = std::min<int64_t>(r.x, int64_t(r.x) + r.width), x1 = std::max<int64_t>(r.x, int64_t(r.x) + r.width);
    const int64_t y0 = std::min<int64_t>(r.y, int64_t(r.y) + r.height), y1 = std::max<int64_t>(r.y, int64_t(r.y) + r.height);
    if (x0 == x1 || y0 == y1 || x0 < 0 || y0 < 0 || x1 > base.width || y1 > base.height || layer < 0) return within;

    double bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;  // union, level-0 texels
    for (const TexelLevel& level : levels) {
        if (level.width <= 0 || level.height <= 0 || layer >= level.layers ||
            level.rgba.size() < std::size_t(level.width) * std::size_t(level.height) * std::size_t(level.layers) * 4)
            return within;
        // Level texel i covers level-0 texels i * base / size to (i + 1) * base / size.
        const double sx = double(base.width) / level.width, sy = double(base.height) / level.height;
        // With base width 256 and a level 64 wide, sx is 4, so x0 10 and x1 30 give texels 2 to 8
        // exclusive, which cover level-0 texels 8 to 32.
        const int64_t i0 = int64_t(std::floor(double(x0) / sx)), i1 = std::min<int64_t>(int64_t(std::ceil(double(x1) / sx)), level.width);
        const int64_t j0 = int64_t(std::floor(double(y0) / sy)), j1 = std::min<int64_t>(int64_t(std::ceil(double(y1) / sy)), level.height);
        if (budget) {
            const int64_t texels = (i1 - i0) * (j1 - j0);
            // A level that doesn't fit is refused whole before scanning; levels already scanned
            // keep their deduction.
            if (texels > *budget) return within;
            *budget -= texels;
        }
        int64_t li0 = i1, li1 = i0 - 1, lj0 = j1, lj1 = j0 - 1;  // opaque texels of this level, inclusive
        const uint8_t* image = level.rgba.data() + std::size_t(layer) * std::size_t(level.width) * std::size_t(level.height) * 4;
        for (int64_t j = j0; j < j1; ++j) {
            const uint8_t* row = image + std::size_t(j) * std::size_t(level.width) * 4;
            for (int64_t i = i0; i < i1; ++i)
                if (row[4 * i + 3] == 255) {
                    li0 = std::min(li0, i);
                    li1 = std::max(li1, i);
                    lj0 = std::min(lj0, j);
                    lj1 = std::max(lj1, j);
                }
        }
        if (li1 < li0) continue;
        bx0 = std::min(bx0, double(li0) * sx);
        bx1 = std::max(bx1, double(li1 + 1) * sx);
        by0 = std::min(by0, double(lj0) * sy);
        by1 = std::max(by1, double(lj1 + 1) * sy);
    }
    if (bx1 < bx0) return SpriteTrim{0.f, 0.f, 0.f, 0.f};
    // As fractions along the rect, which runs from x over width (mirrored when width < 0).
    const auto along = [](double t, int32_t origin, int32_t size) { return (t - origin) / double(size); };
    // x 10, width 20 and a box from 12 to 24 give 0.05 to 0.75. Mirrored (x 30, width -20), the
    // fractions come out as 0.95 and 0.25, and the swap puts them in order.
    double left = along(bx0 - 1.0, r.x, r.width), right = along(bx1 + 1.0, r.x, r.width);
    if (left > right) std::swap(left, right);
    double top = along(by0 - 1.0, r.y, r.height), bottom = along(by1 + 1.0, r.y, r.height);
    if (top > bottom) std::swap(top, bottom);
    const SpriteTrim t{float(std::max<double>(left, within.left)), float(std::max<double>(top, within.top)),
                       float(std::min<double>(right, within.right)), float(std::min<double>(bottom, within.bottom))};
    if (t.left >= t.right || t.top >= t.bottom) return SpriteTrim{0.f, 0.f, 0.f, 0.f};
    return t;
}
