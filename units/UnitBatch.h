#pragma once
// The per-frame sprite batch of a UnitManager: every unit's quad in one vertex buffer in five
// planar blocks (corner offsets, positions, uvs, layers, normals), drawn in runs of consecutive
// units sharing an array texture. Storage and GL buffers are kept between frames and grow only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/GLObject.h"
#include "engine/Program.h"
#include "engine/TextureArray.h"

class Camera;
class Unit;
struct CutQuad;
struct SpriteQuad;
struct SpriteTrim;

struct UnitBatch {
    static constexpr int floatsPerQuad = 48;
    static constexpr int opaqueFloatsPerQuad = 20;

    // Builds the program from "unit.vert" and "unit.frag" and the buffers; needs the GL context.
    UnitBatch();

    int32_t quadCount = 0;
    float elementNearPlane = 2.0f;
    std::vector<float> vertexData;
    // The opaque pass's quads, cut to where a sample can be fully opaque: their corner offsets
    // then their uvs, 20 floats per quad in two planar blocks; the rest is shared with vertexData.
    std::vector<float> opaqueData;
    Program program;
    VertexArrayObject vertexArray;
    VertexBufferObject vertexBuffer;
    IndexBufferObject indexBuffer;
    VertexArrayObject opaqueVertexArray;
    VertexBufferObject opaqueBuffer;
    // Shared: an asset reloaded between the frame pass and the render pass replaces its array
    // texture, and the batch still draws the one it was filled with.
    std::vector<std::shared_ptr<TextureArray>> drawTextures;
    std::vector<int32_t> drawCounts;

    // Sizes the batch for `count` quads and forgets the ranges; storage is kept.
    void begin(int32_t count);
    // Appends a range of `count` quads drawn with `texture` (ranges of 0 quads add nothing).
    void appendRange(const std::shared_ptr<TextureArray>& texture, int32_t count);
    // Copies a quad into its slices of the five blocks, at index j of the frame's units; with a
    // trim, only that part of it (corners and texture coordinates alike).
    void copyQuad(int32_t j, const SpriteQuad& quad);
    void copyQuad(int32_t j, const SpriteQuad& quad, const SpriteTrim& trim);
    // The same, with the opaque pass's quad cut to `opaque` (the whole quad when not given).
    void copyQuad(int32_t j, const SpriteQuad& quad, const SpriteTrim& trim, const SpriteTrim& opaque);
    // The same from a quad already cut, with the quad's positions and layers and one normal.
    void copyQuad(int32_t j, const SpriteQuad& quad, const CutQuad& cut, const glm::vec3& normal);
    // Appends one range and copies the quads of units first to first + count - 1.
    void addDrawRange(const std::vector<std::shared_ptr<Unit>>& units, int32_t count, int32_t first);
    // Uploads the vertex data; indices and attribute layout follow the quad count.
    void upload(GLenum usage);
    // Issues the draw calls of all ranges: with the opaque pass's quads when `opaque` is set.
    void draw(bool opaque = false);

    // What the GL buffers hold, for reuse across frames.
    std::size_t vertexBufferBytes = 0;
    std::size_t opaqueBufferBytes = 0;
    int32_t indexedQuads = 0;     // quads the index buffer has indices for
    int32_t layoutQuads = -1;     // quad count the attribute offsets were set for
};

// `quad` cut to the drawn trim, and to the opaque trim (within it) for the opaque pass; a full
// trim leaves the quad whole.
CutQuad cutSpriteQuadTo(const SpriteQuad& quad, const SpriteTrim& trim, const SpriteTrim& opaque);

// The rotation that turns the sprite plane towards the camera: yaw towards the eye, leaning back
// by half the camera's downward angle.
glm::mat4 getCameraFacingModelMatrix(const Camera& camera);

// The oriented angle (radians) from +x to the horizontal direction pointing back towards the eye.
// Looking straight down, the top of the screen (the up vector) gives the horizontal direction.
float cameraFacingAngle(glm::vec3 direction, glm::vec3 upVector);

