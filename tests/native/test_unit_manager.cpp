// Units and their manager on a real context with an embedded interpreter: sprite quads, the
// simulation step with injected step lengths, delegates, errors and lifetimes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "embedded_python.h"
#include "enrolling.h"
#include "engine/Window.h"
#include "gl_test_context.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"
#include "units/UnitMotion.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The element lists, for units placed in them without a Python type to call.
using TestUnitManager = Enrolling<UnitManager>;

// A 10 x 10 cell map, a manager and a plain 4 x 8 asset.
struct World {
    GLTestContext gl;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Heightmap> map;
    std::shared_ptr<TestUnitManager> manager;
    std::shared_ptr<UnitAsset> plain = std::make_shared<UnitAsset>(Color(255, 0, 0, 255), glm::ivec2(4, 8));

    World() {
        ensurePythonInterpreter();
        map = std::make_shared<Heightmap>(window, glm::ivec2(10, 10));
        manager = std::make_shared<TestUnitManager>(window, map);
        plain->load();
    }
    ~World() {
        // Python objects held by units go before the context does.
        manager.reset();
    }

    std::shared_ptr<Unit> unit(glm::vec2 p, std::shared_ptr<UnitAsset> asset = nullptr) {
        return manager->enrol(std::make_shared<Unit>(manager, asset ? asset : plain, p));
    }
};

// Counts the calls of a delegate.
struct Counter {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    void bindTo(Delegate& d) const {
        auto c = calls;
        d.bind(py::cpp_function([c] { ++*c; }));
    }
    int operator()() const { return *calls; }
};

TEST(UnitQuad, CornersFollowTheRectAnchorAndSizeFactor) {
    World world;
    auto u = world.unit({2.f, 3.f});
    // The plain asset's one rect: 4 x 8 anchored at its bottom centre (2, 8).
    const auto& q = u->spriteQuad;
    EXPECT_EQ(q.cornerOffsets[0], glm::vec3(0.f, 2.f, 8.f));
    EXPECT_EQ(q.cornerOffsets[1], glm::vec3(0.f, -2.f, 8.f));
    EXPECT_EQ(q.cornerOffsets[2], glm::vec3(0.f, -2.f, 0.f));
    EXPECT_EQ(q.cornerOffsets[3], glm::vec3(0.f, 2.f, 0.f));
    for (const glm::vec3& p : q.positions) EXPECT_EQ(p, glm::vec3(2.f, 3.f, 0.f));

    const SpriteQuad before = u->spriteQuad;
    u->setSizeFactor(2.f);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(u->spriteQuad.cornerOffsets[v], 2.f * before.cornerOffsets[v]);

    // A mirrored rect places the quad by its absolute size and flips only the texture coordinates.
    world.plain->sprites[0] = {SpriteRect{4, 0, -4, 8, 1, 8}};
    u->setSizeFactor(1.f);
    u->setCurrentSprite(0);
    EXPECT_EQ(u->spriteQuad.cornerOffsets[0], glm::vec3(0.f, 3.f, 8.f));
    EXPECT_EQ(u->spriteQuad.cornerOffsets[2], glm::vec3(0.f, -1.f, 0.f));
    EXPECT_GT(u->spriteQuad.uvs[1].x, u->spriteQuad.uvs[0].x);

    // The layer alone changes nothing else.
    const SpriteQuad set = u->spriteQuad;
    u->spriteQuad.layers.fill(0.f);
    u->setCurrentTexture(0);
    EXPECT_EQ(u->spriteQuad.cornerOffsets, set.cornerOffsets);
    EXPECT_EQ(u->spriteQuad.uvs, set.uvs);
    EXPECT_THROW(u->setCurrentTexture(1), std::out_of_range);
    EXPECT_THROW(u->setCurrentSprite(1), std::out_of_range);

    // A sprite that no longer exists shows nothing instead of reading past the list.
    world.plain->sprites[0].clear();
    u->setSizeFactor(3.f);
    EXPECT_EQ(u->currentSprite, -1);
    EXPECT_EQ(u->spriteQuad.cornerOffsets[0], glm::vec3(0.f));
}

TEST(UnitQuad, AnAssetWithoutRectsGivesAUnitThatShowsNothing) {
    World world;
    world.plain->sprites[0].clear();
    auto u = world.unit({1.f, 1.f});
    EXPECT_EQ(u->currentSprite, -1);
    EXPECT_EQ(u->getNumSprites(), 0);
}

TEST(UnitStep, MovesAlongItsDirection) {
    World world;
    auto u = world.unit({1.f, 1.f});
    u->setDirection({1.f, 0.f});
    u->speed = 2.f;
    world.manager->updateSimulation(16);
    EXPECT_EQ(u->getPosition().x, 1.f + (2.f * 1.f) * (16.f / 1000.f));
    EXPECT_EQ(u->spriteQuad.positions[2], u->position);
}

TEST(UnitStep, APositionTargetStopsInTheStepThatReachesItsRadius) {
    World world;
    auto u = world.unit({1.f, 1.f});
    Counter stops, sets;
    stops.bindTo(u->onStoppedMoving);
    sets.bindTo(u->onTargetOrDirectionSet);
    u->setTarget(glm::vec2(2.f, 1.f));
    EXPECT_EQ(sets(), 1);
    u->speed = 10.f;
    // 0.16 a step: the distance is 1, .84, .68, .52, then .36, below the radius 0.5.
    for (int i = 0; i < 4; ++i) world.manager->updateSimulation(16);
    EXPECT_EQ(stops(), 0);
    world.manager->updateSimulation(16);
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(u->speed, 0.f);
    EXPECT_NEAR(u->getPosition().x, 1.8f, 1e-5f);  // it still moved in the step that stopped it
    for (int i = 0; i < 3; ++i) world.manager->updateSimulation(16);
    EXPECT_EQ(stops(), 1);
    EXPECT_NEAR(u->getPosition().x, 1.8f, 1e-5f);
    EXPECT_TRUE(u->target != nullptr);
    EXPECT_FALSE(u->stopOnReachTarget);
}

TEST(UnitStep, AFollowerMatchesItsTargetInsideTheRadiusAndStopsWhenItIsDeleted) {
    World world;
    auto leader = world.unit({5.f, 5.f});
    auto follower = world.unit({4.8f, 5.f});
    Counter stops;
    stops.bindTo(follower->onStoppedMoving);
    follower->setTarget(leader);
    follower->speed = 5.f;

    // Standing leader, follower inside the radius: it holds still and does not stop.
    world.manager->updateSimulation(100);
    EXPECT_EQ(follower->getPosition().x, 4.8f);
    EXPECT_EQ(follower->speed, 5.f);

    // Receding at 1: the follower moves at sqrt(1) along the line.
    leader->setDirection({1.f, 0.f});
    leader->speed = 1.f;
    world.manager->updateSimulation(100);
    EXPECT_NEAR(follower->getPosition().x, 4.9f, 1e-5f);
    EXPECT_NEAR(leader->getPosition().x, 5.1f, 1e-5f);
    EXPECT_EQ(stops(), 0);

    leader->deleteElement();
    world.manager->updateSimulation(16);
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(follower->speed, 0.f);
    EXPECT_EQ(follower->target, nullptr);
    EXPECT_FALSE(follower->stopOnReachTarget);
    EXPECT_EQ(follower->direction, glm::vec2(1.f, 0.f));
}

// A unit stops on reaching its point, or because the unit it follows was deleted. Its
// onStoppedMoving callback sees it standing with that target still set; a target or direction the
// callback gives is kept, and the unit still moves by its old speed in that step, along the
// direction it now has. Without a new order the step clears the stop flag (and drops a deleted
// target) as ever.
TEST(UnitStep, ATargetOrDirectionGivenWhenTheUnitStopsIsKept) {
    enum class Order { noCallback, none, point, direction };
    struct Case {
        const char* name;
        bool leaderDeleted;
        Order order;
        // Right after the step that stopped the unit.
        bool stopOnReachTarget, hasTarget;
        float speed;
    };
    const glm::vec2 next(3.f, 4.f), point(2.f, 1.f);
    for (const Case& c : {Case{"arrivedWithoutCallback", false, Order::noCallback, false, true, 0.f},
                          Case{"arrivedAndNothingGiven", false, Order::none, false, true, 0.f},
                          Case{"arrivedAndGivenAPoint", false, Order::point, true, true, 5.f},
                          Case{"arrivedAndGivenADirection", false, Order::direction, false, false, 5.f},
                          Case{"leaderGoneWithoutCallback", true, Order::noCallback, false, false, 0.f},
                          Case{"leaderGoneAndNothingGiven", true, Order::none, false, false, 0.f},
                          Case{"leaderGoneAndGivenAPoint", true, Order::point, true, true, 5.f},
                          Case{"leaderGoneAndGivenADirection", true, Order::direction, false, false, 5.f}}) {
        World world;
        auto u = world.unit({1.f, 1.f});
        auto leader = world.unit({5.f, 1.f});
        if (c.leaderDeleted)
            u->setTarget(leader);
        else
            u->setTarget(point);
        u->speed = 10.f;
        // 0.16 a step along x: after four steps 0.36 from the point, still far from the leader.
        for (int i = 0; i < 4; ++i) world.manager->updateSimulation(16);
        if (c.leaderDeleted) leader->deleteElement();

        struct Seen {
            int calls = 0;
            float speed = -1.f;
            bool hadTarget = false;
        };
        auto seen = std::make_shared<Seen>();
        if (c.order != Order::noCallback) {
            Unit* unit = u.get();
            const Order order = c.order;
            u->onStoppedMoving.bind(py::cpp_function([seen, unit, order, next] {
                ++seen->calls;
                seen->speed = unit->speed;
                seen->hadTarget = unit->target != nullptr;
                if (order == Order::point) unit->setTarget(next);
                if (order == Order::direction) unit->setDirection({0.f, 1.f});
                if (order == Order::point || order == Order::direction) unit->speed = 5.f;
            }));
        }
        const glm::vec2 stoppedAt = u->getPosition();
        world.manager->updateSimulation(16);

        EXPECT_EQ(seen->calls, c.order == Order::noCallback ? 0 : 1) << c.name;
        if (seen->calls) {
            EXPECT_EQ(seen->speed, 0.f) << c.name;
            EXPECT_TRUE(seen->hadTarget) << c.name;
        }
        EXPECT_EQ(u->stopOnReachTarget, c.stopOnReachTarget) << c.name;
        EXPECT_EQ(u->speed, c.speed) << c.name;
        ASSERT_EQ(u->target != nullptr, c.hasTarget) << c.name;
        if (c.hasTarget) {
            EXPECT_EQ(u->getTargetPosition(), c.order == Order::point ? next : point) << c.name;
        }
        const glm::vec2 direction = c.order == Order::point       ? unitmotion::normalizeOrZero(next - stoppedAt)
                                    : c.order == Order::direction ? glm::vec2(0.f, 1.f)
                                                                  : glm::vec2(1.f, 0.f);
        EXPECT_EQ(u->direction, direction) << c.name;
        const glm::vec2 moved = u->getPosition() - stoppedAt;
        EXPECT_NEAR(moved.x, 10.f * direction.x * 0.016f, 1e-5f) << c.name;
        EXPECT_NEAR(moved.y, 10.f * direction.y * 0.016f, 1e-5f) << c.name;

        // From the next step on it walks at the speed it was given, or stands.
        const glm::vec2 before = u->getPosition();
        world.manager->updateSimulation(16);
        EXPECT_NEAR(glm::length(u->getPosition() - before), c.speed * 0.016f, 1e-5f) << c.name;
        EXPECT_EQ(seen->calls, c.order == Order::noCallback ? 0 : 1) << c.name;
    }
}

TEST(UnitStep, RefusedMovesStopTheUnitWhereItStands) {
    struct Case {
        const char* name;
        glm::vec2 from, direction;
        float speed;
    };
    for (const Case& c : {Case{"offTheMap", {9.9f, 5.f}, {1.f, 0.f}, 10.f},
                          Case{"intoABlockedCell", {4.9f, 5.5f}, {1.f, 0.f}, 10.f},
                          Case{"notANumberSpeed", {3.f, 3.f}, {1.f, 0.f}, kNaN},
                          Case{"infiniteSpeed", {3.f, 3.f}, {0.f, -1.f}, INFINITY}}) {
        World world;
        world.map->setIsNavigable({5, 5}, false);
        auto u = world.unit(c.from);
        Counter stops;
        stops.bindTo(u->onStoppedMoving);
        u->setDirection(c.direction);
        u->speed = c.speed;
        world.manager->updateSimulation(20);
        EXPECT_EQ(u->speed, 0.f) << c.name;
        EXPECT_EQ(stops(), 1) << c.name;
        EXPECT_EQ(u->getPosition(), c.from) << c.name;
    }
}

TEST(UnitStep, AnimationEndCallbackOncePerLoopAndAPausedClockStandsStill) {
    World world;
    // One 1000 ms loop of ten frames over eight orientations.
    auto asset = std::make_shared<AnimatedUnitAsset>(std::vector<std::string>{":x"}, std::vector<float>{1.f},
                                                     std::vector<float>{0.f});
    asset->load();
    asset->sprites[0].assign(80, SpriteRect{0, 0, 1, 1, 0, 1});
    auto u = world.unit({1.f, 1.f}, asset);
    auto ends = std::make_shared<int>(0);
    u->startAnimation(0, 1.f, py::cpp_function([ends] { ++*ends; }));
    for (int i = 0; i < 250; ++i) world.manager->updateSimulation(10);
    EXPECT_EQ(*ends, 2);
    EXPECT_EQ(u->currentAnimFrame, 5);
    // A step of three and a half loops ends one loop, once.
    world.manager->updateSimulation(3500);
    EXPECT_EQ(*ends, 3);
    EXPECT_EQ(u->currentAnimFrame, 0);

    u->animPaused = true;
    world.manager->updateSimulation(450);
    EXPECT_EQ(u->currentAnimFrame, 0);
    u->animPaused = false;
    u->animationSpeed = 0.f;
    world.manager->updateSimulation(450);
    EXPECT_EQ(u->currentAnimFrame, 0);
    EXPECT_EQ(u->animationTimeMs, 0);
}

TEST(UnitStep, AnErrorFromADelegateEndsTheStepThere) {
    World world;
    world.manager->setVisibleTypes(0, {0}, 1.f);
    auto first = world.unit({9.9f, 1.f});
    auto second = world.unit({1.f, 1.f});
    for (auto& u : {first, second}) {
        u->setType(0);
        u->setDirection({1.f, 0.f});
        u->speed = 10.f;
    }
    world.manager->rebuildVisibilityGrids();
    first->onStoppedMoving.bind(py::cpp_function([] { throw py::value_error("stop"); }));
    second->setPosition({5.f, 5.f});
    EXPECT_THROW(world.manager->updateSimulation(16), py::error_already_set);
    EXPECT_EQ(second->getPosition(), glm::vec2(5.f, 5.f));  // not processed
    // Not rebuilt: the second unit is still listed in its old cell, measured where it stands.
    EXPECT_EQ(world.manager->getVisibleUnits({1.f, 1.f}, 0, 0.5f).size(), 0u);
    EXPECT_EQ(world.manager->getVisibleUnits({1.f, 1.f}, 0, 20.f), std::vector<std::shared_ptr<Unit>>{second});
    EXPECT_TRUE(world.manager->getVisibleUnits({5.f, 5.f}, 0, 20.f).empty());
    world.manager->updateSimulation(16);  // the next step runs again
    EXPECT_GT(second->getPosition().x, 5.f);
}

TEST(UnitLifetime, UnitsTargetingEachOtherAreFreedOnceDeletedOrWithTheirManager) {
    std::weak_ptr<Unit> a, b, c, d;
    {
        World world;
        auto ua = world.unit({1.f, 1.f}), ub = world.unit({2.f, 2.f});
        ua->setTarget(ub);
        ub->setTarget(ua);
        a = ua;
        b = ub;
        ua->deleteElement();
        ub->deleteElement();
        ua.reset();
        ub.reset();
        EXPECT_FALSE(a.expired());  // the visibility grids may list them until their next rebuild
        world.manager->rebuildVisibilityGrids();
        EXPECT_TRUE(a.expired() && b.expired());

        // Left in the lists, targeting each other and themselves, until the manager goes.
        auto uc = world.unit({1.f, 1.f}), ud = world.unit({2.f, 2.f});
        uc->setTarget(ud);
        ud->setTarget(ud);
        world.manager->updateSimulation(16);
        c = uc;
        d = ud;
    }
    EXPECT_TRUE(c.expired() && d.expired());
}

TEST(UnitLifetime, AUnitOutlivingItsManagerFailsClearly) {
    std::shared_ptr<Unit> u;
    {
        World world;
        u = world.unit({1.f, 1.f});
        world.manager->updateSimulation(16);
    }
    EXPECT_THROW(u->setPosition({2.f, 2.f}), std::runtime_error);
    EXPECT_THROW(u->getVisibleUnits(), std::runtime_error);
    EXPECT_THROW(u->setType(3), std::runtime_error);
    u->deleteElement();
    EXPECT_TRUE(u->isDeleted());
}

TEST(UnitManagerSetup, RefusesAMissingHeightmap) {
    World world;
    EXPECT_THROW(UnitManager(world.window, nullptr), std::invalid_argument);
    EXPECT_THROW(world.manager->setHeightmap(nullptr), std::invalid_argument);
    EXPECT_EQ(world.manager->heightmap, world.map);
}

} // namespace
