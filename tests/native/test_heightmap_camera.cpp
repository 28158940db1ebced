// The orbit camera over a terrain: pose maths, clamping, screen-aligned moves, ground following.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/Window.h"
#include "error_text.h"
#include "gl_test_context.h"
#include "glm_checks.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapCamera.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

} // namespace

TEST(OrbitPose, DefaultsStandSouthLookingNorthAndDown) {
    const glm::vec3 aim(5, 3, 1);
    const OrbitPose p = orbitPose(aim, 15.f, -90.f, 60.f, 45.f);
    expectNear(p.position - aim, glm::vec3(0.f, -12.990381f, 7.5f), 1e-5f);
    expectNear(p.direction, glm::vec3(0.f, 0.8660254f, -0.5f), 1e-5f);
    EXPECT_NEAR(glm::length(p.direction), 1.f, 1e-6f);
    // beta = 60 + 22.5 - 90 = -7.5 degrees: in the vertical plane through eye and aim, unit length.
    expectNear(p.upVector, glm::vec3(0.f, 0.13052619f, 0.99144486f), 1e-5f);
    EXPECT_NEAR(glm::length(p.upVector), 1.f, 1e-6f);
}

TEST(OrbitPose, AzimuthTurnsTheEyeAroundTheAim) {
    struct Case {
        float theta;
        glm::vec3 eye;  // relative to the aim, radius 2, phi 90 (level)
    };
    for (Case c : {Case{0.f, {2, 0, 0}}, Case{90.f, {0, 2, 0}}, Case{180.f, {-2, 0, 0}}, Case{-90.f, {0, -2, 0}}}) {
        const OrbitPose p = orbitPose(glm::vec3(0), 2.f, c.theta, 90.f, 45.f);
        expectNear(p.position, c.eye, 1e-5f);
        expectNear(p.direction, -c.eye * 0.5f, 1e-5f);
    }
}

// Looking straight down and a zero radius are poses a game reaches by dragging a slider to its end.
TEST(OrbitPose, StraightDownAndZeroRadiusStayDefined) {
    struct Case {
        const char* name;
        float radius, theta, phi;
        glm::vec3 direction;
    };
    const Case cases[] = {
        {"straight down", 15.f, -90.f, 0.f, {0, 0, -1}},
        {"zero radius", 0.f, -90.f, 60.f, {0.f, 0.8660254f, -0.5f}},
        {"zero radius, straight down", 0.f, 30.f, 0.f, {0, 0, -1}},
        {"negative zero radius", -0.f, 0.f, 90.f, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec3 aim(4, 4, 2);
        const OrbitPose p = orbitPose(aim, c.radius, c.theta, c.phi, 45.f);
        ASSERT_TRUE(finite(p.position) && finite(p.direction) && finite(p.upVector));
        expectNear(p.direction, c.direction, 1e-5f);
        EXPECT_GT(glm::length(glm::cross(p.direction, p.upVector)), 0.3f);  // never parallel: a usable look-at

        Camera camera;
        camera.targetPosition = p.position;
        camera.targetDirection = p.direction;
        camera.targetUpVector = p.upVector;
        camera.update(0);
        EXPECT_TRUE(finite(camera.viewMatrix));
    }
}

TEST(OrbitAim, TranslationIsScreenAligned) {
    struct Case {
        float theta, dx, dy;
        glm::vec2 moved;
    };
    const Case cases[] = {
        {-90.f, 1.f, 0.f, {1, 0}},   // right of a view looking +y is +x
        {0.f, 1.f, 0.f, {0, 1}},     // looking -x, the right is +y
        {-90.f, 0.f, 1.f, {0, -1}},  // towards the eye
        {90.f, 2.f, 3.f, {-2, 3}},
    };
    for (const Case& c : cases) {
        const glm::vec2 p = translatedAim(glm::vec2(5, 5), c.theta, c.dx, c.dy);
        EXPECT_NEAR(p.x, 5.f + c.moved.x, 1e-5f) << c.theta;
        EXPECT_NEAR(p.y, 5.f + c.moved.y, 1e-5f) << c.theta;
    }
}

TEST(OrbitAim, ClampedToTheGridAndNaNKeepsTheAxis) {
    const glm::ivec2 vertices(11, 7);  // 10 x 6 cells
    const glm::vec2 previous(2, 3);
    struct Case {
        glm::vec2 in, out;
    };
    const Case cases[] = {
        {{-3, 100}, {0, 6}}, {{10, 6}, {10, 6}}, {{10.5f, -0.1f}, {10, 0}}, {{inf, -inf}, {10, 0}},
        {{kNaN, 4}, {2, 4}},  {{7, kNaN}, {7, 3}},
    };
    for (const Case& c : cases) {
        const glm::vec2 p = clampAimToGrid(c.in, previous, vertices);
        EXPECT_EQ(p, c.out) << c.in.x << ", " << c.in.y;
    }
}

namespace {

struct Terrain {
    GLTestContext gl;
    std::shared_ptr<Window> window = std::make_shared<Window>();

    std::shared_ptr<Heightmap> make(glm::ivec2 cells) { return std::make_shared<Heightmap>(window, cells); }
};

} // namespace

TEST(HeightmapCamera, AimsAtTheGridCentre) {
    Terrain t;
    EXPECT_EQ(HeightmapCamera(t.make({10, 6})).aim2DPosition, glm::vec2(5, 3));
    EXPECT_EQ(HeightmapCamera(t.make({1, 1})).aim2DPosition, glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(errorOf([] { HeightmapCamera c(nullptr); }), "Invalid Heightmap object");

    HeightmapCamera c(t.make({10, 6}));
    EXPECT_EQ(c.radius, 15.f);
    EXPECT_EQ(c.theta, -90.f);
    EXPECT_EQ(c.phi, 60.f);
    EXPECT_EQ(c.fovDeg, 45.f);
    EXPECT_FALSE(c.followTerrainHeight);
    EXPECT_EQ(c.getLockedOnUnit(), nullptr);
}

TEST(HeightmapCamera, UpdatePlacesTheOrbitAndSmoothsTowardsIt) {
    Terrain t;
    HeightmapCamera c(t.make({10, 6}));
    c.additionalHeight = 2.f;
    c.update(0);
    expectNear(c.currentPosition, glm::vec3(5.f, 3.f - 12.990381f, 2.f + 7.5f), 1e-5f);
    expectNear(c.currentDirection, glm::vec3(0.f, 0.8660254f, -0.5f), 1e-5f);
    EXPECT_TRUE(finite(c.viewProjectionMatrix));

    // The base update glides with the remaining time.
    c.lerpTimeMs = 100;
    c.setAim2DPosition(glm::vec2(9, 3));
    c.update(25);
    EXPECT_NEAR(c.currentPosition.x, 6.f, 1e-5f);
    EXPECT_EQ(c.lerpTimeMs, 75);
    c.update(75);
    EXPECT_NEAR(c.currentPosition.x, 9.f, 1e-5f);

    // The virtual update runs through a plain Camera reference, as the window calls it.
    Camera& base = c;
    c.radius = 0.f;
    c.phi = 0.f;
    base.update(0);
    expectNear(c.currentPosition, glm::vec3(9.f, 3.f, 2.f), 1e-5f);
    EXPECT_TRUE(finite(c.viewMatrix) && finite(c.currentDirection));
}

TEST(HeightmapCamera, ClampedWritesAndTranslation) {
    Terrain t;
    auto h = t.make({10, 6});
    HeightmapCamera c(h);
    c.setAim2DPosition(glm::vec2(-3, 100));
    EXPECT_EQ(c.aim2DPosition, glm::vec2(0, 6));
    c.setAim2DPosition(glm::vec2(10, 6));
    EXPECT_EQ(c.aim2DPosition, glm::vec2(10, 6));
    c.translateInCameraCoordinates(3.f, -2.f);  // theta -90: (+3, +2), both past the border
    EXPECT_EQ(c.aim2DPosition, glm::vec2(10, 6));
    c.setAim2DPosition(glm::vec2(4, 4));
    c.theta = 0.f;
    c.translateInCameraCoordinates(1.f, 0.f);
    EXPECT_NEAR(c.aim2DPosition.x, 4.f, 1e-6f);
    EXPECT_NEAR(c.aim2DPosition.y, 5.f, 1e-6f);

    // A smaller terrain does not re-clamp until the next clamped write.
    h->resize(glm::ivec2(2, 2));
    EXPECT_NEAR(c.aim2DPosition.y, 5.f, 1e-6f);
    c.translateInCameraCoordinates(0.f, 0.f);
    EXPECT_EQ(c.aim2DPosition, glm::vec2(2, 2));
}

TEST(HeightmapCamera, FollowsTheGround) {
    Terrain t;
    // Heights x + 10 y on a 2 x 2-cell map.
    std::vector<float> heights;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) heights.push_back(float(x + 10 * y));
    auto h = std::make_shared<Heightmap>(t.window, glm::ivec2(2, 2), heights);
    HeightmapCamera c(h);
    struct Case {
        glm::vec2 aim;
        float height;
    };
    // The far edges count as outside the cells and give 0; the near edges are interpolated.
    const Case cases[] = {{{0.5f, 0.5f}, 5.5f}, {{0.f, 1.5f}, 15.f}, {{1.5f, 0.f}, 1.5f}, {{2.f, 1.f}, 0.f}, {{1.f, 2.f}, 0.f}};
    c.followTerrainHeight = true;
    for (const Case& k : cases) {
        c.setAim2DPosition(k.aim);
        c.update(0);
        EXPECT_FLOAT_EQ(c.aimHeight, k.height) << k.aim.x << ", " << k.aim.y;
        EXPECT_NEAR(c.currentPosition.z, k.height + 7.5f, 1e-4f);
    }
    // Switched off, the last height stays in use.
    c.setAim2DPosition(glm::vec2(1.f, 1.f));
    c.update(0);
    c.followTerrainHeight = false;
    c.setAim2DPosition(glm::vec2(0.f, 0.f));
    c.update(0);
    EXPECT_FLOAT_EQ(c.aimHeight, 11.f);
}
