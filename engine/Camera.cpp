/*
 * Moves a camera's current pose towards its target, builds its perspective and view matrices, and
 * picks world points by reading depth back. setViewportSize makes the framebuffers and the
 * projection, then calls update(0) so that viewProjectionMatrix takes the new projection at once.
 * screenToWorldPos unprojects with whatever matrix the latest update left.
 */
#include "engine/Camera.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "engine/GLContext.h"

namespace {
const char* const noViewportMessage =
    "The camera has no viewport yet: set its viewport size (or install it in a Window) first";
}

// Each call covers elapsed/remaining of the gap that is left, so the pose moves at an even speed:
// with 100 ms left and 25 elapsed it goes a quarter of the way, and 75 ms remain.
void Camera::update(int elapsedMs) {
    if (lerpTimeMs <= 0) {
        currentPosition = targetPosition;
        currentDirection = targetDirection;
        currentUpVector = targetUpVector;
    } else {
        const int remaining = lerpTimeMs;
        if (elapsedMs >= remaining) {
            currentPosition = targetPosition;
            currentDirection = targetDirection;
            currentUpVector = targetUpVector;
        } else {
            const float e = static_cast<float>(elapsedMs);
            const float r = static_cast<float>(remaining);
            currentPosition = ((targetPosition - currentPosition) * e) / r + currentPosition;
            currentDirection = ((targetDirection - currentDirection) * e) / r + currentDirection;
            currentUpVector = ((targetUpVector - currentUpVector) * e) / r + currentUpVector;
        }
        lerpTimeMs = elapsedMs >= remaining ? 0 : remaining - elapsedMs;
    }
    viewMatrix = glm::lookAtRH(currentPosition, currentPosition + currentDirection, currentUpVector);
    viewProjectionMatrix = projectionMatrix * viewMatrix;
}

void Camera::setViewportSize(glm::ivec2 size) {
    // No driver makes a framebuffer with an empty side: refused before any target is replaced.
    FrameBufferObject::checkSize(size, 1);
    // Targets made in a context that is no longer the recorded one are made again, whatever their size.
    if (!sceneTarget || sceneTarget->size != size || !sceneTarget->belongsToCurrentContext()) {
        // All made before any is installed: a failure leaves the camera as it was.
        auto scene = std::make_shared<FrameBufferObject>(size, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        auto depthRead = std::make_shared<FrameBufferObject>(size, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        // The quad fills the whole viewport, -1 to 1 in device coordinates, and shows the scene
        // target's depth texture.
        auto quad = std::make_shared<TexturedRectangle>(scene->depthTexture, -1.f, -1.f, 2.f, 2.f);
        sceneTarget = std::move(scene);
        depthReadTarget = std::move(depthRead);
        depthQuad = std::move(quad);
    }
    glViewport(0, 0, size.x, size.y);
    // An empty viewport keeps a square aspect: width / 0 or 0 / 0 would poison every matrix.
    aspectRatio = (size.x > 0 && size.y > 0) ? static_cast<float>(size.x) / static_cast<float>(size.y) : 1.f;

    // 0.017453292 is pi/180, so t is the tangent of half the field of view: 45 degrees gives t
    // near 0.414 and p[1][1] near 2.414.
    const float t = std::tan(0.017453292f * fovDeg * 0.5f);
    glm::mat4 p(0.f);
    p[0][0] = 1.f / (aspectRatio * t);
    p[1][1] = 1.f / t;
    // View-space depths from -zNear to -zFar map to device depths -1 and 1, and clip w is taken
    // from -z.
    p[2][2] = -(zFar + zNear) / (zFar - zNear);
    p[2][3] = -1.f;
    p[3][2] = -(2.f * zFar * zNear) / (zFar - zNear);
    projectionMatrix = p;

    // Zero elapsed time moves no pose, so this only rebuilds viewProjectionMatrix with the new
    // projection.
    update(0);
}

glm::ivec2 Camera::getViewportSize() const {
    if (!sceneTarget) throw std::runtime_error(noViewportMessage);
    return sceneTarget->size;
}

// Each byte weighs 1/256 of the one above it: a=255 with the rest 0 gives 1.0, and a=128 gives
// about 0.502.
float Camera::decodeDepth(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    return a / 255.f + (b / 255.f) / 256.f + (g / 255.f) / 65536.f + (r / 255.f) / 16777216.f;
}

ProcessProgram& Camera::depthToColorProgram() {
    static ProcessProgram& program = *new ProcessProgram("2D_shaders/2D.vert", "2D_shaders/depthToColor.frag");
    return program;
}

glm::vec2 Camera::screenToWorldPos(glm::ivec2 pixel) {
    if (!sceneTarget || !depthReadTarget || !depthQuad) throw std::runtime_error(noViewportMessage);
    depthReadTarget->checkUsable();
    const int W = sceneTarget->size.x;
    const int H = sceneTarget->size.y;

    glstate::ResetOnExit reset(glstate::Framebuffer | glstate::Viewport);

    glBindFramebuffer(GL_FRAMEBUFFER, depthReadTarget->id);
    glViewport(0, 0, W, H);
    // Renders the depth as colour into depthReadTarget, so the one pixel read below holds depth as
    // four bytes.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Program& program = depthToColorProgram().get();
    depthQuad->draw(&program);

    unsigned char rgba[4] = {0, 0, 0, 0};
    // Rows in 64 bits: any pixel may be asked for. One whose row has no int form lies outside
    // the picture and reads nothing, as glReadPixels does outside the framebuffer.
    const std::int64_t row = std::int64_t(H) - 1 - pixel.y;
    // GL counts rows from the bottom: with H 600, pixel y 0 reads row 599. A row out of int range
    // leaves rgba zero, which decodes to depth 0.
    if (row >= INT32_MIN && row <= INT32_MAX)
        glReadPixels(pixel.x, static_cast<GLint>(row), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const float depth = decodeDepth(rgba[0], rgba[1], rgba[2], rgba[3]);

    // With W 800, pixel x 400 gives device x 0, and pixel y 0 gives device y 1, the top edge.
    const glm::vec4 ndc(2.f * static_cast<float>(pixel.x) / static_cast<float>(W) - 1.f,
                        2.f * static_cast<float>(std::int64_t(H) - pixel.y) / static_cast<float>(H) - 1.f,
                        2.f * depth - 1.f, 1.f);
    glm::vec4 world = glm::inverse(viewProjectionMatrix) * ndc;
    world /= world.w;
    return {world.x, world.y};
}

// The target stays, so the next updates glide from the other camera's pose to this camera's target
// over timeMs.
void Camera::interpolateFrom(const Camera& other, int timeMs) {
    currentPosition = other.currentPosition;
    currentDirection = other.currentDirection;
    currentUpVector = other.currentUpVector;
    lerpTimeMs = timeMs;
}

void Camera::setTargetDirection(glm::vec3 direction) { targetDirection = direction / glm::length(direction); }
