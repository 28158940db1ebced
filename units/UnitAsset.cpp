#include "units/UnitAsset.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/globals.h"
#include "engine/GLContext.h"
#include "engine/ut.h"
#include "units/OpaqueTrim.h"
#include "units/SLPReader.h"
#include "units/SpriteSheet.h"

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::shared_ptr<SDL_Surface> plainSurface(const Color& color) {
    std::shared_ptr<SDL_Surface> surface = ut::createRGBASurface(1, 1);
    if (!surface) ut::throwSDLError("Couldn't create a surface: ");
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, color.r, color.g, color.b, color.a));
    return surface;
}

// Every mipmap level of the bound array texture as the sampler reads it.
std::vector<TexelLevel> readLevels(const TextureArray& array) {
    std::vector<TexelLevel> levels;
    GLint count = 0;
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_IMMUTABLE_LEVELS, &count);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (GLint k = 0; k < count; ++k) {
        TexelLevel level;
        level.width = std::max(1, array.maxWidth >> k);
        level.height = std::max(1, array.maxHeight >> k);
        level.layers = array.layerCount;
        level.rgba.assign(std::size_t(level.width) * std::size_t(level.height) * std::size_t(level.layers) * 4, 0);
        glGetTexImage(GL_TEXTURE_2D_ARRAY, k, GL_RGBA, GL_UNSIGNED_BYTE, level.rgba.data());
        levels.push_back(std::move(level));
    }
    return levels;
}

std::string layerText(size_t layer) { return "layer " + std::to_string(layer); }

// The surface in the texture's pixel format, converted when it has another.
std::shared_ptr<SDL_Surface> abgrSurface(std::shared_ptr<SDL_Surface> surface) {
    if (surface->format->format == SDL_PIXELFORMAT_ABGR8888) return surface;
    surface = ut::SDL_make_shared(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ABGR8888, 0));
    if (!surface) ut::throwSDLError("Couldn't convert a unit image: ");
    return surface;
}

// Makes the texels of layer `layer` beside its image of w x h transparent: storage starts
// undefined, and filtering and mipmaps read past the image's right and bottom edges.
void clearLayerRest(const TextureArray& array, GLint layer, int w, int h) {
    const int width = array.maxWidth, height = array.maxHeight;
    if (w >= width && h >= height) return;
    // A block of rows at a time: a layer may be 16384 texels a side.
    const int rows = std::max(1, std::min(height, (1 << 20) / (4 * width)));
    const std::vector<uint8_t> zeros(std::size_t(4) * std::size_t(width) * std::size_t(rows), 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const auto clear = [&](int x, int y, int cw, int ch) {
        for (int top = y; top < y + ch; top += rows)
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, x, top, layer, cw, std::min(rows, y + ch - top), 1, GL_RGBA,
                            GL_UNSIGNED_BYTE, zeros.data());
    };
    const int imageW = std::min(w, width), imageH = std::min(h, height);
    if (imageW < width && imageH > 0) clear(imageW, 0, width - imageW, imageH);
    if (imageH < height) clear(0, imageH, width, height - imageH);
}

} // namespace

std::string textureArrayText(const TextureArray& array) {
    const int layers = array.layerCount;
    return ut::sizedText("a unit asset's texture", array.maxWidth, array.maxHeight, "texels") +
           (layers == 1 ? std::string() : " in " + std::to_string(layers) + " layers");
}

int textureArrayLevels(int side) {
    if (side < 1) return 1;
    return std::min(4, int(std::log2(double(side))) + 1);
}

std::unique_ptr<TextureArray> buildTextureArray(const std::vector<std::shared_ptr<SDL_Surface>>& layers) {
    auto array = std::make_unique<TextureArray>();
    array->layerCount = int(layers.size());
    for (const auto& s : layers) {
        array->layerSizes.emplace_back(s->w, s->h);
        array->maxWidth = std::max(array->maxWidth, s->w);
        array->maxHeight = std::max(array->maxHeight, s->h);
    }
    // Refused here rather than left to the driver: an empty or oversized storage is a GL error
    // that would leave a texture without storage behind.
    if (array->layerCount == 0 || array->maxWidth == 0 || array->maxHeight == 0)
        throw std::runtime_error("Unit asset without any pixel: no texture can be made");
    GLint maxSize = 0, maxLayers = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    if (array->maxWidth > maxSize || array->maxHeight > maxSize || array->layerCount > maxLayers)
        throw std::runtime_error("Unit asset of " + std::to_string(array->maxWidth) + " x " +
                                 std::to_string(array->maxHeight) + " x " + std::to_string(array->layerCount) +
                                 " texels exceeds the texture limits of " + std::to_string(maxSize) + " x " +
                                 std::to_string(maxSize) + " x " + std::to_string(maxLayers));

    glstate::ResetOnExit reset(glstate::UnpackRowLength | glstate::UnpackAlignment | glstate::TextureArray);
    glBindTexture(GL_TEXTURE_2D_ARRAY, array->id);
    clearGLErrors();
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, textureArrayLevels(std::max(array->maxWidth, array->maxHeight)), GL_RGBA8,
                   array->maxWidth, array->maxHeight, array->layerCount);
    // Without its storage the texture would take no upload, and draw black.
    throwIfGLOutOfMemory(textureArrayText(*array).c_str());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::shared_ptr<SDL_Surface> surface = abgrSurface(layers[i]);
        clearLayerRest(*array, GLint(i), surface->w, surface->h);
        if (surface->w == 0 || surface->h == 0) continue;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->pitch / 4);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, GLint(i), surface->w, surface->h, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        surface->pixels);
    }
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // Filtering at a layer's edge reads the edge itself: wrapping would bring in the opposite
    // edge, a sprite's bottom row along its top.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return array;
}

void UnitAsset::load() {
    // Everything is built aside and installed at the end: a load that fails part way leaves
    // the paths, the sprites, the texture and what units show of them as they were.
    std::vector<std::string> emptyPath;
    if (assetPaths.empty()) emptyPath.emplace_back();
    const std::vector<std::string>& paths = assetPaths.empty() ? emptyPath : assetPaths;
    std::vector<std::vector<SpriteRect>> lists;
    std::vector<std::shared_ptr<SDL_Surface>> layers;

    for (const std::string& path : paths) {
        lists.emplace_back();
        std::vector<SpriteRect>& rects = lists.back();
        const size_t separator = path.find(assetPathSeparator);
        const std::string image = path.substr(0, separator);
        std::shared_ptr<SDL_Surface> surface;
        if (image.empty()) {
            surface = plainSurface(color);
            rects.push_back(SpriteRect{0, 0, size.x, size.y, size.x / 2, size.y});
        } else if (separator == std::string::npos && endsWith(path, ".slp")) {
            surface = slp::readSLP(path, rects);
        } else if (separator == std::string::npos) {
            surface = ut::loadSurface(path);
            rects.push_back(SpriteRect{0, 0, surface->w, surface->h, surface->w / 2, surface->h});
        } else {
            const std::string sheet = path.substr(separator + assetPathSeparator.size());
            // A sheet that can't be opened is no failure, but its sprites would be gone unseen.
            SpriteSheetNotes notes;
            std::string why;
            const bool opened = readSpriteSheet(sheet, rects, &notes, &why);
            if (!opened)
                SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", unreadableSpriteSheetWarning(sheet, image, why).c_str());
            surface = ut::loadSurface(image);
            // Lines the format reads as zeros, and rects beside the picture, load as they are: a
            // game hears of them here, or only sees sprites missing.
            if (opened)
                for (const std::string& warning : spriteSheetWarnings(sheet, image, rects, notes, surface->w, surface->h))
                    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", warning.c_str());
        }
        layers.push_back(std::move(surface));
    }

    arrangeRects(lists);
    for (auto& surface : layers) surface = abgrSurface(surface);
    std::shared_ptr<TextureArray> array = buildTextureArray(layers);
    int32_t anchor = maxAnchorY;
    for (const auto& list : lists)
        for (const SpriteRect& r : list) anchor = std::max(anchor, r.anchorY);
    std::vector<std::vector<SpriteTrim>> drawn(lists.size()), opaque(lists.size());
    std::vector<TexelLevel> levels;
    // The texels read back, and the trims made from them, are as large as the texture.
    ut::namingOutOfMemory([&] { return "reading back " + textureArrayText(*array); }, [&] {
        {
            glBindTexture(GL_TEXTURE_2D_ARRAY, array->id);
            glstate::ResetOnExit reset(glstate::TextureArray);
            levels = readLevels(*array);
        }
        for (std::size_t l = 0; l < lists.size(); ++l) {
            // Sheets tile their layer, so their rects scan it about once; a sheet of many rects
            // over the same texels would scan it again and again, and its last ones stay whole.
            int64_t budget = 8 * int64_t(layers[l]->w) * layers[l]->h + (int64_t(1) << 20);
            int64_t opaqueBudget = budget;
            drawn[l].reserve(lists[l].size());
            opaque[l].reserve(lists[l].size());
            for (const SpriteRect& r : lists[l]) {
                drawn[l].push_back(spriteTrim(*layers[l], r, glm::ivec2(array->maxWidth, array->maxHeight), &budget));
                opaque[l].push_back(opaqueTrim(levels, int32_t(l), r, drawn[l].back(), &opaqueBudget));
            }
        }
    });

    // Installed whole; none of this can fail.
    if (assetPaths.empty()) assetPaths.swap(emptyPath);
    sprites = std::move(lists);
    trims = std::move(drawn);
    opaqueTrims = std::move(opaque);
    textureArray = std::move(array);
    maxAnchorY = anchor;
    ++loadGeneration;
}

SpriteTrim UnitAsset::getOpaqueTrim(int layer, int sprite) const {
    if (layer < 0 || sprite < 0 || std::size_t(layer) >= opaqueTrims.size() ||
        std::size_t(sprite) >= opaqueTrims[std::size_t(layer)].size())
        return getTrim(layer, sprite);
    return opaqueTrims[std::size_t(layer)][std::size_t(sprite)];
}

SpriteTrim UnitAsset::getTrim(int layer, int sprite) const {
    if (layer < 0 || sprite < 0 || std::size_t(layer) >= trims.size() || std::size_t(sprite) >= trims[std::size_t(layer)].size())
        return SpriteTrim{};
    return trims[std::size_t(layer)][std::size_t(sprite)];
}

SpriteTrim spriteTrim(const SDL_Surface& layer, const SpriteRect& r, glm::ivec2 storage, int64_t* budget) {
    // In texels, 64 bits: sheet values may be anything.
    const int64_t x0 = std::min<int64_t>(r.x, int64_t(r.x) + r.width), x1 = std::max<int64_t>(r.x, int64_t(r.x) + r.width);
    const int64_t y0 = std::min<int64_t>(r.y, int64_t(r.y) + r.height), y1 = std::max<int64_t>(r.y, int64_t(r.y) + r.height);
    if (x0 == x1 || y0 == y1 || layer.w <= 0 || layer.h <= 0) return SpriteTrim{};
    // A sample reaches 0.5 texel around it on the first level, and up to 3 texels of the first
    // level on the second; smaller levels blur further, but only where a sprite shows at under
    // half its size. What lies within reach of the rect is scanned, one texel more for safety.
    constexpr int64_t reach = 3, scan = reach + 1;
    // Sprites larger than the texture stay whole: their scan would be unbounded.
    if (x1 - x0 > storage.x || y1 - y0 > storage.y) return SpriteTrim{};
    if (budget) {
        const int64_t texels = (x1 - x0 + 2 * scan) * (y1 - y0 + 2 * scan);
        if (texels > *budget) return SpriteTrim{};
        *budget -= texels;
    }
    // Beyond the texture's edge the sampler reads the edge (it clamps), and beside a layer smaller
    // than the texture lies the layer's cleared rest, transparent: the texel a coordinate shows,
    // or -1 for a transparent one.
    const auto texel = [](int64_t v, int64_t size, int64_t stored) {
        const int64_t t = std::clamp<int64_t>(v, 0, stored - 1);
        return t < size ? t : -1;
    };
    int64_t bx0 = x1 + scan, bx1 = x0 - scan - 1, by0 = y1 + scan, by1 = y0 - scan - 1;  // texels with alpha, inclusive
    const auto* pixels = static_cast<const uint8_t*>(layer.pixels);
    for (int64_t y = y0 - scan; y < y1 + scan; ++y) {
        const int64_t ty = texel(y, layer.h, storage.y);
        if (ty < 0) continue;
        const uint8_t* row = pixels + ty * layer.pitch;
        for (int64_t x = x0 - scan; x < x1 + scan; ++x) {
            const int64_t tx = texel(x, layer.w, storage.x);
            if (tx >= 0 && row[4 * tx + 3] != 0) {
                bx0 = std::min(bx0, x);
                bx1 = std::max(bx1, x);
                by0 = std::min(by0, y);
                by1 = std::max(by1, y);
            }
        }
    }
    if (bx1 < bx0) return SpriteTrim{0.f, 0.f, 0.f, 0.f};
    const int64_t lx = std::max(bx0 - reach, x0), hx = std::min(bx1 + 1 + reach, x1);
    const int64_t ly = std::max(by0 - reach, y0), hy = std::min(by1 + 1 + reach, y1);
    if (lx >= hx || ly >= hy) return SpriteTrim{0.f, 0.f, 0.f, 0.f};
    // As fractions along the rect, which runs from x over width (mirrored when width < 0).
    const auto along = [](int64_t t, int32_t origin, int32_t size) { return float(double(t - origin) / double(size)); };
    float left = along(lx, r.x, r.width), right = along(hx, r.x, r.width);
    if (left > right) std::swap(left, right);
    float top = along(ly, r.y, r.height), bottom = along(hy, r.y, r.height);
    if (top > bottom) std::swap(top, bottom);
    return SpriteTrim{left, top, right, bottom};
}

void UnitAsset::getTexCoords(int layer, int sprite, glm::vec2& offset, glm::vec2& uvSize) const {
    if (!textureArray || layer < 0 || size_t(layer) >= sprites.size() || layer >= textureArray->layerCount)
        throw std::out_of_range("UnitAsset::getTexCoords: no " + layerText(size_t(std::max(layer, 0))));
    const float w = float(textureArray->maxWidth), h = float(textureArray->maxHeight);
    const std::vector<SpriteRect>& rects = sprites[size_t(layer)];
    if (rects.empty()) {
        const glm::ivec2 s = textureArray->layerSizes[size_t(layer)];
        offset = glm::vec2(0.0f, 0.0f);
        uvSize = glm::vec2(float(s.x) / w, float(s.y) / h);
        return;
    }
    if (sprite < 0 || size_t(sprite) >= rects.size())
        throw std::out_of_range("UnitAsset::getTexCoords: no sprite " + std::to_string(sprite) + " in " +
                                layerText(size_t(layer)));
    const SpriteRect& r = rects[size_t(sprite)];
    offset = glm::vec2(float(r.x) / w, float(r.y) / h);
    uvSize = glm::vec2(float(r.width) / w, float(r.height) / h);
}

bool UnitAsset::hasUsableTexture() const { return textureArray && textureArray->belongsToCurrentContext(); }

bool UnitAsset::isLoaded() const {
    return hasUsableTexture() && size_t(textureArray->layerCount) == assetPaths.size();
}

bool UnitAsset::textureExists(int index) const {
    return hasUsableTexture() && index >= 0 && index < textureArray->layerCount && size_t(index) < assetPaths.size() &&
           !assetPaths[size_t(index)].empty();
}
