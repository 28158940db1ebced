#pragma once
// The sprite source of units: one array-texture layer and one rect list per asset path.
#include <SDL.h>
#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/Color.h"
#include "engine/TextureArray.h"
#include "units/SpriteRect.h"

class UnitAsset {
public:
    std::vector<std::string> assetPaths;
    std::vector<std::vector<SpriteRect>> sprites;
    int32_t maxAnchorY = 0;  // never decreases
    int32_t unitID = -1;
    Color color{0, 0, 0, 255};
    glm::ivec2 size{20, 30};
    // Shared with the unit batch's draw ranges of the frame it was last drawn in.
    std::shared_ptr<TextureArray> textureArray;
    // The drawn part of each sprite, parallel to `sprites`; found by load().
    std::vector<std::vector<SpriteTrim>> trims;
    // The part of each drawn trim where a sample can be fully opaque; found by load().
    std::vector<std::vector<SpriteTrim>> opaqueTrims;
    // Counts the loads that succeeded, so that units know when what they show was read anew.
    uint64_t loadGeneration = 0;

    UnitAsset() = default;
    explicit UnitAsset(std::vector<std::string> paths) : assetPaths(std::move(paths)) {}
    explicit UnitAsset(const std::string& path) : assetPaths{path} {}
    UnitAsset(const Color& color, const glm::ivec2& size) : color(color), size(size) {}
    virtual ~UnitAsset() = default;
    UnitAsset(const UnitAsset&) = delete;
    UnitAsset& operator=(const UnitAsset&) = delete;

    // Reads every path and replaces the array texture; needs the GL context once reading is done.
    // All or nothing: a load that throws leaves the asset as it was; one that succeeds without
    // paths gives the asset one empty path.
    virtual void load();
    // uv offset and uv size of a sprite; a layer without rects gives its whole image.
    // std::out_of_range for a layer or sprite that does not exist.
    virtual void getTexCoords(int layer, int sprite, glm::vec2& offset, glm::vec2& uvSize) const;

    // True when the array texture has one layer per path and belongs to the recorded GL context:
    // one made for an earlier window names nothing in a later one.
    bool isLoaded() const;
    bool textureExists(int index) const;
    // The trim of a sprite; the whole rect for one that load() did not trim.
    SpriteTrim getTrim(int layer, int sprite) const;
    // The opaque trim of a sprite; its drawn trim for one that load() did not cut.
    SpriteTrim getOpaqueTrim(int layer, int sprite) const;

protected:
    // Puts the rect lists read by load() in their final order, before they are trimmed.
    virtual void arrangeRects(std::vector<std::vector<SpriteRect>>& lists) const {}

private:
    bool hasUsableTexture() const;
};

// The trim of sprite `r` of an RGBA (ABGR8888) layer in an array texture of `storage` texels:
// the texels with any alpha, widened by the reach of filtering on the two largest mipmap levels.
// With a budget, the texels scanned are taken from it, and a sprite it can't pay for stays whole.
SpriteTrim spriteTrim(const SDL_Surface& layer, const SpriteRect& r, glm::ivec2 storage, int64_t* budget = nullptr);

// Mipmap levels of an array texture whose largest side is `side`: at most 4.
int textureArrayLevels(int side);

// "a unit asset's texture of W x H texels in N layers", for the messages about it.
std::string textureArrayText(const TextureArray& array);

// Builds an array texture with one layer per surface, each uploaded at (0, 0) of its layer;
// ut::OutOfMemory naming it when the driver has no memory for its storage.
std::unique_ptr<TextureArray> buildTextureArray(const std::vector<std::shared_ptr<SDL_Surface>>& layers);
