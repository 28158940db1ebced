// The units' frame pass (facing, sprite choice, normals, batch fill and upload) and their two
// render passes, opaque then blended.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/Camera.h"
#include "engine/GLContext.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitBatch.h"
#include "units/UnitManager.h"
#include "units/UnitMotion.h"

namespace {

constexpr float radToDeg = 57.29578f;

// From this many units on, the opaque pass is large enough to be flushed on its own.
constexpr int32_t flushedOpaquePassQuads = 2048;

// Oriented angle from (1, 0) to the unit vector v, in radians.
float angleFromX(glm::vec2 v) {
    const float a = std::acos(std::clamp(v.x, -1.f, 1.f));
    return v.y > 0.f ? a : -a;
}

bool usableHorizontal(glm::vec2 v) {
    const float l2 = v.x * v.x + v.y * v.y;
    return l2 > 0.f && std::isfinite(l2);
}

// Grows a GL buffer's storage by half again at least, so a slowly growing batch seldom reallocates.
std::size_t grownCapacity(std::size_t needed, std::size_t current) {
    return std::max(needed, current + current / 2);
}

} // namespace

float cameraFacingAngle(glm::vec3 direction, glm::vec3 upVector) {
    glm::vec2 v(-direction.x, -direction.y);
    if (!usableHorizontal(v)) {
        // Straight down (or up) the view has no horizontal part: the screen's top stands in for it.
        v = glm::vec2(-upVector.x, -upVector.y);
        if (!usableHorizontal(v)) return 0.f;
    }
    return angleFromX(glm::normalize(v));
}

glm::mat4 getCameraFacingModelMatrix(const Camera& camera) {
    const glm::vec3 d = camera.currentDirection;
    const float yaw = cameraFacingAngle(d, camera.currentUpVector);
    const float tilt = (std::acos(std::clamp(-d.z, -1.f, 1.f)) - 1.5707964f) * 0.5f;
    return glm::rotate(glm::mat4(1.f), yaw, glm::vec3(0.f, 0.f, 1.f)) *
           glm::rotate(glm::mat4(1.f), tilt, glm::vec3(0.f, 1.f, 0.f));
}

UnitBatch::UnitBatch() : program("unit.vert", "unit.frag") {
    glUseProgram(program.id);
    glUniform1f(glGetUniformLocation(program.id, "elementNearPlane"), elementNearPlane);
    glUseProgram(0);
}

void UnitBatch::begin(int32_t count) {
    drawTextures.clear();
    drawCounts.clear();
    quadCount = count;
    vertexData.resize(static_cast<std::size_t>(count) * floatsPerQuad);
    opaqueData.resize(static_cast<std::size_t>(count) * opaqueFloatsPerQuad);
}

void UnitBatch::appendRange(const std::shared_ptr<TextureArray>& texture, int32_t count) {
    if (count <= 0) return;
    drawTextures.push_back(texture);
    drawCounts.push_back(count);
}

void UnitBatch::copyQuad(int32_t j, const SpriteQuad& quad) { copyQuad(j, quad, SpriteTrim{}, SpriteTrim{}); }

void UnitBatch::copyQuad(int32_t j, const SpriteQuad& quad, const SpriteTrim& trim) {
    copyQuad(j, quad, trim, SpriteTrim{});
}

namespace {

// Point (a, b) of a quad's corners (top-right, top-left, bottom-left, bottom-right), a running
// left to right and b top to bottom.
template <typename V>
V quadPoint(const std::array<V, 4>& c, float a, float b) {
    return c[1] + a * (c[0] - c[1]) + b * (c[2] - c[1]);
}

template <typename V>
std::array<V, 4> trimmed(const std::array<V, 4>& c, const SpriteTrim& t) {
    return {quadPoint(c, t.right, t.top), quadPoint(c, t.left, t.top), quadPoint(c, t.left, t.bottom),
            quadPoint(c, t.right, t.bottom)};
}

} // namespace

namespace {

CutQuad::Rect rectOf(const std::array<glm::vec3, 4>& corners, const std::array<glm::vec2, 4>& uvs) {
    return CutQuad::Rect{glm::vec2(corners[1].y, corners[1].z), glm::vec2(corners[3].y, corners[3].z), uvs[1], uvs[3]};
}

// The four corner offsets and uvs of a rect, in quad order (top-right, top-left, bottom-left,
// bottom-right), into the batch's blocks at `corners` and `uvs`.
void writeRect(const CutQuad::Rect& r, float* corners, float* uvs) {
    // Stored one by one: a copy of an array built on the stack waits on its partial writes.
    const float left = r.topLeft.x, top = r.topLeft.y, right = r.bottomRight.x, bottom = r.bottomRight.y;
    corners[0] = 0.f, corners[1] = right, corners[2] = top;
    corners[3] = 0.f, corners[4] = left, corners[5] = top;
    corners[6] = 0.f, corners[7] = left, corners[8] = bottom;
    corners[9] = 0.f, corners[10] = right, corners[11] = bottom;
    const float u0 = r.uvTopLeft.x, v0 = r.uvTopLeft.y, u1 = r.uvBottomRight.x, v1 = r.uvBottomRight.y;
    uvs[0] = u1, uvs[1] = v0, uvs[2] = u0, uvs[3] = v0;
    uvs[4] = u0, uvs[5] = v1, uvs[6] = u1, uvs[7] = v1;
}

} // namespace

CutQuad cutSpriteQuadTo(const SpriteQuad& quad, const SpriteTrim& trim, const SpriteTrim& opaque) {
    CutQuad cut;
    // A whole quad is taken as it is, not recomputed from its corners.
    const bool whole = trim.isFull();
    cut.drawn = whole ? rectOf(quad.cornerOffsets, quad.uvs)
                      : rectOf(trimmed(quad.cornerOffsets, trim), trimmed(quad.uvs, trim));
    // The opaque trim lies within the drawn one, and is cut from the whole quad as well.
    const bool same = opaque.isFull() || (opaque.left == trim.left && opaque.top == trim.top &&
                                          opaque.right == trim.right && opaque.bottom == trim.bottom);
    cut.opaque = same ? cut.drawn : rectOf(trimmed(quad.cornerOffsets, opaque), trimmed(quad.uvs, opaque));
    return cut;
}

void UnitBatch::copyQuad(int32_t j, const SpriteQuad& quad, const SpriteTrim& trim, const SpriteTrim& opaque) {
    const std::size_t q = static_cast<std::size_t>(quadCount);
    const std::size_t k = static_cast<std::size_t>(j);
    float* data = vertexData.data();
    // A whole quad is copied as it is, not recomputed from its corners.
    const bool whole = trim.isFull();
    const std::array<glm::vec3, 4> corners = whole ? quad.cornerOffsets : trimmed(quad.cornerOffsets, trim);
    const std::array<glm::vec2, 4> uvs = whole ? quad.uvs : trimmed(quad.uvs, trim);
    std::memcpy(data + 12 * k, corners.data(), 12 * sizeof(float));
    std::memcpy(data + 12 * q + 12 * k, quad.positions.data(), 12 * sizeof(float));
    std::memcpy(data + 24 * q + 8 * k, uvs.data(), 8 * sizeof(float));
    std::memcpy(data + 32 * q + 4 * k, quad.layers.data(), 4 * sizeof(float));
    std::memcpy(data + 36 * q + 12 * k, quad.normals.data(), 12 * sizeof(float));
    // Any quad, not only a sprite's rectangle: the opaque one is cut from its corners too.
    const bool same = opaque.isFull() || (opaque.left == trim.left && opaque.top == trim.top &&
                                          opaque.right == trim.right && opaque.bottom == trim.bottom);
    const std::array<glm::vec3, 4> opaqueCorners = same ? corners : trimmed(quad.cornerOffsets, opaque);
    const std::array<glm::vec2, 4> opaqueUVs = same ? uvs : trimmed(quad.uvs, opaque);
    std::memcpy(opaqueData.data() + 12 * k, opaqueCorners.data(), 12 * sizeof(float));
    std::memcpy(opaqueData.data() + 12 * q + 8 * k, opaqueUVs.data(), 8 * sizeof(float));
}

void UnitBatch::copyQuad(int32_t j, const SpriteQuad& quad, const CutQuad& cut, const glm::vec3& normal) {
    const std::size_t q = static_cast<std::size_t>(quadCount);
    const std::size_t k = static_cast<std::size_t>(j);
    float* data = vertexData.data();
    writeRect(cut.drawn, data + 12 * k, data + 24 * q + 8 * k);
    std::memcpy(data + 12 * q + 12 * k, quad.positions.data(), 12 * sizeof(float));
    std::memcpy(data + 32 * q + 4 * k, quad.layers.data(), 4 * sizeof(float));
    float* n = data + 36 * q + 12 * k;
    for (int v = 0; v < 4; ++v) n[3 * v] = normal.x, n[3 * v + 1] = normal.y, n[3 * v + 2] = normal.z;
    writeRect(cut.opaque, opaqueData.data() + 12 * k, opaqueData.data() + 12 * q + 8 * k);
}

void UnitBatch::addDrawRange(const std::vector<std::shared_ptr<Unit>>& units, int32_t count, int32_t first) {
    if (count <= 0) return;
    if (first < 0 || static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > units.size() ||
        first + count > quadCount)
        throw std::out_of_range("Draw range outside the batch");
    appendRange(units[static_cast<std::size_t>(first)]->asset->textureArray, count);
    for (int32_t j = first; j < first + count; ++j) {
        const Unit& u = *units[static_cast<std::size_t>(j)];
        copyQuad(j, u.spriteQuad, u.drawTrim, u.opaqueTrim);
    }
}

void UnitBatch::upload(GLenum usage) {
    if (vertexData.empty()) return;
    vertexArray.checkUsable();
    opaqueVertexArray.checkUsable();
    glstate::ResetOnExit reset(glstate::VertexArray | glstate::ElementBuffer | glstate::ArrayBuffer);
    glBindVertexArray(vertexArray.id);

    const std::size_t bytes = vertexData.size() * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.id);
    if (bytes > vertexBufferBytes) {
        const std::size_t capacity = grownCapacity(bytes, vertexBufferBytes);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, usage);
        vertexBufferBytes = capacity;
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertexData.data());

    // Quad k's indices do not depend on the count: a buffer made for more quads serves fewer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.id);
    if (quadCount > indexedQuads) {
        const std::size_t quads = grownCapacity(static_cast<std::size_t>(quadCount), static_cast<std::size_t>(indexedQuads));
        std::vector<uint32_t> indices(quads * 6);
        for (std::size_t k = 0; k < quads; ++k) {
            const uint32_t v = static_cast<uint32_t>(4 * k);
            uint32_t* i = indices.data() + 6 * k;
            i[0] = v;
            i[1] = v + 1;
            i[2] = v + 2;
            i[3] = v;
            i[4] = v + 2;
            i[5] = v + 3;
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        indexedQuads = static_cast<int32_t>(quads);
    }

    // The opaque pass's corners and uvs, in a buffer of their own.
    glBindBuffer(GL_ARRAY_BUFFER, opaqueBuffer.id);
    const std::size_t opaqueBytes = opaqueData.size() * sizeof(float);
    if (opaqueBytes > opaqueBufferBytes) {
        const std::size_t capacity = grownCapacity(opaqueBytes, opaqueBufferBytes);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, usage);
        opaqueBufferBytes = capacity;
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(opaqueBytes), opaqueData.data());

    // The planar blocks start at multiples of the quad count.
    if (layoutQuads != quadCount) {
        const std::size_t q = static_cast<std::size_t>(quadCount);
        const struct {
            GLint components;
            std::size_t offset;
            bool cut;  // in the opaque pass, read from the cut quads
            std::size_t cutOffset;
        } blocks[5] = {{3, 0, true, 0}, {3, 48 * q, false, 0}, {2, 96 * q, true, 48 * q}, {1, 128 * q, false, 0},
                       {3, 144 * q, false, 0}};
        for (GLuint a = 0; a < 5; ++a) {
            glBindVertexArray(vertexArray.id);
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.id);
            glVertexAttribPointer(a, blocks[a].components, GL_FLOAT, GL_FALSE, 0,
                                  reinterpret_cast<const void*>(blocks[a].offset));
            glEnableVertexAttribArray(a);
            glBindVertexArray(opaqueVertexArray.id);
            if (blocks[a].cut) glBindBuffer(GL_ARRAY_BUFFER, opaqueBuffer.id);
            glVertexAttribPointer(a, blocks[a].components, GL_FLOAT, GL_FALSE, 0,
                                  reinterpret_cast<const void*>(blocks[a].cut ? blocks[a].cutOffset : blocks[a].offset));
            glEnableVertexAttribArray(a);
        }
        layoutQuads = quadCount;
    }
}

void UnitBatch::draw(bool opaque) {
    vertexArray.checkUsable();
    opaqueVertexArray.checkUsable();
    glstate::ResetOnExit reset(glstate::TextureArray | glstate::PolygonOffset | glstate::ElementBuffer |
                               glstate::VertexArray);
    glBindVertexArray(opaque ? opaqueVertexArray.id : vertexArray.id);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.id);
    // Ranges that the buffers do not hold (a failed upload) are not drawn.
    if (layoutQuads != quadCount || indexedQuads < quadCount) return;
    std::size_t first = 0;
    for (std::size_t i = 0; i < drawCounts.size(); ++i) {
        const TextureArray* texture = drawTextures[i].get();
        // Units whose asset has no array texture of this context have nothing to show.
        if (texture && texture->belongsToCurrentContext()) {
            glBindTexture(GL_TEXTURE_2D_ARRAY, texture->id);
            glDrawElements(GL_TRIANGLES, 6 * drawCounts[i], GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(first * 6 * sizeof(uint32_t)));
            glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        }
        first += static_cast<std::size_t>(drawCounts[i]);
    }
}

void UnitManager::updateVisuals(int frameMs, Camera& camera) {
    const float cameraAngle = cameraFacingAngle(camera.currentDirection, camera.currentUpVector) * radToDeg;
    const Heightmap& terrain = requireHeightmap();
    const glm::ivec2 nbVertices = terrain.getNbVertices();
    const float maxX = static_cast<float>(nbVertices.x - 1);
    const float maxY = static_cast<float>(nbVertices.y - 1);
    const std::size_t cellsY = static_cast<std::size_t>(std::max(nbVertices.y - 1, 0));
    const std::vector<glm::vec3>& cellNormals = terrain.getCellNormals();

    // No Python runs in this pass, so the live list itself serves as the frame's snapshot.
    applyPendingChanges();
    const std::vector<std::shared_ptr<Unit>>& units = elements;
    const int32_t n = static_cast<int32_t>(units.size());
    unitBatch.begin(n);

    // The cell normal of each unit, or none: NaN positions fail every comparison and count as outside.
    const auto cellOf = [&](const Unit& u, std::size_t& cell) {
        const float x = u.position.x, y = u.position.y;
        if (!(x >= 0.f && y >= 0.f && x < maxX && y < maxY)) return false;
        cell = static_cast<std::size_t>(x) * cellsY + static_cast<std::size_t>(y);
        return cell < cellNormals.size();
    };
    // Units stand anywhere on the map: their normals are fetched a few units ahead, once those
    // units' own fields, fetched further ahead, have arrived.
    constexpr int32_t prefetchDistance = int32_t(unitPrefetchDistance);

    const std::shared_ptr<TextureArray>* runTexture = nullptr;
    int32_t runLength = 0;
    for (int32_t j = 0; j < n; ++j) {
        Unit& u = *units[static_cast<std::size_t>(j)];
        if (j + 2 * prefetchDistance < n)
            prefetchUnit(*units[static_cast<std::size_t>(j + 2 * prefetchDistance)], frameFieldsEnd);
        if (j + prefetchDistance < n) {
            std::size_t ahead = 0;
            if (cellOf(*units[static_cast<std::size_t>(j + prefetchDistance)], ahead))
                __builtin_prefetch(&cellNormals[ahead]);
        }

        // Keep the world facing while the camera turns; a moving unit faces its direction.
        float o = unitmotion::wrapTurn(u._orientation + u.lastCameraAngle - cameraAngle);
        u.lastCameraAngle = cameraAngle;
        if (u.direction.x != 0.f || u.direction.y != 0.f) {
            if (u.direction != u.angledDirection) {
                u.angledDirection = u.direction;
                u.directionAngle = angleFromX(u.direction);
            }
            o = unitmotion::wrapTurn(u.directionAngle * radToDeg - cameraAngle);
        }
        u._orientation = o;

        if (const AnimatedUnitAsset* animated = u.animatedAsset.get()) {
            const auto& lists = animated->sprites;
            const int orientations = (!lists.empty() && lists[0].size() == 1) ? 1 : 8;
            const int orientation = unitmotion::orientationIndex(o, orientations);
            u.currentAnimationOrientation = orientation;
            const int32_t layer = u.getCurrentTexture();
            const int32_t rects =
                (layer >= 0 && static_cast<std::size_t>(layer) < lists.size()) ? static_cast<int32_t>(lists[layer].size()) : 0;
            u.keepShowingSprite(orientation * (rects / orientations) + u.currentAnimFrame);
        } else if (u.asset->loadGeneration != u.shownGeneration) {
            // Loaded again: the sprite's rect and place in the texture may have changed.
            u.showSprite(u.currentSprite);
        }

        std::size_t cell = 0;
        // Read where it lies: a copy would be put together on the stack and read back whole.
        static const glm::vec3 up(0.f, 0.f, 1.f);
        const glm::vec3& normal = cellOf(u, cell) ? cellNormals[cell] : up;
        u.spriteQuad.normals.fill(normal);
        unitBatch.copyQuad(j, u.spriteQuad, u.cutQuad, normal);

        // Runs of consecutive units sharing an array texture (compared by identity).
        static const std::shared_ptr<TextureArray> none;
        const std::shared_ptr<TextureArray>& texture = u.asset ? u.asset->textureArray : none;
        const TextureArray* current = runTexture ? runTexture->get() : nullptr;
        if (texture.get() == current) {
            if (!runTexture) runTexture = &texture;
            ++runLength;
        } else {
            if (runTexture) unitBatch.appendRange(*runTexture, runLength);
            runTexture = &texture;
            runLength = 1;
        }
    }
    if (runTexture) unitBatch.appendRange(*runTexture, runLength);

    unitBatch.upload(GL_DYNAMIC_DRAW);
}

void UnitManager::render(Camera& camera) {
    UnitBatch& batch = unitBatch;
    batch.program.checkUsable();
    const glm::mat4 model = getCameraFacingModelMatrix(camera);
    glstate::ResetOnExit reset(glstate::Blend | glstate::Program);
    const GLuint id = batch.program.id;
    glUseProgram(id);
    glUniformMatrix4fv(glGetUniformLocation(id, "VP"), 1, GL_FALSE, glm::value_ptr(camera.viewProjectionMatrix));
    glUniformMatrix4fv(glGetUniformLocation(id, "MODEL"), 1, GL_FALSE, glm::value_ptr(model));
    glUniform3fv(glGetUniformLocation(id, "camPos"), 1, glm::value_ptr(camera.currentPosition));
    glUniform1i(glGetUniformLocation(id, "onlyOpaqueParts"), 1);
    batch.draw(true);
    // A software rasteriser fills a large opaque pass while the blended one is prepared. A smaller
    // one is drawn while the ground still is: flushing it would only add a scene to fill.
    if (batch.quadCount >= flushedOpaquePassQuads) glFlush();

    glUniform1i(glGetUniformLocation(id, "onlyOpaqueParts"), 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    batch.draw();
}
