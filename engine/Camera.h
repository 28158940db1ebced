#pragma once
// The view of the world (z up): a target pose, a current pose gliding towards it, a perspective
// projection, the scene framebuffer every component draws into, and depth read-back picking.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>

#include "engine/FrameBufferObject.h"
#include "engine/TexturedRectangle.h"

class Camera {
public:
    Camera() = default;
    Camera(const Camera&) = default;  // shares the source's targets and depth quad
    Camera& operator=(const Camera&) = default;
    virtual ~Camera() = default;

    // Moves the current pose towards the target over `lerpTimeMs` and rebuilds the matrices.
    virtual void update(int elapsedMs);

    // (Re)makes the targets when the size changed, sets the GL viewport and the projection, then update(0).
    // std::invalid_argument for a side below 1 or beyond the driver's limit, before anything changes.
    void setViewportSize(glm::ivec2 size);
    // The size of the scene framebuffer; std::runtime_error before the first setViewportSize.
    glm::ivec2 getViewportSize() const;

    // World x and y of the surface drawn at `pixel` (x right, y down) in the latest frame of `sceneTarget`.
    glm::vec2 screenToWorldPos(glm::ivec2 pixel);

    // Starts from the other camera's current pose and reaches this one's target in `timeMs`.
    void interpolateFrom(const Camera& other, int timeMs);

    // Stores the direction normalised, as the Python setter does.
    void setTargetDirection(glm::vec3 direction);

    glm::mat4 projectionMatrix{1.f};
    glm::mat4 viewMatrix{1.f};
    glm::mat4 viewProjectionMatrix{1.f};
    std::shared_ptr<FrameBufferObject> sceneTarget;
    float fovDeg = 45.f;
    float aspectRatio = 1.f;
    float zNear = 1.f;
    float zFar = 1000.f;
    glm::vec3 targetPosition{0.f, 0.f, 0.f};
    glm::vec3 targetDirection{1.f, 0.f, 0.f};
    glm::vec3 targetUpVector{0.f, 0.f, 1.f};
    glm::vec3 currentPosition{0.f, 0.f, 0.f};
    glm::vec3 currentDirection{1.f, 0.f, 0.f};
    glm::vec3 currentUpVector{0.f, 0.f, 1.f};
    int lerpTimeMs = 0;
    std::shared_ptr<FrameBufferObject> depthReadTarget;
    std::shared_ptr<TexturedRectangle> depthQuad;

    static ProcessProgram& depthToColorProgram();
    // Depth from the four bytes written by the depth-to-colour shader (alpha most significant).
    static float decodeDepth(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
};
