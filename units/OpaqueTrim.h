#pragma once
// Where a sprite's filtered samples can come out fully opaque: the only part of it that the
// first (opaque) drawing pass keeps.
#include <cstdint>
#include <vector>

#include "units/SpriteRect.h"

// One mipmap level of an RGBA8 array texture: `layers` images of width x height texels, rows
// tightly packed, layer after layer (what glGetTexImage returns).
struct TexelLevel {
    int32_t width = 0;
    int32_t height = 0;
    int32_t layers = 0;
    std::vector<uint8_t> rgba;
};

// The part of sprite `r` of layer `layer` outside which no sample of the levels (bilinear on one
// level, or a blend of two) can have alpha 255, as fractions of the rect like SpriteTrim; at most
// `within`. Level 0 is the full-size level. A texel column or row without alpha 255 weighs at least
// half of a bilinear sample beside it, which keeps the sample's alpha below 255; so outside the box
// of each level's fully opaque texels no sample passes, and the union of those boxes, one texel
// wider against rounding, holds every opaque sample. `within` itself when the levels can't tell
// (a rect outside the texture, a level too small or the budget of texels to scan spent); an
// empty trim when no texel is fully opaque.
SpriteTrim opaqueTrim(const std::vector<TexelLevel>& levels, int32_t layer, const SpriteRect& r,
                      const SpriteTrim& within, int64_t* budget = nullptr);
