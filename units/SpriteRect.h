#pragma once
#include <cstdint>

// One sprite inside a texture layer. A negative width marks a mirrored sprite: x is then its
// right edge, so sampling from x over width shows the picture flipped.
struct SpriteRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t anchorX = 0;
    int32_t anchorY = 0;

    bool operator==(const SpriteRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height && anchorX == o.anchorX &&
               anchorY == o.anchorY;
    }
    bool operator!=(const SpriteRect& o) const { return !(*this == o); }
};
