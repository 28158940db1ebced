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

// The part of a sprite's rect that the drawn quad covers, as fractions of the rect from its
// top-left corner along its width and height. The rest holds no texel the sampler can reach,
// so drawing it would only cost the rasteriser; an empty trim (left == right) draws nothing.
struct SpriteTrim {
    float left = 0.f;
    float top = 0.f;
    float right = 1.f;
    float bottom = 1.f;

    bool isFull() const { return left == 0.f && top == 0.f && right == 1.f && bottom == 1.f; }
};
