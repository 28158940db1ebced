// The per-step rules of units: turn wrapping, orientation sectors, move candidates and the
// animation clock, driven with plain values.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "units/UnitMotion.h"

using namespace unitmotion;

namespace {

// Quiet NaN and infinity are fed to each function to check that non-finite input collapses to a
// fixed result instead of spreading into later steps.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Whole turns are added or removed: -90 gains one turn to give 270, 725 loses two turns to give 5,
// and exactly 360 gives 0 rather than 360.
TEST(TurnWrap, WholeTurnsAreRemovedAndNonFiniteAnglesGiveZero) {
    EXPECT_EQ(wrapTurn(-90.f), 270.f);
    EXPECT_EQ(wrapTurn(725.f), 5.f);
    EXPECT_EQ(wrapTurn(360.f), 0.f);
    EXPECT_EQ(wrapTurn(-720.f), 360.f);  // -720 + (720 + 360) by the rule
    EXPECT_EQ(wrapTurn(kNaN), 0.f);
    EXPECT_EQ(wrapTurn(kInf), 0.f);
    EXPECT_EQ(wrapTurn(-kInf), 0.f);
    // Far beyond int's range of turns.
    const float big = wrapTurn(3e20f);
    // At 3e20 a float step is far wider than a turn, so no exact remainder is meaningful and only
    // the range is checked.
    EXPECT_GE(big, 0.f);
    EXPECT_LT(big, 360.f);
    const float bigNegative = wrapTurn(-3e20f);
    EXPECT_GE(bigNegative, 0.f);
    EXPECT_LT(bigNegative, 360.f);
}

// One row: an orientation in degrees, a sector count n and the sector index that orientationIndex
// must return.
struct SectorCase {
    float orientation;
    int n;
    int expected;
};

class OrientationSector : public ::testing::TestWithParam<SectorCase> {};

// Per the cases below, sectors are 360/n wide and centred on multiples of that width, and the
// index falls as the angle rises. For n = 8, 90/45 = 2 gives 8 - 2 = 6, and 337.6/45 ≈ 7.50 rounds
// to 8, which gives 0.
TEST_P(OrientationSector, CountsAgainstTheRotation) {
    EXPECT_EQ(orientationIndex(GetParam().orientation, GetParam().n), GetParam().expected);
}

// The pairs 22.4/22.6 and 337.4/337.6 straddle the half-sector edges at 22.5 and 337.5. A single
// sector always gives 0, and NaN falls to 0.
INSTANTIATE_TEST_SUITE_P(Sectors, OrientationSector,
                         ::testing::Values(SectorCase{0.f, 8, 0}, SectorCase{45.f, 8, 7}, SectorCase{90.f, 8, 6},
                                           SectorCase{22.4f, 8, 0}, SectorCase{22.6f, 8, 7},
                                           SectorCase{337.4f, 8, 1}, SectorCase{337.6f, 8, 0},
                                           SectorCase{359.9f, 8, 0}, SectorCase{kNaN, 8, 0},
                                           SectorCase{200.f, 1, 0}, SectorCase{359.f, 1, 0}));

// A 3-4-5 vector has length 5, so (3, 4) maps to exactly (0.6, 0.8). Zero, NaN and infinite input
// all yield the zero vector rather than a division result.
TEST(Normalize, ZeroAndNonFiniteVectorsGiveZero) {
    EXPECT_EQ(normalizeOrZero(glm::vec2(3.f, 4.f)), glm::vec2(0.6f, 0.8f));
    EXPECT_EQ(normalizeOrZero(glm::vec2(0.f)), glm::vec2(0.f));
    EXPECT_EQ(normalizeOrZero(glm::vec2(kNaN, 1.f)), glm::vec2(0.f));
    EXPECT_EQ(normalizeOrZero(glm::vec2(kInf, 0.f)), glm::vec2(0.f));
}

// One move: start, direction, speed, whether the map wraps, and the expected flags. `to` is only
// checked when the move is accepted.
struct MoveCase {
    const char* name;
    glm::vec2 from;
    glm::vec2 direction;
    float speed;
    bool wrap;
    bool accepted;
    bool wrapped;
    glm::vec2 to;
};

class Move : public ::testing::TestWithParam<MoveCase> {};

// A 10 x 10 cell map whose cell (5, 5) is not navigable.
TEST_P(Move, OnATenByTenMap) {
    // Each case builds a fresh map, so no case sees another's navigation changes.
    const MoveCase& c = GetParam();
    std::vector<bool> navigation(100, true);
    // Index 5 * 10 + 5 = 55 is cell (5, 5) whichever axis is the row.
    navigation[5 * 10 + 5] = false;
    // With 1000 ms the step equals the speed. In the case "inside", (1, 1) + 2 * (1, 0) gives (3,
    // 1).
    const MoveResult r = planMove(c.from, c.direction, c.speed, 1000, glm::ivec2(11, 11), c.wrap, navigation);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.wrapped, c.wrapped);
    if (c.accepted) {
        EXPECT_NEAR(r.position.x, c.to.x, 1e-5f);
        EXPECT_NEAR(r.position.y, c.to.y, 1e-5f);
    }
}

// 9.9 + 0.2 = 10.1 lies past the edge. It is refused without wrapping and becomes 0.1 with
// wrapping, and 0.1 - 0.2 wraps likewise to 9.9. A candidate of exactly 10 is neither wrapped nor
// accepted. A step from x = 4.5 to 5.5 lands in cell (5, 5) and is refused even on a wrapping map.
// Any non-finite speed, direction or position is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Move,
    ::testing::Values(
        MoveCase{"inside", {1.f, 1.f}, {1.f, 0.f}, 2.f, false, true, false, {3.f, 1.f}},
        MoveCase{"offTheEdge", {9.9f, 1.f}, {1.f, 0.f}, 0.2f, false, false, false, {}},
        MoveCase{"wrapsAcrossTheEdge", {9.9f, 1.f}, {1.f, 0.f}, 0.2f, true, true, true, {0.1f, 1.f}},
        MoveCase{"wrapsBelowZero", {1.f, 0.1f}, {0.f, -1.f}, 0.2f, true, true, true, {1.f, 9.9f}},
        MoveCase{"exactlyAtTheEdgeIsNotWrappedAndRefused", {9.f, 1.f}, {1.f, 0.f}, 1.f, true, false, false, {}},
        MoveCase{"intoABlockedCell", {4.5f, 5.5f}, {1.f, 0.f}, 1.f, false, false, false, {}},
        MoveCase{"intoABlockedCellWhileWrapping", {4.5f, 5.5f}, {1.f, 0.f}, 1.f, true, false, false, {}},
        MoveCase{"notANumberSpeed", {1.f, 1.f}, {1.f, 0.f}, kNaN, true, false, false, {}},
        MoveCase{"infiniteSpeed", {1.f, 1.f}, {1.f, 0.f}, kInf, true, false, false, {}},
        MoveCase{"notANumberDirection", {1.f, 1.f}, {kNaN, 0.f}, 1.f, false, false, false, {}},
        MoveCase{"notANumberPosition", {kNaN, 1.f}, {1.f, 0.f}, 1.f, true, false, false, {}},
        MoveCase{"infinitePosition", {-kInf, 1.f}, {1.f, 0.f}, 1.f, true, false, false, {}},
        MoveCase{"infiniteBackwards", {1.f, 1.f}, {-1.f, 0.f}, kInf, true, false, false, {}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// One move made with a target pointer, compared with the same move made without one.
struct TargetMoveCase {
    const char* name;
    glm::vec2 from;
    glm::vec2 direction;
    float speed;
    bool wrap;
    glm::vec2 target;
    bool endsOnTarget;  // else the move is the one without a target, bit for bit
    bool accepted;
    bool wrapped;
};

class MoveTowardsATarget : public ::testing::TestWithParam<TargetMoveCase> {};

// The same map; one second of movement.
TEST_P(MoveTowardsATarget, NeverEndsPastIt) {
    // The untargeted move is computed first so that every case has a baseline for the outcome with
    // no target.
    const TargetMoveCase& c = GetParam();
    std::vector<bool> navigation(100, true);
    navigation[5 * 10 + 5] = false;
    // No target argument here, so this is the reference the targeted call must equal whenever it
    // does not end on the target.
    const MoveResult free = planMove(c.from, c.direction, c.speed, 1000, glm::ivec2(11, 11), c.wrap, navigation);
    const MoveResult r =
        planMove(c.from, c.direction, c.speed, 1000, glm::ivec2(11, 11), c.wrap, navigation, &c.target);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.wrapped, c.wrapped);
    if (c.endsOnTarget) {
        EXPECT_EQ(r.unwrapped, c.target);
    } else {
        // Compared as bits: NaN candidates included.
        EXPECT_EQ(std::memcmp(&r.unwrapped, &free.unwrapped, sizeof r.unwrapped), 0);
        EXPECT_EQ(std::memcmp(&r.position, &free.position, sizeof r.position), 0);
    }
}

// The step from (1, 1) is 2 along x, so the free candidate is (3, 1). A target at 4 is not
// reached, and a target at 3 is met without being passed, so both keep the free move. A target at
// 2 would be passed, so the unit ends on it. With direction (0.6, 0.8) and step 10, the target
// (2.2, 2.6) is 2 units ahead and is taken. A negative speed walks away from the target and is
// left alone. Off the line, (2, 3) is √5 ≈ 2.24 away, beyond the step of 2, so the move stays
// free. (2.5, 1.5) is √2.5 ≈ 1.58 away, within the step, so the unit ends on it. A target past the
// edge then wraps or is refused, and one in the blocked cell is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTowardsATarget,
    ::testing::Values(
        // From (1, 1) along x by 2.
        TargetMoveCase{"stopsShort", {1.f, 1.f}, {1.f, 0.f}, 2.f, false, {4.f, 1.f}, false, true, false},
        TargetMoveCase{"endsExactlyOnIt", {1.f, 1.f}, {1.f, 0.f}, 2.f, false, {3.f, 1.f}, false, true, false},
        TargetMoveCase{"wouldPassIt", {1.f, 1.f}, {1.f, 0.f}, 2.f, false, {2.f, 1.f}, true, true, false},
        TargetMoveCase{"wouldPassItDiagonally", {1.f, 1.f}, {0.6f, 0.8f}, 10.f, false, {2.2f, 2.6f}, true, true,
                       false},
        TargetMoveCase{"standsOnIt", {2.f, 1.f}, {1.f, 0.f}, 2.f, false, {2.f, 1.f}, true, true, false},
        TargetMoveCase{"walksAwayFromIt", {1.f, 1.f}, {1.f, 0.f}, -0.5f, false, {2.f, 1.f}, false, true, false},
        // A direction that no longer points at the target: past its line but farther than the
        // step, or within the step.
        TargetMoveCase{"besideTheWayBeyondTheStep", {1.f, 1.f}, {1.f, 0.f}, 2.f, false, {2.f, 3.f}, false, true,
                       false},
        TargetMoveCase{"besideTheWayWithinTheStep", {1.f, 1.f}, {1.f, 0.f}, 2.f, false, {2.5f, 1.5f}, true, true,
                       false},
        // Where it ends on the target, the edge and the cells decide as for any move.
        TargetMoveCase{"beyondTheEdgeWhileWrapping", {9.9f, 1.f}, {1.f, 0.f}, 0.3f, true, {10.05f, 1.f}, true, true,
                       true},
        TargetMoveCase{"beyondTheEdge", {9.9f, 1.f}, {1.f, 0.f}, 0.3f, false, {10.05f, 1.f}, true, false, false},
        TargetMoveCase{"inABlockedCell", {4.5f, 5.5f}, {1.f, 0.f}, 2.f, false, {5.5f, 5.5f}, true, false, false},
        TargetMoveCase{"infiniteSpeed", {1.f, 1.f}, {1.f, 0.f}, kInf, false, {2.f, 1.f}, false, false, false},
        TargetMoveCase{"notANumberSpeed", {1.f, 1.f}, {1.f, 0.f}, kNaN, false, {2.f, 1.f}, false, false, false},
        TargetMoveCase{"infinitelyFarTarget", {1.f, 1.f}, {1.f, 0.f}, 2.f, false, {kInf, 1.f}, false, true, false}),
    [](const ::testing::TestParamInfo<TargetMoveCase>& info) { return std::string(info.param.name); });

// The offset (0.3, 0.4) has length 0.5 and squared length 0.25. These two cases show the second
// argument being compared with the squared length using strict less-than.
TEST(ReachedTarget, WithinTheRadiusOrOnTheTarget) {
    EXPECT_TRUE(reachedTarget({0.3f, 0.4f}, 0.25f + 1e-6f));
    EXPECT_FALSE(reachedTarget({0.3f, 0.4f}, 0.25f));  // at the radius: not within
    // A radius of 0 is reached only on the target itself.
    EXPECT_TRUE(reachedTarget({0.f, 0.f}, 0.f));
    // Negative zero counts as being on the target.
    EXPECT_TRUE(reachedTarget({-0.f, 0.f}, 0.f));
    // 1e-30 squared underflows toward zero, yet the case is still not reached, so only an exactly
    // zero offset passes at radius 0.
    EXPECT_FALSE(reachedTarget({1e-30f, 0.f}, 0.f));
    EXPECT_FALSE(reachedTarget({kNaN, 0.f}, 1.f));
    // An offset of exactly zero is reached even with a NaN radius, while a NaN offset is never
    // reached.
    EXPECT_TRUE(reachedTarget({0.f, 0.f}, kNaN));
}

TEST(Move, KeepsTheCandidateBeforeWrapping) {
    const std::vector<bool> navigation(100, true);
    // 10 units per second for 20 ms is 0.2, so the candidate is 9.9 + 0.2 = 10.1. It wraps to 0.1,
    // and `unwrapped` keeps 10.1.
    const MoveResult r = planMove({9.9f, 5.f}, {1.f, 0.f}, 10.f, 20, glm::ivec2(11, 11), true, navigation);
    EXPECT_TRUE(r.wrapped);
    EXPECT_NEAR(r.unwrapped.x, 10.1f, 1e-5f);
    EXPECT_NEAR(r.position.x, 0.1f, 1e-5f);
    // 2 units per second for 16 ms.
    const MoveResult small = planMove({1.f, 1.f}, {1.f, 0.f}, 2.f, 16, glm::ivec2(11, 11), false, navigation);
    // 2 * 0.016 = 0.032. Elapsed milliseconds are turned into seconds before they scale the speed.
    EXPECT_NEAR(small.position.x - 1.f, 0.032f, 1e-6f);
}

// Builds timing for a sheet with several orientations (false) and fails the test if the sheet is
// rejected.
AnimationTiming timingOf(int rects, float seconds, int replayMs, float speed) {
    AnimationTiming t;
    EXPECT_TRUE(animationTiming(rects, false, seconds, replayMs, speed, t));
    return t;
}

// Runs steps of `ms` until `untilMs`, returning the start time of every frame change and the
// times at which a loop ended.
struct Trace {
    std::vector<std::pair<int, int>> frames;  // (time, frame)
    std::vector<int> ends;
};

// Time t is the end of each step. finishLoop runs right after a reported loop end and before the
// frame check, so a frame reset by the loop is recorded at that step.
Trace run(const AnimationTiming& timing, int ms, int untilMs) {
    Trace trace;
    AnimationClock clock;
    int last = clock.frame;
    for (int t = ms; t <= untilMs; t += ms) {
        if (advanceAnimation(timing, ms, clock)) {
            trace.ends.push_back(t);
            finishLoop(timing, clock);
        }
        if (clock.frame != last) trace.frames.emplace_back(t, clock.frame);
        last = clock.frame;
    }
    return trace;
}

TEST(AnimationClock, TenFramesOverOneSecondWithAHalfSecondReplayDelay) {
    // 80 rects: 10 frames in each of 8 orientations.
    const AnimationTiming timing = timingOf(80, 1.f, 500, 1.f);
    EXPECT_EQ(timing.count, 10);
    EXPECT_EQ(timing.frameMs, 100);
    EXPECT_EQ(timing.loopMs(), 1500);
    // With 16 ms steps each change arrives within 16 ms after its ideal time. Running until 4600
    // gives loop ends near 1500, 3000 and 4500.
    const Trace trace = run(timing, 16, 4600);
    ASSERT_GE(trace.frames.size(), 10u);
    for (int f = 1; f <= 9; ++f) {
        EXPECT_EQ(trace.frames[f - 1].second, f);
        EXPECT_GE(trace.frames[f - 1].first, f * 100);
        EXPECT_LT(trace.frames[f - 1].first, f * 100 + 16);
    }
    // Frame 9 shows from about 900 to 1000 ms and is held until 1500 ms.
    EXPECT_EQ(trace.frames[9].second, 0);
    EXPECT_GE(trace.frames[9].first, 1500);
    EXPECT_LT(trace.frames[9].first, 1516);
    ASSERT_EQ(trace.ends.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(trace.ends[k], 1500 * (k + 1));
        EXPECT_LT(trace.ends[k], 1500 * (k + 1) + 16);
    }
}

TEST(AnimationClock, SpeedDividesFramesButNotTheReplayDelay) {
    // At speed 2, 1000 ms / 2 / 10 frames = 50 ms per frame. The loop is 500 + 500 = 1000 ms,
    // since the 500 ms delay is not scaled.
    const AnimationTiming timing = timingOf(80, 1.f, 500, 2.f);
    EXPECT_EQ(timing.frameMs, 50);
    EXPECT_EQ(timing.loopMs(), 1000);
    EXPECT_EQ(run(timing, 10, 3000).ends, (std::vector<int>{1000, 2000, 3000}));
}

TEST(AnimationClock, WithoutReplayDelayFrameZeroFollowsTheLastFrame) {
    // With no delay the loop is 10 * 100 = 1000 ms. The return to frame 0 at 1000 ms is the last
    // change of the first loop.
    const AnimationTiming timing = timingOf(80, 1.f, 0, 1.f);
    const Trace trace = run(timing, 10, 2000);
    EXPECT_EQ(trace.ends, (std::vector<int>{1000, 2000}));
    std::vector<int> firstLoop;
    for (const auto& [t, f] : trace.frames)
        if (t <= 1000) firstLoop.push_back(f);
    EXPECT_EQ(firstLoop, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
}

TEST(AnimationClock, AStepLongerThanLoopsReportsOneEndAndLandsWhereTheTimeSays) {
    const AnimationTiming timing = timingOf(80, 1.f, 500, 1.f);
    struct Case {
        int ms;
        bool ends;
        int frame;
        int timeMs;
    };
    // From frame 0 at time 0; a loop is 1500 ms.
    for (const Case& c : {Case{1499, false, 9, 599}, Case{1500, true, 0, 0}, Case{1550, true, 0, 50},
                          Case{2 * 1500 + 320, true, 3, 20}, Case{1500 + 1200, true, 9, 300},
                          Case{2000000000, true, 5, 0}}) {
        AnimationClock clock;
        const bool ended = advanceAnimation(timing, c.ms, clock);
        EXPECT_EQ(ended, c.ends) << c.ms;
        if (ended) finishLoop(timing, clock);
        // 2e9 ms = 1333333 loops + 500 ms.
        EXPECT_EQ(clock.frame, c.frame) << c.ms;
        EXPECT_EQ(clock.timeMs, c.timeMs) << c.ms;
        EXPECT_LT(clock.frame, timing.count);
    }
}

TEST(AnimationClock, ACallbackThatRestartsTheClockIsLeftAlone) {
    const AnimationTiming timing = timingOf(80, 1.f, 0, 1.f);
    AnimationClock clock;
    ASSERT_TRUE(advanceAnimation(timing, 1030, clock));
    // finishLoop must not advance past a clock that was restarted between the reported end and the
    // call.
    clock = AnimationClock{0, 0};  // what startAnimation does
    finishLoop(timing, clock);
    EXPECT_EQ(clock.frame, 0);
    EXPECT_EQ(clock.timeMs, 0);
}

TEST(AnimationClock, FramesOutsideTheAnimationCountFromItsEnds) {
    // A frame left by another animation (or -1) never yields a frame outside this one.
    const AnimationTiming timing = timingOf(80, 1.f, 0, 1.f);
    // -1, 25 and 2^30 all lie outside frames 0 to 9.
    for (int frame : {-1, 25, 1 << 30}) {
        AnimationClock clock{frame, 0};
        if (advanceAnimation(timing, 16, clock)) finishLoop(timing, clock);
        EXPECT_GE(clock.frame, 0) << frame;
        EXPECT_LT(clock.frame, 10) << frame;
    }
}

// One timing input with its expected result. `replay` is the stored replayMs, and count, frameMs
// and replay are checked only when usable.
struct TimingCase {
    const char* name;
    int rects;
    bool oneOrientation;
    float seconds;
    int replayMs;
    float speed;
    bool usable;
    int count;
    int frameMs;
    int replay;
};

class TimingTable : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingTable, NeverDividesByZero) {
    const TimingCase& c = GetParam();
    AnimationTiming t;
    EXPECT_EQ(animationTiming(c.rects, c.oneOrientation, c.seconds, c.replayMs, c.speed, t), c.usable);
    if (!c.usable) return;
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.frameMs, c.frameMs);
    EXPECT_EQ(t.replayMs, c.replay);
    AnimationClock clock;
    // A single 16 ms step on each usable timing must keep the frame below count, including timings
    // with 1 ms frames.
    if (advanceAnimation(t, 16, clock)) finishLoop(t, clock);
    EXPECT_LT(clock.frame, t.count);
}

// Zero rects, or 7 rects for 8 orientations, are rejected. 5 rects with one orientation over 0.5 s
// give 100 ms frames, and 8 rects give one frame. Frames under 1 ms, zero duration and speeds that
// are huge, negative or NaN give 1 ms. A negative delay becomes 0. Endless duration and tiny speed
// are capped at 1 << 30 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimingTable,
    ::testing::Values(TimingCase{"noRects", 0, false, 1.f, 0, 1.f, false, 0, 0, 0},
                      TimingCase{"fewerRectsThanOrientations", 7, false, 1.f, 0, 1.f, false, 0, 0, 0},
                      TimingCase{"oneOrientation", 5, true, 0.5f, 0, 1.f, true, 5, 100, 0},
                      TimingCase{"frameUnderOneMillisecond", 80, false, 0.001f, 0, 1.f, true, 10, 1, 0},
                      TimingCase{"zeroDuration", 8, false, 0.f, 0, 1.f, true, 1, 1, 0},
                      TimingCase{"hugeSpeed", 8, false, 1.f, 0, 1e30f, true, 1, 1, 0},
                      TimingCase{"negativeSpeed", 8, false, 1.f, 0, -1.f, true, 1, 1, 0},
                      TimingCase{"notANumberSpeed", 8, false, 1.f, 0, kNaN, true, 1, 1, 0},
                      TimingCase{"negativeReplayDelay", 8, false, 1.f, -300, 1.f, true, 1, 1000, 0},
                      TimingCase{"endlessDuration", 8, false, kInf, 0, 1.f, true, 1, 1 << 30, 0},
                      TimingCase{"tinySpeed", 8, false, 1.f, 0, 1e-30f, true, 1, 1 << 30, 0}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

} // namespace
