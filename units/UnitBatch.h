#pragma once
// The per-frame sprite batch of a UnitManager: every unit's quad in one vertex buffer, drawn in
// runs of units sharing an array texture.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/GLObject.h"
#include "engine/Program.h"
#include "engine/TextureArray.h"

class Camera;
class Unit;

struct UnitBatch {
    UnitBatch();

    int32_t quadCount = 0;
    float elementNearPlane = 2.0f;
    std::vector<float> vertexData;
    std::unique_ptr<Program> program;  // built by the drawing code
    VertexArrayObject vertexArray;
    VertexBufferObject vertexBuffer;
    IndexBufferObject indexBuffer;
    std::vector<const TextureArray*> drawTextures;
    std::vector<int32_t> drawCounts;

    void addDrawRange(const std::vector<std::shared_ptr<Unit>>& units, int32_t count, int32_t first);
    void upload(unsigned int usage);
    void draw();
};

// The rotation that turns the sprite plane towards the camera.
glm::mat4 getCameraFacingModelMatrix(const Camera& camera);
