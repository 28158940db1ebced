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

    explicit World(glm::ivec2 cells = glm::ivec2(10, 10)) {
        ensurePythonInterpreter();
        map = std::make_shared<Heightmap>(window, cells);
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

// One unit walking to a point, or following a leader, step by step.
struct Route {
    const char* name;
    glm::ivec2 cells;
    bool wrap;
    glm::vec2 from;
    float speed, radius;
    int ms;
    bool follows;  // a leader that starts at `target`; else the point `target`
    glm::vec2 target;
    glm::vec2 leaderDirection;
    float leaderSpeed;
    bool leaderFirst;  // the leader moves before the unit in each step
    std::vector<glm::vec2> positions;  // the unit's, after each step
    int stops;
    bool reached;  // hasReachedTarget() at the end
};

struct Walked {
    std::vector<glm::vec2> positions;
    int stops = 0;
    bool reached = false;
    float speed = 0.f;
};

Walked walk(const Route& r) {
    World world(r.cells);
    world.manager->unitsCanWrapAroundWorld = r.wrap;
    std::shared_ptr<Unit> leader;
    if (r.follows && r.leaderFirst) leader = world.unit(r.target);
    auto u = world.unit(r.from);
    if (r.follows && !r.leaderFirst) leader = world.unit(r.target);
    Counter stops;
    stops.bindTo(u->onStoppedMoving);
    if (r.follows) {
        leader->setDirection(r.leaderDirection);
        leader->speed = r.leaderSpeed;
        u->setTarget(leader);
    } else {
        u->setTarget(r.target);
    }
    u->speed = r.speed;
    u->targetAcceptanceRadius = r.radius;
    Walked walked;
    for (std::size_t i = 0; i < r.positions.size(); ++i) {
        world.manager->updateSimulation(r.ms);
        walked.positions.push_back(u->getPosition());
    }
    walked.stops = stops();
    walked.reached = u->hasReachedTarget();
    walked.speed = u->speed;
    return walked;
}

void expectWalked(const Route& r) {
    const Walked walked = walk(r);
    // Bit for bit.
    ASSERT_EQ(walked.positions.size(), r.positions.size());
    for (std::size_t i = 0; i < r.positions.size(); ++i) {
        EXPECT_EQ(walked.positions[i].x, r.positions[i].x) << r.name << " step " << i + 1;
        EXPECT_EQ(walked.positions[i].y, r.positions[i].y) << r.name << " step " << i + 1;
    }
    EXPECT_EQ(walked.stops, r.stops) << r.name;
    EXPECT_EQ(walked.reached, r.reached) << r.name;
    if (r.stops) {
        EXPECT_EQ(walked.speed, 0.f) << r.name;
    }
}

// Runs that never step past their target: every step's position is the one the build before
// the stop at the target gave, bit for bit.
TEST(UnitStep, RunsThatStayShortOfTheTargetKeepTheirExactPositions) {
    const glm::ivec2 small(10, 10);
    for (const Route& r : std::vector<Route>{
        // Stops at 1.64, 0.36 short, and still moves on by 0.16 in that step.
        Route{"pointAlongX", small, false, {1.f, 1.f}, 10.f, 0.5f, 16, false, {2.f, 1.f}, {}, 0.f, false,
              {{0x1.28f5c2p+0, 0x1p+0}, {0x1.51eb84p+0, 0x1p+0}, {0x1.7ae146p+0, 0x1p+0},
               {0x1.a3d708p+0, 0x1p+0}, {0x1.cccccap+0, 0x1p+0}, {0x1.cccccap+0, 0x1p+0},
               {0x1.cccccap+0, 0x1p+0}, {0x1.cccccap+0, 0x1p+0}},
              1, true},
        // Re-aimed at each step; the stop step's 0.368 stays short of the point, 0.475 away.
        Route{"pointDiagonal", small, false, {1.3f, 2.7f}, 23.f, 0.5f, 16, false, {4.1f, 0.9f}, {}, 0.f, false,
              {{0x1.9c0bb4p+0, 0x1.4020dp+1}, {0x1.eb4a9cp+0, 0x1.26a804p+1}, {0x1.1d44c2p+1, 0x1.0d2f38p+1},
               {0x1.44e436p+1, 0x1.e76cdap+0}, {0x1.6c83aap+1, 0x1.b47b44p+0}, {0x1.94231ep+1, 0x1.8189aep+0},
               {0x1.bbc294p+1, 0x1.4e9818p+0}, {0x1.e36208p+1, 0x1.1ba684p+0}, {0x1.0580bep+2, 0x1.d169ep-1},
               {0x1.0580bep+2, 0x1.d169ep-1}, {0x1.0580bep+2, 0x1.d169ep-1}, {0x1.0580bep+2, 0x1.d169ep-1}},
              1, true},
        Route{"pointSlowlyDiagonal", small, false, {7.7f, 8.2f}, 3.7f, 0.4f, 50, false, {6.3f, 7.9f}, {}, 0.f, false,
              {{0x1.e1390ap+2, 0x1.0528dap+3}, {0x1.d5a548p+2, 0x1.03eb4ep+3}, {0x1.ca1186p+2, 0x1.02adc2p+3},
               {0x1.be7dc4p+2, 0x1.017036p+3}, {0x1.b2ea02p+2, 0x1.0032aap+3}, {0x1.a7564p+2, 0x1.fdea3ep+2},
               {0x1.9bc27ep+2, 0x1.fb6f28p+2}, {0x1.9bc27ep+2, 0x1.fb6f28p+2}, {0x1.9bc27ep+2, 0x1.fb6f28p+2},
               {0x1.9bc27ep+2, 0x1.fb6f28p+2}},
              1, true},
        Route{"followerOfARecedingLeader", small, false, {3.2f, 4.1f}, 4.f, 0.5f, 50, true, {5.f, 5.f}, {1.f, 0.f},
              1.5f, true,
              {{0x1.b0add2p+1, 0x1.0bf06p+2}, {0x1.c7f07ap+1, 0x1.1148eep+2}, {0x1.df6174p+1, 0x1.166decp+2},
               {0x1.f70098p+1, 0x1.1b5d08p+2}, {0x1.0766d6p+2, 0x1.2013b2p+2}, {0x1.136432p+2, 0x1.248f1p+2},
               {0x1.1f783p+2, 0x1.28cbf4p+2}, {0x1.2ba296p+2, 0x1.2cc6c2p+2}, {0x1.37e316p+2, 0x1.307b5p+2},
               {0x1.443956p+2, 0x1.33e4bep+2}, {0x1.50a4ep+2, 0x1.36fd2cp+2}, {0x1.5d2522p+2, 0x1.39bd4ap+2}},
              0, true},
        Route{"followerMovingBeforeItsLeader", small, false, {3.2f, 4.1f}, 3.f, 0.5f, 50, true, {5.f, 5.f},
              {0.f, 1.f}, 2.5f, false,
              {{0x1.aac5e4p+1, 0x1.0ab178p+2}, {0x1.bb6ad6p+1, 0x1.0f7a92p+2}, {0x1.cb77d8p+1, 0x1.14bf34p+2},
               {0x1.dadd56p+1, 0x1.1a7b84p+2}, {0x1.e98d52p+1, 0x1.20aa5ep+2}, {0x1.f77bep+1, 0x1.27457p+2},
               {0x1.024fc6p+2, 0x1.2e456ep+2}, {0x1.0878d4p+2, 0x1.35a24ap+2}, {0x1.0e3734p+2, 0x1.3d538p+2},
               {0x1.138a78p+2, 0x1.455052p+2}, {0x1.18738ep+2, 0x1.4d9014p+2}, {0x1.1cf4a4p+2, 0x1.560a6p+2}},
              0, false},
        // The leader wraps in the fourth step and is followed the long way round.
        Route{"followerOfALeaderAcrossTheEdge", small, true, {8.5f, 5.5f}, 2.f, 0.5f, 20, true, {9.8f, 5.f},
              {1.f, 0.f}, 3.f, true,
              {{0x1.11338ep+3, 0x1.5f1ddcp+2}, {0x1.1268acp+3, 0x1.5e446ep+2}, {0x1.139f3ap+3, 0x1.5d7352p+2},
               {0x1.125804p+3, 0x1.5d5032p+2}, {0x1.1110dp+3, 0x1.5d2cd2p+2}, {0x1.0fc99ep+3, 0x1.5d0932p+2},
               {0x1.0e826ep+3, 0x1.5ce55p+2}, {0x1.0d3b4p+3, 0x1.5cc12ap+2}, {0x1.0bf414p+3, 0x1.5c9ccp+2},
               {0x1.0aaceap+3, 0x1.5c781p+2}},
              0, false},
        // The straight line to the point, not the short way across the edge.
        Route{"aPointAcrossTheEdgeWhileWrapping", small, true, {9.8f, 5.f}, 10.f, 0.5f, 16, false, {0.2f, 5.f}, {},
              0.f, false,
              {{0x1.347ae2p+3, 0x1.4p+2}, {0x1.2f5c2ap+3, 0x1.4p+2}, {0x1.2a3d72p+3, 0x1.4p+2}},
              0, false},
    })
        expectWalked(r);
}

// Runs whose step would end past the target: that step ends on it, and the next step stops a
// unit walking to a point without moving it past either. A follower stands on its leader and goes
// on following it. Before, such units stepped over their target and back for ever.
TEST(UnitStep, AStepThatWouldPassTheTargetEndsOnIt) {
    const glm::ivec2 small(10, 10);
    for (const Route& r : std::vector<Route>{
        // 0.24 a step: 20.0 is 0.12 short, outside the radius of 0.1.
        Route{"aShortRadiusAtSpeed15", {32, 32}, false, {18.8f, 5.f}, 15.f, 0.1f, 16, false, {20.12f, 5.f}, {}, 0.f,
              false,
              {{0x1.30a3d6p+4, 5.f}, {0x1.347aep+4, 5.f}, {0x1.3851eap+4, 5.f}, {0x1.3c28f4p+4, 5.f},
               {0x1.3ffffep+4, 5.f}, {20.12f, 5.f}, {20.12f, 5.f}, {20.12f, 5.f}},
              1, true},
        // 1.6 a step against a radius of 0.5.
        Route{"aFastUnitAtRadiusHalf", {32, 32}, false, {16.f, 10.f}, 100.f, 0.5f, 16, false, {20.f, 10.f}, {}, 0.f,
              false, {{0x1.19999ap+4, 10.f}, {0x1.333334p+4, 10.f}, {20.f, 10.f}, {20.f, 10.f}, {20.f, 10.f}}, 1,
              true},
        // Within the radius at 1.8: the stop step's 0.4 would end at 2.2.
        Route{"aStopStepThatWouldPass", small, false, {1.f, 1.f}, 20.f, 0.5f, 20, false, {2.f, 1.f}, {}, 0.f, false,
              {{0x1.666666p+0, 1.f}, {0x1.ccccccp+0, 1.f}, {2.f, 1.f}, {2.f, 1.f}}, 1, true},
        // Only standing on the point reaches it.
        Route{"zeroRadius", small, false, {1.f, 1.f}, 10.f, 0.f, 16, false, {2.f, 1.f}, {}, 0.f, false,
              {{0x1.28f5c2p+0, 1.f}, {0x1.51eb84p+0, 1.f}, {0x1.7ae146p+0, 1.f}, {0x1.a3d708p+0, 1.f},
               {0x1.cccccap+0, 1.f}, {0x1.f5c28cp+0, 1.f}, {2.f, 1.f}, {2.f, 1.f}, {2.f, 1.f}},
              1, true},
        // The first step ends exactly on the point, the stop step would go on by 0.5.
        Route{"aStepEndingOnTheTarget", small, false, {1.f, 1.f}, 1.f, 0.25f, 500, false, {1.5f, 1.f}, {}, 0.f, false,
              {{1.5f, 1.f}, {1.5f, 1.f}, {1.5f, 1.f}}, 1, true},
        Route{"fastFollowerOfAStandingLeader", small, false, {2.9f, 5.f}, 100.f, 0.5f, 16, true, {5.f, 5.f}, {}, 0.f,
              true, {{4.5f, 5.f}, {5.f, 5.f}, {5.f, 5.f}, {5.f, 5.f}}, 0, true},
        // Ends on the leader where it stands after its own move (5.936), then follows it at
        // sqrt(2) from behind.
        Route{"fastFollowerMeetingItsLeader", small, false, {2.9f, 5.f}, 100.f, 0.5f, 16, true, {6.f, 5.f},
              {-1.f, 0.f}, 2.f, true,
              {{4.5f, 5.f}, {0x1.7be76cp+2, 5.f}, {0x1.7a74b2p+2, 5.f}, {0x1.7901f8p+2, 5.f}, {0x1.778f3ep+2, 5.f}},
              0, true},
        // Ends where the leader stood before its move (5.968).
        Route{"fastFollowerMovingBeforeItsLeader", small, false, {2.9f, 5.f}, 100.f, 0.5f, 16, true, {6.f, 5.f},
              {-1.f, 0.f}, 2.f, false,
              {{4.5f, 5.f}, {0x1.7df3b6p+2, 5.f}, {0x1.7c80fcp+2, 5.f}, {0x1.7b0e42p+2, 5.f}, {0x1.799b88p+2, 5.f}},
              0, true},
        // Ends on the leader at 9.98 instead of wrapping past it to 0.6; when the leader wraps,
        // it is followed the long way round.
        Route{"fastFollowerOfALeaderThatWraps", small, true, {9.f, 5.f}, 100.f, 0.5f, 16, true, {9.9f, 5.f},
              {1.f, 0.f}, 5.f, true,
              {{0x1.3f5c28p+3, 5.f}, {0x1.0c28f4p+3, 5.f}, {0x1.b1eb82p+2, 5.f}, {0x1.4b851cp+2, 5.f},
               {0x1.ca3d6cp+1, 5.f}, {0x1.fae13ep+0, 5.f}, {0x1.d70a1ep-2, 5.f}, {0x1.fbacdep-2, 5.f},
               {0x1.1027cep-1, 5.f}},
              0, true},
        // Ends on the point at 10.05, which wraps to 0.05; from there the point lies 10 ahead.
        Route{"aPointBeyondTheEdgeWhileWrapping", small, true, {9.8f, 5.f}, 20.f, 0.1f, 16, false, {10.05f, 5.f}, {},
              0.f, false, {{0x1.999ap-5, 5.f}, {0x1.7ae156p-2, 5.f}, {0x1.6147b6p-1, 5.f}, {0x1.028f6p+0, 5.f}}, 0,
              false},
        Route{"aPointBeyondTheEdge", small, false, {9.8f, 5.f}, 20.f, 0.1f, 16, false, {10.05f, 5.f}, {}, 0.f, false,
              {{9.8f, 5.f}, {9.8f, 5.f}, {9.8f, 5.f}}, 1, false},
    })
        expectWalked(r);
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
