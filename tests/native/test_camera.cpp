/*
 * Tests Camera: its defaults with no GL context, the linear glide of the current pose toward the
 * target as `update` spends `lerpTimeMs`, the view and projection matrices, the render targets
 * that `setViewportSize` builds, and picking. For picking, SceneDrawer renders known triangles
 * into the camera's `sceneTarget` with its `viewProjectionMatrix`. `screenToWorldPos` is then
 * compared with `rayOnPlane`, which unprojects the same pixel on its own. GL tests create a
 * GLTestContext first and size the viewport before drawing or picking.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "engine/Camera.h"
#include "engine/FrameBufferObject.h"
#include "error_text.h"
#include "gl_test_context.h"
#include "glm_checks.h"

namespace {

// Draws the triangles (x, y, z world triples) into the camera's scene target with its matrix.
class SceneDrawer {
public:
    // Builds a minimal shader pair that writes white at each vertex's transformed position. Each
    // shader is deleted right after it is attached, so it is released together with the program.
    SceneDrawer() {
        const char* vs = "#version 330\nlayout(location = 0) in vec3 p;\nuniform mat4 vp;\n"
                         "void main() { gl_Position = vp * vec4(p, 1.0); }\n";
        const char* fs = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        program = glCreateProgram();
        for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            glAttachShader(program, s);
            glDeleteShader(s);
        }
        glLinkProgram(program);
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
    }
    ~SceneDrawer() {
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    // Renders into the camera's scene framebuffer, which the pick later reads. Afterwards it
    // unbinds the program, buffers and framebuffer, which the test at the end of the tilted-ground
    // pick checks for.
    void draw(Camera& camera, const std::vector<float>& triangles) {
        glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneTarget->id);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // With culling off, both triangles show whichever way their winding faces the camera.
        glDisable(GL_CULL_FACE);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "vp"), 1, GL_FALSE, glm::value_ptr(camera.viewProjectionMatrix));
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(float)), triangles.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        // Each vertex is three floats, so 18 floats give 6 vertices, which is two triangles.
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size() / 3));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        // Culling is switched back on whatever its state was before the draw.
        glEnable(GL_CULL_FACE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    GLuint program = 0, vao = 0, vbo = 0;
};

// Where the ray through the pick's device point meets the plane n . p = d, worked out from the matrix.
glm::vec3 rayOnPlane(const Camera& c, glm::ivec2 pixel, glm::vec3 n, float d) {
    // Maps the pixel to device coordinates, flipping y because pixel rows count from the top. For
    // example, pixel (80, 60) in a 160x120 viewport gives (0, 0).
    const glm::ivec2 size = c.getViewportSize();
    const float x = 2.f * pixel.x / size.x - 1.f;
    const float y = 2.f * (size.y - pixel.y) / size.y - 1.f;
    const glm::mat4 inv = glm::inverse(c.viewProjectionMatrix);
    // Unprojects the same device point at near depth -1 and far depth +1, giving two world points
    // on the pick ray after the divide by w.
    glm::vec4 a = inv * glm::vec4(x, y, -1.f, 1.f);
    glm::vec4 b = inv * glm::vec4(x, y, 1.f, 1.f);
    const glm::vec3 p0 = glm::vec3(a) / a.w, p1 = glm::vec3(b) / b.w;
    // Solves n . (p0 + t(p1 - p0)) = d for t. A ray parallel to the plane divides by zero and
    // yields a non-finite point, which the caller treats as a miss.
    const float t = (d - glm::dot(n, p0)) / glm::dot(n, p1 - p0);
    return p0 + t * (p1 - p0);
}

} // namespace

// None of these checks touch GL. `sceneTarget` stays null until `setViewportSize` is called.
TEST(Camera, DefaultsNeedNoContext) {
    Camera c;
    EXPECT_EQ(c.fovDeg, 45.f);
    EXPECT_EQ(c.aspectRatio, 1.f);
    EXPECT_EQ(c.zNear, 1.f);
    EXPECT_EQ(c.zFar, 1000.f);
    EXPECT_EQ(c.targetDirection, glm::vec3(1, 0, 0));
    EXPECT_EQ(c.targetUpVector, glm::vec3(0, 0, 1));
    EXPECT_EQ(c.lerpTimeMs, 0);
    EXPECT_EQ(c.viewProjectionMatrix, glm::mat4(1.f));
    EXPECT_EQ(c.sceneTarget, nullptr);
}

TEST(Camera, PoseGlidesLinearlyOverTheLerpTime) {
    struct Step {
        int elapsed;
        float fraction;  // of the way from the start to the target
        int lerpLeft;
    };
    struct Case {
        int lerpTime;
        std::vector<Step> steps;
    };
    // Each step's elapsed time adds to the earlier steps. The fraction is the elapsed total over
    // `lerpTime`, capped at 1; in the first case, 40 of 100 gives 0.4 with 60 left. A zero
    // `lerpTime` jumps straight to the target, and a zero step leaves the pose and time left
    // unchanged.
    const Case cases[] = {
        {100, {{40, 0.4f, 60}, {60, 1.f, 0}}},
        {100, {{150, 1.f, 0}}},
        {0, {{0, 1.f, 0}}},
        {0, {{25, 1.f, 0}}},
        {100, {{25, 0.25f, 75}, {25, 0.5f, 50}, {0, 0.5f, 50}, {50, 1.f, 0}}},
    };
    for (const Case& c : cases) {
        Camera cam;
        cam.targetPosition = {10, -20, 40};
        cam.targetUpVector = {0, 1, 1};
        cam.lerpTimeMs = c.lerpTime;
        for (const Step& s : c.steps) {
            cam.update(s.elapsed);
            expectNear(cam.currentPosition, glm::vec3(10, -20, 40) * s.fraction, 1e-4f);
            // The up vector goes linearly from the default (0, 0, 1) to (0, 1, 1) and is not
            // normalised along the way.
            expectNear(cam.currentUpVector, glm::vec3(0, 0, 1) + (glm::vec3(0, 1, 0)) * s.fraction, 1e-6f);
            EXPECT_EQ(cam.lerpTimeMs, s.lerpLeft);
        }
        EXPECT_EQ(cam.currentPosition, cam.targetPosition) << "the target is reached exactly";
    }
}

TEST(Camera, NewTargetMidwayKeepsTheTimeLeft) {
    Camera cam;
    cam.targetPosition = {100, 0, 0};
    cam.lerpTimeMs = 100;
    cam.update(50);
    expectNear(cam.currentPosition, {50, 0, 0}, 1e-4f);
    cam.targetPosition = {50, 40, 0};
    // After 50 of 100 ms, 50 ms are left. Spending 25 of them covers half the remaining distance
    // from (50, 0, 0) to the new target, giving (50, 20, 0).
    cam.update(25);
    expectNear(cam.currentPosition, {50, 20, 0}, 1e-4f);
    cam.update(25);
    EXPECT_EQ(cam.currentPosition, glm::vec3(50, 40, 0));
}

TEST(Camera, TargetDirectionIsNormalisedOnlyByTheSetter) {
    Camera cam;
    cam.setTargetDirection({2, 0, 0});
    EXPECT_EQ(cam.targetDirection, glm::vec3(1, 0, 0));
    cam.setTargetDirection({0, 3, 4});
    expectNear(cam.targetDirection, {0, 0.6f, 0.8f}, 1e-7f);
    // Assigning the field directly leaves its length as it is.
    cam.targetUpVector = {0, 0, 5};
    EXPECT_EQ(cam.targetUpVector, glm::vec3(0, 0, 5));
}

TEST(Camera, InterpolateFromStartsAtTheOtherCamerasPose) {
    Camera other;
    other.targetPosition = {1, 2, 3};
    other.setTargetDirection({0, 1, 0});
    // With a zero lerp time, `update(0)` puts the other camera's current pose on its target, so
    // there is a pose to copy.
    other.update(0);
    Camera cam;
    cam.targetPosition = {7, 7, 7};
    cam.interpolateFrom(other, 500);
    EXPECT_EQ(cam.currentPosition, glm::vec3(1, 2, 3));
    EXPECT_EQ(cam.currentDirection, glm::vec3(0, 1, 0));
    EXPECT_EQ(cam.targetPosition, glm::vec3(7, 7, 7));
    EXPECT_EQ(cam.lerpTimeMs, 500);
    cam.update(250);
    // Halfway through 500 ms, from (1, 2, 3) toward (7, 7, 7): (4, 4.5, 5).
    expectNear(cam.currentPosition, {4, 4.5f, 5}, 1e-5f);
}

TEST(Camera, ViewMatrixLooksAlongTheCurrentDirection) {
    Camera cam;
    cam.targetPosition = {1, 2, 3};
    cam.update(0);
    // Looking along +x with z up: +x goes to -z in view space, +y to the left (-x), +z up.
    const glm::vec4 ahead = cam.viewMatrix * glm::vec4(11, 2, 3, 1);
    expectNear(glm::vec3(ahead), {0, 0, -10}, 1e-5f);
    const glm::vec4 left = cam.viewMatrix * glm::vec4(1, 3, 3, 1);
    expectNear(glm::vec3(left), {-1, 0, 0}, 1e-5f);
    const glm::vec4 up = cam.viewMatrix * glm::vec4(1, 2, 4, 1);
    expectNear(glm::vec3(up), {0, 1, 0}, 1e-5f);
    EXPECT_EQ(cam.viewProjectionMatrix, cam.projectionMatrix * cam.viewMatrix);
}

TEST(Camera, ViewportSizeMakesTargetsAndTheProjection) {
    // Building the render targets needs a live context, and the viewport size is unknown until it
    // is set.
    GLTestContext gl(32, 32);
    Camera cam;
    EXPECT_THROW(cam.getViewportSize(), std::runtime_error);
    cam.setViewportSize({200, 100});
    EXPECT_EQ(cam.getViewportSize(), glm::ivec2(200, 100));
    EXPECT_EQ(cam.depthReadTarget->size, glm::ivec2(200, 100));
    EXPECT_EQ(cam.depthQuad->texture, cam.sceneTarget->depthTexture);
    EXPECT_EQ(cam.aspectRatio, 2.f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 200);
    EXPECT_EQ(viewport[3], 100);

    // Half the vertical field of view: `fovDeg` 45 halved. The expected entries are the standard
    // perspective terms for near 1, far 1000 and aspect 2.
    const float t = std::tan(0.017453292f * 45.f * 0.5f);
    const glm::mat4& p = cam.projectionMatrix;
    EXPECT_EQ(p[0][0], 1.f / (2.f * t));
    EXPECT_EQ(p[1][1], 1.f / t);
    EXPECT_EQ(p[2][2], -(1000.f + 1.f) / (1000.f - 1.f));
    EXPECT_EQ(p[2][3], -1.f);
    EXPECT_EQ(p[3][2], -(2.f * 1000.f * 1.f) / (1000.f - 1.f));
    EXPECT_EQ(p[3][3], 0.f);
    EXPECT_EQ(p[0][1], 0.f);

    // The same size again keeps the targets but still runs an update.
    auto scene = cam.sceneTarget;
    auto depth = cam.depthReadTarget;
    auto quad = cam.depthQuad;
    cam.targetPosition = {5, 0, 0};
    cam.setViewportSize({200, 100});
    EXPECT_EQ(cam.sceneTarget, scene);
    EXPECT_EQ(cam.depthReadTarget, depth);
    EXPECT_EQ(cam.depthQuad, quad);
    // With a zero lerp time, the update run by `setViewportSize` moves the camera straight onto
    // its new target.
    EXPECT_EQ(cam.currentPosition, glm::vec3(5, 0, 0));

    // A copy shares the targets.
    Camera copy(cam);
    EXPECT_EQ(copy.sceneTarget, scene);

    cam.setViewportSize({64, 64});
    EXPECT_NE(cam.sceneTarget, scene);
    EXPECT_EQ(cam.aspectRatio, 1.f);
}

TEST(Camera, TargetsOfAnEndedContextAreMadeAgain) {
    Camera cam;
    std::shared_ptr<FrameBufferObject> old;
    {
        GLTestContext first(16, 16);
        cam.setViewportSize({16, 16});
        old = cam.sceneTarget;
    }
    GLTestContext second(16, 16);
    // The targets came from the destroyed context, so picking refuses them until `setViewportSize`
    // builds them again in the current one.
    EXPECT_THROW(cam.screenToWorldPos({1, 1}), std::runtime_error);
    cam.setViewportSize({16, 16});
    EXPECT_NE(cam.sceneTarget, old);
    EXPECT_TRUE(cam.sceneTarget->belongsToCurrentContext());
    EXPECT_NO_THROW(cam.screenToWorldPos({1, 1}));
}

TEST(Camera, EmptyViewportIsRefusedAndLeavesTheCameraAsItWas) {
    GLTestContext gl(16, 16);
    for (glm::ivec2 size : {glm::ivec2(100, 0), glm::ivec2(0, 100), glm::ivec2(0, 0)}) {
        for (bool sizedBefore : {false, true}) {
            Camera cam;
            if (sizedBefore) cam.setViewportSize({8, 6});
            const std::shared_ptr<FrameBufferObject> target = cam.sceneTarget;
            const glm::mat4 projection = cam.projectionMatrix;
            const std::string what = errorOf([&] { cam.setViewportSize(size); });
            const std::string expected = "Invalid size (" + std::to_string(size.x) + ", " + std::to_string(size.y) +
                                         "): each side must lie between 1 and ";
            // `rfind` at position 0 is a starts-with check; the text that follows the prefix is
            // not compared.
            EXPECT_EQ(what.rfind(expected, 0), 0u) << what;
            EXPECT_THROW(cam.setViewportSize(size), std::invalid_argument);
            EXPECT_EQ(cam.sceneTarget, target);
            EXPECT_EQ(cam.projectionMatrix, projection);
            // The view-projection matrix and aspect ratio must stay finite even when the camera
            // was never sized.
            EXPECT_TRUE(finite(cam.viewProjectionMatrix)) << size.x << "x" << size.y;
            EXPECT_TRUE(std::isfinite(cam.aspectRatio));
        }
    }
}

TEST(Camera, PickingBeforeAnyViewportRaises) {
    GLTestContext gl(16, 16);
    Camera cam;
    EXPECT_THROW(cam.screenToWorldPos({0, 0}), std::runtime_error);
}

TEST(Camera, DepthBytesDecodeWithAlphaMostSignificant) {
    EXPECT_EQ(Camera::decodeDepth(0, 0, 0, 255), 1.f);
    EXPECT_EQ(Camera::decodeDepth(0, 0, 0, 0), 0.f);
    // The blue byte weighs 1/256 of the alpha byte, so 128 in blue decodes to 128/255/256.
    EXPECT_NEAR(Camera::decodeDepth(0, 0, 128, 0), 128.f / 255.f / 256.f, 1e-9f);
    EXPECT_NEAR(Camera::decodeDepth(255, 255, 255, 254), 1.f, 1e-6f);
}

// A camera above a tilted ground: the picked x, y match the ray through each pixel meeting it.
TEST(Camera, PicksTheWorldPositionOfTheDrawnSurface) {
    const int W = 160, H = 120;
    GLTestContext gl(W, H);
    Camera cam;
    // Camera at 30 units behind and 40 units up, looking down at 45 degrees toward +y.
    cam.targetPosition = {0, -30, 40};
    cam.setTargetDirection({0, 1, -1});
    cam.targetUpVector = {0, 0, 1};
    cam.setViewportSize({W, H});
    // Ground z = 0.25 x + 2 over a wide square, but only where y < 40.
    const auto z = [](float x) { return 0.25f * x + 2.f; };
    std::vector<float> tris = {-200, -200, z(-200), 200, -200, z(200), 200, 40, z(200),
                               -200, -200, z(-200), 200, 40, z(200), -200, 40, z(-200)};
    SceneDrawer drawer;
    drawer.draw(cam, tris);

    // The ground z = 0.25x + 2 rewritten as n . p = d, with d taken from the point (0, 0, 2) on
    // it.
    const glm::vec3 n = glm::normalize(glm::vec3(-0.25f, 0, 1));
    const float d = glm::dot(n, glm::vec3(0, 0, 2));
    int hits = 0, misses = 0;
    for (glm::ivec2 px : {glm::ivec2(80, 60), glm::ivec2(0, H - 1), glm::ivec2(W - 1, H - 1), glm::ivec2(10, 100),
                          glm::ivec2(150, 80), glm::ivec2(40, 70), glm::ivec2(80, 0), glm::ivec2(5, 3)}) {
        const glm::vec3 ground = rayOnPlane(cam, px, n, d);
        const glm::vec2 picked = cam.screenToWorldPos(px);
        // Rays that meet the plane within a unit of the y = 40 edge count as neither hits nor
        // misses, since an edge pixel may be drawn or not.
        if (ground.y < 39.f) {
            ++hits;
            // Half a pixel of the surface's slope, at most.
            EXPECT_NEAR(picked.x, ground.x, 0.5f) << px.x << "," << px.y;
            EXPECT_NEAR(picked.y, ground.y, 0.5f) << px.x << "," << px.y;
        } else if (ground.y > 41.f || !std::isfinite(ground.y) || ground.z < 0) {
            ++misses;
            // Nothing drawn there: the cleared depth 1, on the far plane.
            const glm::ivec2 size = cam.getViewportSize();
            // An undrawn pixel keeps the cleared depth of 1, so the expected pick is that pixel
            // unprojected onto the far plane. The tolerance is relative to the point's size.
            glm::vec4 far = glm::inverse(cam.viewProjectionMatrix) *
                            glm::vec4(2.f * px.x / size.x - 1.f, 2.f * (size.y - px.y) / size.y - 1.f, 1.f, 1.f);
            far /= far.w;
            EXPECT_NEAR(picked.x, far.x, std::abs(far.x) * 1e-3f + 1e-2f);
            EXPECT_NEAR(picked.y, far.y, std::abs(far.y) * 1e-3f + 1e-2f);
        }
    }
    EXPECT_GE(hits, 4);
    EXPECT_GE(misses, 1) << "row 0 looks past the edge of the ground";

    // Drawing and picking must leave the default framebuffer bound and blending off.
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// A flat ground seen straight down: the pick lands within a pixel of the exact position.
TEST(Camera, PickOnFlatGroundIsPrecise) {
    const int W = 256, H = 256;
    GLTestContext gl(W, H);
    Camera cam;
    cam.targetPosition = {3, 4, 10};
    cam.setTargetDirection({0, 0, -1});
    cam.targetUpVector = {0, 1, 0};
    cam.setViewportSize({W, H});
    SceneDrawer drawer;
    drawer.draw(cam, {-100, -100, 0, 100, -100, 0, 100, 100, 0, -100, -100, 0, 100, 100, 0, -100, 100, 0});
    // Seen 10 units above z = 0 with a 45-degree field of view and aspect 1, the ground shows
    // `half` units on each side of (3, 4). Pixel 128 therefore maps exactly to (3, 4), and pixel 0
    // maps to 3 - half.
    const float half = 10.f * std::tan(0.017453292f * 22.5f);
    for (glm::ivec2 px : {glm::ivec2(0, 0), glm::ivec2(128, 128), glm::ivec2(255, 255), glm::ivec2(30, 200)}) {
        const glm::vec2 picked = cam.screenToWorldPos(px);
        EXPECT_NEAR(picked.x, 3.f + (2.f * px.x / W - 1.f) * half, 0.01f) << px.x << "," << px.y;
        EXPECT_NEAR(picked.y, 4.f + (2.f * (H - px.y) / H - 1.f) * half, 0.01f) << px.x << "," << px.y;
    }
}

TEST(Camera, PickingAnyPixelStaysDefined) {
    // The row is H - 1 - y: the sanitizer build traps its overflow for y near INT_MIN.
    GLTestContext gl(16, 16);
    Camera cam;
    cam.setViewportSize({16, 16});
    // Pixel coordinates far outside the viewport, at both ends of the int range, must not throw.
    for (glm::ivec2 pixel : {glm::ivec2(INT_MIN, INT_MIN), glm::ivec2(INT_MAX, INT_MAX), glm::ivec2(-1, 16)})
        EXPECT_NO_THROW(cam.screenToWorldPos(pixel)) << pixel.x << ", " << pixel.y;
}
