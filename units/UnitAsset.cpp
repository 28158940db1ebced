#include "units/UnitAsset.h"
#include "engine/ScopeExit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/globals.h"
#include "engine/GLContext.h"
#include "engine/ut.h"
#include "units/SLPReader.h"
#include "units/SpriteSheet.h"

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::shared_ptr<SDL_Surface> plainSurface(const Color& color) {
    std::shared_ptr<SDL_Surface> surface = ut::createRGBASurface(1, 1);
    if (!surface) throw std::runtime_error(std::string("Couldn't create a surface: ") + SDL_GetError());
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, color.r, color.g, color.b, color.a));
    return surface;
}

std::string layerText(size_t layer) { return "layer " + std::to_string(layer); }

} // namespace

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

    glBindTexture(GL_TEXTURE_2D_ARRAY, array->id);
    ScopeExit unbind([] {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    });
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, textureArrayLevels(std::max(array->maxWidth, array->maxHeight)), GL_RGBA8,
                   array->maxWidth, array->maxHeight, array->layerCount);
    for (size_t i = 0; i < layers.size(); ++i) {
        std::shared_ptr<SDL_Surface> surface = layers[i];
        if (surface->format->format != SDL_PIXELFORMAT_ABGR8888) {
            surface = ut::SDL_make_shared(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ABGR8888, 0));
            if (!surface) throw std::runtime_error(std::string("Couldn't convert a unit image: ") + SDL_GetError());
        }
        if (surface->w == 0 || surface->h == 0) continue;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->pitch / 4);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, GLint(i), surface->w, surface->h, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        surface->pixels);
    }
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    return array;
}

void UnitAsset::load() {
    if (assetPaths.empty()) assetPaths.emplace_back();
    sprites.clear();
    std::vector<std::shared_ptr<SDL_Surface>> layers;

    for (const std::string& path : assetPaths) {
        sprites.emplace_back();
        std::vector<SpriteRect>& rects = sprites.back();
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
            readSpriteSheet(path.substr(separator + assetPathSeparator.size()), rects);
            surface = ut::loadSurface(image);
        }
        layers.push_back(std::move(surface));
    }

    textureArray = buildTextureArray(layers);
    for (const auto& list : sprites)
        for (const SpriteRect& r : list) maxAnchorY = std::max(maxAnchorY, r.anchorY);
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

bool UnitAsset::isLoaded() const {
    return textureArray && size_t(textureArray->layerCount) == assetPaths.size();
}

bool UnitAsset::textureExists(int index) const {
    return textureArray && index >= 0 && index < textureArray->layerCount && size_t(index) < assetPaths.size() &&
           !assetPaths[size_t(index)].empty();
}
