// Units' frame pass and render passes: facing, sprite choice, normals, the batch and its GL
// buffers, and the pictures read back from the scene target.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "embedded_python.h"
#include "engine/Camera.h"
#include "engine/Window.h"
#include "enrolling.h"
#include "gl_test_context.h"
#include "glm_checks.h"
#include "png_writer.h"
#include "temp_dir.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/SelectionGeometry.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitBatch.h"
#include "units/UnitManager.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kSize = 64;
using Pixel = std::array<std::uint8_t, 4>;

Camera cameraLooking(glm::vec3 direction, glm::vec3 up = glm::vec3(0, 0, 1)) {
    Camera c;
    c.currentDirection = direction;
    c.currentUpVector = up;
    return c;
}

} // namespace

TEST(CameraFacing, AngleBackTowardsTheEye) {
    struct Case {
        const char* name;
        glm::vec3 direction, up;
        float degrees;
    };
    const Case cases[] = {
        {"along +x", {1, 0, 0}, {0, 0, 1}, -180.f},
        {"along -x", {-1, 0, 0}, {0, 0, 1}, 0.f},
        {"along +y, looking down", {0, 1, -1}, {0, 0, 1}, -90.f},
        {"along -y", {0, -1, 0}, {0, 0, 1}, 90.f},
        {"straight down, screen top +y", {0, 0, -1}, {0, 1, 0}, -90.f},
        {"straight down, screen top -x", {0, 0, -1}, {-1, 0, 0}, 0.f},
        {"no direction at all", {0, 0, 0}, {0, 0, 1}, 0.f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(cameraFacingAngle(c.direction, c.up) * 57.29578f, c.degrees, 1e-4f) << c.name;
        EXPECT_TRUE(finite(getCameraFacingModelMatrix(cameraLooking(c.direction, c.up)))) << c.name;
    }
}

TEST(CameraFacing, SpritePlaneFacesTheEyeAndLeansBack) {
    // Looking along +y and 45 degrees down: the plane's normal (model +x) turns to -y, model +y
    // (the image's right) to +x, the viewer's right, and the top leans away by 22.5 degrees.
    const glm::mat4 m = getCameraFacingModelMatrix(cameraLooking(glm::normalize(glm::vec3(0, 1, -1))));
    const glm::vec3 right = glm::vec3(m * glm::vec4(0, 1, 0, 0));
    const glm::vec3 top = glm::vec3(m * glm::vec4(0, 0, 1, 0));
    EXPECT_NEAR(right.x, 1.f, 1e-6f);
    EXPECT_NEAR(std::abs(right.y) + std::abs(right.z), 0.f, 1e-6f);
    EXPECT_NEAR(top.y, std::sin(0.39269908f), 1e-6f);
    EXPECT_NEAR(top.z, std::cos(0.39269908f), 1e-6f);
    EXPECT_NEAR(m[3][3], 1.f, 0.f);
    EXPECT_EQ(glm::vec3(m[3]), glm::vec3(0.f));
}

TEST(SpriteProjection, OnlyCornersInFrontOfTheEyeGetARectangle) {
    Camera camera;
    camera.projectionMatrix = glm::perspective(0.785398f, 1.f, 1.f, 1000.f);
    camera.currentPosition = glm::vec3(0, 0, 1);
    camera.currentDirection = glm::vec3(0, 1, 0);
    camera.viewMatrix = glm::lookAtRH(camera.currentPosition, camera.currentPosition + camera.currentDirection,
                                      glm::vec3(0, 0, 1));
    camera.viewProjectionMatrix = camera.projectionMatrix * camera.viewMatrix;
    const glm::mat4 facing = getCameraFacingModelMatrix(camera);
    const std::array<glm::vec3, 4> offsets{glm::vec3(0, .5f, 1), glm::vec3(0, -.5f, 1), glm::vec3(0, -.5f, 0),
                                           glm::vec3(0, .5f, 0)};
    struct Case {
        const char* name;
        glm::vec3 position;
        bool projected;
    };
    const Case cases[] = {
        {"in front", {0, 10, 0}, true},
        {"behind the eye", {0, -10, 0}, false},
        {"on the eye's plane", {0, 0, 0}, false},         // w = 0
        {"NaN position", {kNaN, 10, 0}, false},
    };
    for (const Case& c : cases) {
        std::array<glm::vec3, 4> corners;
        corners.fill(glm::vec3(7.f));
        const glm::mat4 model = glm::translate(glm::mat4(1.f), c.position) * facing;
        EXPECT_EQ(selection::projectQuad(camera.viewProjectionMatrix, model, offsets, corners), c.projected) << c.name;
        if (c.projected) {
            // Top-right right of top-left, top above bottom: not mirrored.
            EXPECT_GT(corners[0].x, corners[1].x) << c.name;
            EXPECT_GT(corners[1].y, corners[2].y) << c.name;
            for (const glm::vec3& p : corners) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name;
        } else {
            for (const glm::vec3& p : corners) EXPECT_EQ(p, glm::vec3(0.f)) << c.name;
        }
    }
}

namespace {

using TestUnitManager = Enrolling<UnitManager>;

std::shared_ptr<UnitAsset> plainAsset(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    auto asset = std::make_shared<UnitAsset>(Color(r, g, b, a), glm::ivec2(20, 30));
    asset->load();
    return asset;
}

// A GL context, a window, a flat 10 x 10 terrain and a unit manager whose units are 1 x 1.5
// world units (plain-colour rects of 20 x 30 pixels); the camera stands at (5, -5, 0.75)
// looking along +y, so sprites stand upright facing it.
struct Scene {
    GLTestContext gl{kSize, kSize};
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Heightmap> terrain;
    std::shared_ptr<TestUnitManager> units;
    Camera camera;

    explicit Scene(std::vector<float> heights = {}) {
        ensurePythonInterpreter();
        terrain = heights.empty() ? std::make_shared<Heightmap>(window, glm::ivec2(10, 10))
                                  : std::make_shared<Heightmap>(window, glm::ivec2(10, 10), heights);
        units = std::make_shared<TestUnitManager>(window, terrain);
        units->baseUnitSizeFactor = 0.05f;
        camera.setViewportSize(glm::ivec2(kSize, kSize));
        look(glm::vec3(5, -5, 0.75f), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
    }
    ~Scene() {
        // Units first: they refer to their manager.
        units.reset();
    }

    void look(glm::vec3 eye, glm::vec3 direction, glm::vec3 up) {
        camera.targetPosition = eye;
        camera.targetDirection = direction;
        camera.targetUpVector = up;
        camera.update(0);
    }

    std::shared_ptr<Unit> add(std::shared_ptr<UnitAsset> asset, glm::vec2 p) { return units->enrol(std::make_shared<Unit>(units, asset, p)); }

    // Clears the scene target to transparent black and draws the units into it; leaves it bound.
    void render() {
        glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneTarget->id);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        units->render(camera);
    }
    void frame() {
        units->updateVisuals(16, camera);
        render();
    }

    glm::ivec2 pixelOf(glm::vec3 p) const {
        glm::vec4 c = camera.viewProjectionMatrix * glm::vec4(p, 1.f);
        c /= c.w;
        return glm::ivec2(int((c.x + 1.f) * 0.5f * kSize), int((1.f - c.y) * 0.5f * kSize));
    }
    Pixel at(glm::vec3 world) const {
        const glm::ivec2 px = pixelOf(world);
        return GLTestContext::pixel(px.x, px.y, kSize);
    }
};

GLint integer(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

GLuint primitivesOf(Scene& s) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    s.render();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint n = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &query);
    return n;
}

GLint bufferSize(GLenum target, GLuint name) {
    GLint v = -1;
    glBindBuffer(target, name);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &v);
    glBindBuffer(target, 0);
    return v;
}

void expectPixelNear(Pixel got, Pixel want, int tolerance, const char* what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

} // namespace

TEST(UnitBatch, RunsOfConsecutiveUnitsSharingATexture) {
    Scene s;
    auto a = plainAsset(255, 0, 0), b = plainAsset(0, 0, 255);
    struct Case {
        const char* name;
        std::vector<int> assets;  // 0 = a, 1 = b
        std::vector<int> ranges;  // asset of each range
        std::vector<int32_t> counts;
    };
    const Case cases[] = {
        {"A A B", {0, 0, 1}, {0, 1}, {2, 1}},
        {"A B A", {0, 1, 0}, {0, 1, 0}, {1, 1, 1}},
        {"B", {1}, {1}, {1}},
        {"none", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& u : s.units->getElements()) u->deleteElement();
        for (int k : c.assets) s.add(k == 0 ? a : b, glm::vec2(5, 5));
        s.units->updateVisuals(16, s.camera);
        const UnitBatch& batch = s.units->unitBatch;
        EXPECT_EQ(batch.quadCount, int32_t(c.assets.size()));
        EXPECT_EQ(batch.drawCounts, c.counts);
        ASSERT_EQ(batch.drawTextures.size(), c.ranges.size());
        for (std::size_t i = 0; i < c.ranges.size(); ++i)
            EXPECT_EQ(batch.drawTextures[i], (c.ranges[i] == 0 ? a : b)->textureArray);
        EXPECT_EQ(primitivesOf(s), 2u * 2u * c.assets.size());  // two triangles, two passes
    }
}

TEST(UnitBatch, NoUnitsUploadNothingAndDrawNothing) {
    Scene s;
    s.units->updateVisuals(16, s.camera);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, s.units->unitBatch.vertexBuffer.id), 0);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, s.units->unitBatch.indexBuffer.id), 0);
    EXPECT_EQ(primitivesOf(s), 0u);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
}

TEST(UnitBatch, OneUnitLayoutAndIndices) {
    Scene s;
    auto u = s.add(plainAsset(255, 0, 0), glm::vec2(5, 5));
    s.units->updateVisuals(16, s.camera);
    UnitBatch& batch = s.units->unitBatch;

    std::vector<uint32_t> indices(6);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch.indexBuffer.id);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 24, indices.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));

    glBindVertexArray(batch.vertexArray.id);
    const std::size_t offsets[] = {0, 48, 96, 128, 144};
    const GLint sizes[] = {3, 3, 2, 1, 3};
    for (GLuint a = 0; a < 5; ++a) {
        void* p = nullptr;
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
        GLint size = 0, enabled = 0, stride = -1;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        EXPECT_EQ(reinterpret_cast<std::size_t>(p), offsets[a]) << a;
        EXPECT_EQ(size, sizes[a]) << a;
        EXPECT_TRUE(enabled) << a;
        EXPECT_EQ(stride, 0) << a;
    }
    glBindVertexArray(0);

    // The uploaded blocks are the unit's quad.
    std::vector<float> uploaded(48);
    glBindBuffer(GL_ARRAY_BUFFER, batch.vertexBuffer.id);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 48 * 4, uploaded.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const SpriteQuad& q = u->spriteQuad;
    EXPECT_EQ(uploaded[3 * 0 + 1], q.cornerOffsets[0].y);
    EXPECT_EQ(uploaded[12 + 3 * 2 + 0], q.positions[2].x);
    EXPECT_EQ(uploaded[24 + 2 * 3 + 1], q.uvs[3].y);
    EXPECT_EQ(uploaded[32 + 1], q.layers[1]);
    EXPECT_EQ(uploaded[36 + 3 * 3 + 2], 1.f);  // normal of flat ground
    EXPECT_EQ(batch.vertexData, uploaded);
}

TEST(UnitBatch, StorageAndBuffersAreKeptBetweenFrames) {
    Scene s;
    auto asset = plainAsset(255, 0, 0);
    std::vector<std::shared_ptr<Unit>> list;
    for (int i = 0; i < 100; ++i) list.push_back(s.add(asset, glm::vec2(1 + i * 0.05f, 5)));
    s.units->updateVisuals(16, s.camera);
    UnitBatch& batch = s.units->unitBatch;
    const float* storage = batch.vertexData.data();
    const GLint vertexBytes = bufferSize(GL_ARRAY_BUFFER, batch.vertexBuffer.id);
    const GLint indexBytes = bufferSize(GL_ELEMENT_ARRAY_BUFFER, batch.indexBuffer.id);
    EXPECT_GE(vertexBytes, 100 * 48 * 4);
    EXPECT_GE(indexBytes, 100 * 6 * 4);

    // Same count, then fewer: nothing is reallocated, and what is drawn follows the count.
    s.units->updateVisuals(16, s.camera);
    for (int i = 0; i < 40; ++i) list[i]->deleteElement();
    s.units->updateVisuals(16, s.camera);
    EXPECT_EQ(batch.quadCount, 60);
    EXPECT_EQ(batch.vertexData.data(), storage);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, batch.vertexBuffer.id), vertexBytes);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, batch.indexBuffer.id), indexBytes);
    EXPECT_EQ(primitivesOf(s), 60u * 4u);

    // More than ever: the buffers grow and hold the new layout.
    for (int i = 0; i < 100; ++i) s.add(asset, glm::vec2(1 + i * 0.05f, 6));
    s.units->updateVisuals(16, s.camera);
    EXPECT_GE(bufferSize(GL_ARRAY_BUFFER, batch.vertexBuffer.id), 160 * 48 * 4);
    EXPECT_GE(bufferSize(GL_ELEMENT_ARRAY_BUFFER, batch.indexBuffer.id), 160 * 6 * 4);
    EXPECT_EQ(primitivesOf(s), 160u * 4u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

// An opaque sheet of five orientations of one 2 x 2 frame each (eight after mirroring), anchored
// at (1, anchorY); written again by each call, so that a reload reads the new anchor.
std::shared_ptr<AnimatedUnitAsset> walkAsset(const TempDir& dir, int anchorY = 2) {
    std::vector<std::uint8_t> px(16 * 2 * 4, 255);
    const std::string image = dir.file("walk.png");
    testpng::write(image, 16, 2, testpng::RGBA, px);
    std::string sheet;
    for (int k = 0; k < 5; ++k) sheet += std::to_string(2 * k) + ",0,2,2,1," + std::to_string(anchorY) + "\n";
    dir.write("walk.txt", sheet);
    return std::make_shared<AnimatedUnitAsset>(std::vector<std::string>{image + ":" + dir.file("walk.txt")},
                                               std::vector<float>{}, std::vector<float>{});
}

} // namespace

TEST(UnitFramePass, FacingFollowsDirectionAndCamera) {
    Scene s;
    TempDir dir;
    auto walk = walkAsset(dir);
    walk->load();
    ASSERT_EQ(walk->sprites[0].size(), 8u);

    auto moving = s.add(walk, glm::vec2(5, 5));
    auto standing = s.add(walk, glm::vec2(6, 5));
    moving->direction = glm::vec2(0, 1);
    standing->_orientation = 100.f;

    // Looking along +x the camera angle is -180.
    s.look(glm::vec3(0, 5, 2), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1));
    s.units->updateVisuals(16, s.camera);
    EXPECT_FLOAT_EQ(moving->_orientation, 270.f);
    EXPECT_EQ(moving->currentAnimationOrientation, 2);
    EXPECT_EQ(moving->currentSprite, 2);  // one frame per orientation
    const float first = standing->_orientation;
    EXPECT_FLOAT_EQ(first, 280.f);        // 100 + 0 - (-180)

    // The camera turns by +90 degrees: a standing unit turns by -90 against it.
    s.look(glm::vec3(5, 0, 2), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
    s.units->updateVisuals(16, s.camera);
    EXPECT_FLOAT_EQ(standing->_orientation, 190.f);
    EXPECT_FLOAT_EQ(standing->lastCameraAngle, -90.f);
    EXPECT_FLOAT_EQ(moving->_orientation, 180.f);
    EXPECT_EQ(moving->currentAnimationOrientation, 4);

    // Straight down the facing stays defined.
    s.look(glm::vec3(5, 5, 10), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    s.units->updateVisuals(16, s.camera);
    EXPECT_TRUE(std::isfinite(standing->_orientation));
    EXPECT_GE(standing->currentAnimationOrientation, 0);
    EXPECT_LT(standing->currentAnimationOrientation, 8);
}

TEST(UnitFramePass, TheSpriteIsShownAnewAfterAReload) {
    Scene s;
    TempDir dir;
    auto walk = walkAsset(dir, 2);
    walk->load();
    auto u = s.add(walk, glm::vec2(5, 5));
    s.frame();
    const int32_t shown = u->currentSprite;
    const glm::vec3 top = u->spriteQuad.cornerOffsets[0];
    // The same sprite number after the reload, with another anchor: the quad follows the file.
    walkAsset(dir, 1);
    walk->load();
    s.frame();
    EXPECT_EQ(u->currentSprite, shown);
    EXPECT_FLOAT_EQ(u->spriteQuad.cornerOffsets[0].z, top.z - u->sizeFactor);
}

TEST(UnitFramePass, NormalOfTheCellUnderTheUnit) {
    // Heights x on a 10 x 10 map: every cell normal is (-2, 0, 2) / 3.
    std::vector<float> heights;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) heights.push_back(float(x));
    Scene s(heights);
    auto asset = plainAsset(255, 0, 0);
    struct Case {
        glm::vec2 position;
        glm::vec3 normal;
    };
    const glm::vec3 slope = s.terrain->getCellNormal(glm::vec2(3.5f, 4.5f));
    EXPECT_NEAR(slope.x, -2.f / 3.f, 1e-6f);
    const Case cases[] = {{{3.5f, 4.5f}, slope}, {{0.f, 0.f}, slope},        {{-0.1f, 5}, {0, 0, 1}},
                          {{10.f, 5}, {0, 0, 1}}, {{5, 10.f}, {0, 0, 1}},    {{kNaN, 5}, {0, 0, 1}}};
    std::vector<std::shared_ptr<Unit>> list;
    for (const Case& c : cases) {
        list.push_back(s.add(asset, glm::vec2(1, 1)));
        list.back()->position.x = c.position.x;  // as a corrupted move would leave it
        list.back()->position.y = c.position.y;
    }
    s.units->updateVisuals(16, s.camera);
    for (std::size_t i = 0; i < list.size(); ++i)
        for (const glm::vec3& n : list[i]->spriteQuad.normals) EXPECT_EQ(n, cases[i].normal) << i;
}

TEST(UnitRendering, PlainColourShowsAroundItsPosition) {
    Scene s;
    s.add(plainAsset(200, 30, 90), glm::vec2(5, 5));
    s.frame();
    const Pixel colour{200, 30, 90, 255};
    // The sprite stands 1.5 high on its point: its middle and its sides show the colour, the
    // ground point's left and right beyond the half-width do not.
    expectPixelNear(s.at(glm::vec3(5, 5, 0.75f)), colour, 1, "middle");
    expectPixelNear(s.at(glm::vec3(5.3f, 5, 1.25f)), colour, 1, "top right");
    expectPixelNear(s.at(glm::vec3(4.7f, 5, 0.25f)), colour, 1, "bottom left");
    expectPixelNear(s.at(glm::vec3(5.8f, 5, 0.75f)), Pixel{0, 0, 0, 0}, 0, "beside");
    expectPixelNear(s.at(glm::vec3(5, 5, 1.9f)), Pixel{0, 0, 0, 0}, 0, "above");
    // Bindings and blending are given back.
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D_ARRAY), 0);
    EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(UnitRendering, UnitsNearerThanTheNearPlaneAreNotDrawn) {
    Scene s;
    s.add(plainAsset(200, 30, 90), glm::vec2(5, -3.5f));  // 1.5 from the eye
    s.frame();
    expectPixelNear(GLTestContext::pixel(kSize / 2, kSize / 2, kSize), Pixel{0, 0, 0, 0}, 0, "centre");
}

TEST(UnitRendering, OpaqueUnitInFrontHidesTheOneBehind) {
    for (bool frontFirst : {true, false}) {
        SCOPED_TRACE(frontFirst ? "front unit listed first" : "front unit listed last");
        Scene s;
        auto red = plainAsset(255, 0, 0), blue = plainAsset(0, 0, 255);
        // The back unit stands a little to the right: its right part shows beside the front one.
        if (frontFirst) s.add(red, glm::vec2(5, 5));
        s.add(blue, glm::vec2(5.6f, 8));
        if (!frontFirst) s.add(red, glm::vec2(5, 5));
        s.frame();
        expectPixelNear(s.at(glm::vec3(5, 5, 0.75f)), Pixel{255, 0, 0, 255}, 1, "overlap");
        expectPixelNear(s.at(glm::vec3(5.6f, 8, 0.75f)), Pixel{255, 0, 0, 255}, 1, "back unit's middle, covered");
        expectPixelNear(s.at(glm::vec3(6.0f, 8, 0.75f)), Pixel{0, 0, 255, 255}, 1, "back unit's right part");
    }
}

TEST(UnitRendering, HalfTransparentPartBlendsOverWhatIsBehind) {
    for (bool glassFirst : {true, false}) {
        SCOPED_TRACE(glassFirst ? "translucent unit listed first" : "translucent unit listed last");
        Scene s;
        auto glass = plainAsset(0, 0, 255, 128), red = plainAsset(255, 0, 0);
        if (glassFirst) s.add(glass, glm::vec2(5, 5));
        s.add(red, glm::vec2(5, 8));
        if (!glassFirst) s.add(glass, glm::vec2(5, 5));
        s.frame();
        const float a = 128.f / 255.f;
        const Pixel blended{std::uint8_t(std::lround(255 * (1 - a))), 0, std::uint8_t(std::lround(255 * a)), 0};
        const Pixel got = s.at(glm::vec3(5, 5, 0.75f));
        expectPixelNear(Pixel{got[0], got[1], got[2], 0}, blended, 2, "blend");
        // Where nothing lies behind, the translucent part is blended over the cleared target.
        const Pixel alone = s.at(glm::vec3(5.45f, 5, 1.45f));
        EXPECT_NEAR(alone[2], std::lround(255 * a), 2);
        EXPECT_NEAR(alone[0], 0, 1);
    }
}

TEST(UnitRendering, AssetReloadedBetweenFramePassAndRender) {
    Scene s;
    auto asset = plainAsset(255, 0, 0);
    s.add(asset, glm::vec2(5, 5));
    s.units->updateVisuals(16, s.camera);
    std::weak_ptr<TextureArray> drawn = asset->textureArray;

    // The reload replaces the asset's array texture; the batch keeps drawing the one it holds.
    asset->color = Color(0, 255, 0, 255);
    asset->load();
    EXPECT_FALSE(drawn.expired());
    s.render();
    expectPixelNear(s.at(glm::vec3(5, 5, 0.75f)), Pixel{255, 0, 0, 255}, 1, "old texture");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The next frame pass takes the new one and lets the old one go.
    s.frame();
    expectPixelNear(s.at(glm::vec3(5, 5, 0.75f)), Pixel{0, 255, 0, 255}, 1, "new texture");
    EXPECT_TRUE(drawn.expired());
}

TEST(UnitBatch, AddDrawRangeCopiesTheRangesQuads) {
    Scene s;
    auto a = plainAsset(255, 0, 0), b = plainAsset(0, 0, 255);
    const std::vector<std::shared_ptr<Unit>> list{s.add(a, glm::vec2(1, 1)), s.add(a, glm::vec2(2, 2)),
                                                  s.add(b, glm::vec2(3, 3))};
    UnitBatch& batch = s.units->unitBatch;
    batch.begin(3);
    batch.addDrawRange(list, 2, 0);
    batch.addDrawRange(list, 0, 2);  // adds nothing
    batch.addDrawRange(list, 1, 2);
    EXPECT_EQ(batch.drawCounts, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(batch.drawTextures, (std::vector<std::shared_ptr<TextureArray>>{a->textureArray, b->textureArray}));
    // Unit 2's position slice starts at 12 q + 12 j.
    EXPECT_EQ(batch.vertexData[12 * 3 + 12 * 2], 3.f);
    EXPECT_EQ(batch.vertexData[12 * 3 + 12 * 2 + 1], 3.f);
    // A range past the batch or the list is refused rather than written out of bounds.
    EXPECT_THROW(batch.addDrawRange(list, 2, 2), std::out_of_range);
    EXPECT_THROW(batch.addDrawRange(list, 1, -1), std::out_of_range);
}

TEST(UnitRendering, TrimmedQuadsDrawTheSamePictureAsWholeOnes) {
    // A 20 x 30 sprite with transparent margins: an opaque body and a half-transparent column,
    // with a neighbour's texels just beside it that filtering reads at small sizes.
    TempDir dir;
    const int w = 24, h = 34;
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool body = x >= 8 && x < 14 && y >= 6 && y < 26, glass = x == 14 && y >= 10 && y < 20;
            const bool neighbour = x == 0 && y >= 12 && y < 16;
            px.insert(px.end(), {200, std::uint8_t(4 * y), 40, std::uint8_t(body || neighbour ? 255 : glass ? 128 : 0)});
        }
    const std::string image = dir.file("figure.png");
    testpng::write(image, w, h, testpng::RGBA, px);
    const std::string path = image + ":" + dir.write("figure.txt", std::string("2,2,20,30,10,30\n"));
    // Near enough to magnify the sprite, then farther and farther: from about half its size
    // (where filtering reads the neighbour) to a few pixels.
    for (float y : {-2.f, 1.f, 3.f, 6.f}) {
        SCOPED_TRACE(y);
        Scene scene;
        auto asset = std::make_shared<UnitAsset>(path);
        asset->load();
        auto u = scene.add(asset, glm::vec2(5, y));
        ASSERT_FALSE(u->drawTrim.isFull());
        scene.frame();
        const std::vector<std::uint8_t> trimmed = GLTestContext::readAll(kSize, kSize);
        // Whole quads in both passes.
        ASSERT_FALSE(u->opaqueTrim.isFull());
        u->drawTrim = SpriteTrim{};
        u->opaqueTrim = SpriteTrim{};
        u->cutSpriteQuad();
        scene.frame();
        const std::vector<std::uint8_t> whole = GLTestContext::readAll(kSize, kSize);
        int shown = 0, translucent = 0;
        for (std::size_t i = 3; i < whole.size(); i += 4) {
            shown += whole[i] != 0;
            translucent += whole[i] != 0 && whole[i] != 255;
        }
        EXPECT_GT(shown, 20);
        EXPECT_GT(translucent, 0);
        EXPECT_EQ(trimmed, whole);
    }
}

TEST(UnitRendering, ASpriteShowsNothingFromTheOtherSideOfItsLayer) {
    // A 32 x 32 sprite whose only opaque row is its last: its top half must stay empty, near
    // (magnified, where filtering reads past the edge) and far (from the smaller mipmap levels).
    // Alone, its image fills its layer; beside a larger image, the rest of its layer lies
    // right of it and below.
    TempDir dir;
    const int side = 32;
    std::vector<std::uint8_t> px;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) px.insert(px.end(), {30, 200, 60, std::uint8_t(y == side - 1 ? 255 : 0)});
    const std::string shadow = dir.file("shadow.png");
    testpng::write(shadow, side, side, testpng::RGBA, px);
    std::vector<std::uint8_t> large;
    for (int i = 0; i < 40 * 48; ++i) large.insert(large.end(), {250, 250, 250, 255});
    const std::string other = dir.file("large.png");
    testpng::write(other, 40, 48, testpng::RGBA, large);
    const std::vector<std::vector<std::string>> assets{{shadow}, {shadow, other}};
    for (const auto& paths : assets)
        for (bool whole : {false, true})
            for (float y : {-2.f, 1.f, 6.f}) {
                SCOPED_TRACE(std::to_string(paths.size()) + " layers, " + (whole ? "whole quads" : "trimmed quads") +
                             ", unit at y " + std::to_string(y));
                Scene scene;
                auto asset = std::make_shared<UnitAsset>(paths);
                asset->load();
                auto u = scene.add(asset, glm::vec2(5, y));
                if (whole) {
                    u->drawTrim = SpriteTrim{};
                    u->opaqueTrim = SpriteTrim{};
                    u->cutSpriteQuad();
                }
                scene.frame();
                // The sprite stands 1.6 high (32 pixels at 0.05): above its middle nothing shows.
                const int middle = scene.pixelOf(glm::vec3(5, y, 0.8f)).y;
                const std::vector<std::uint8_t> all = GLTestContext::readAll(kSize, kSize);
                int above = 0, shown = 0;
                for (int row = 0; row < kSize; ++row)
                    for (int x = 0; x < kSize; ++x) {
                        const bool lit = all[(std::size_t(row) * kSize + std::size_t(x)) * 4 + 3] != 0;
                        above += lit && row < middle;
                        shown += lit;
                    }
                EXPECT_GT(shown, 0);
                EXPECT_EQ(above, 0);
            }
}
