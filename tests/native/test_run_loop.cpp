// The fixed-step loop driven by a fake millisecond clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/RunLoop.h"
#include "engine/Timer.h"
#include "engine/TimerQueue.h"

namespace {

// Each frame lasts `frameMs` from one frame start to the next (longer when its steps and render
// take more): the idle time is added when the loop reads the clock for the next frame start,
// so it counts in frameTime but not in lastRenderTime.
struct FakeHooks : LoopHooks {
    LoopState& state;
    uint32_t now = 1000;
    int32_t frameMs = 16;
    int32_t renderMs = 0;     // time of the update, render and present phases
    int32_t stepMs = 0;       // time each simulation step takes
    uint32_t frameBegin = 0;
    int padOnCall = 0;
    int frames = 0;
    int maxFrames = 1000;     // the fake closes the window after that many frames
    std::vector<int> stepsPerFrame;
    std::vector<std::string> calls;
    std::function<void(int step)> onStep;
    std::function<void()> onUpdate;

    explicit FakeHooks(LoopState& s) : state(s) {}

    uint32_t ticks() override {
        if (padOnCall > 0 && --padOnCall == 0) {
            if (now - frameBegin < static_cast<uint32_t>(frameMs)) now = frameBegin + static_cast<uint32_t>(frameMs);
            frameBegin = now;
        }
        return now;
    }
    void beginRun() override {
        calls.push_back("begin");
        frameBegin = now;
        padOnCall = 1;  // the next read is the first frame start
        stepsPerFrame.assign(1, 0);
    }
    void simulationStep(int32_t ms) override {
        calls.push_back("step " + std::to_string(ms));
        ++stepsPerFrame.back();
        now += static_cast<uint32_t>(stepMs);
        if (onStep) onStep(stepsPerFrame.back());
    }
    void updateVisuals(int32_t frame) override {
        calls.push_back("update " + std::to_string(frame));
        if (onUpdate) onUpdate();
    }
    void renderAndPresent() override {
        calls.push_back("render");
        now += static_cast<uint32_t>(renderMs);
        padOnCall = 2;  // after the render time read, the next frame start
        if (++frames >= maxFrames) state.closeRequested = true;
        stepsPerFrame.push_back(0);
    }
    void endRun() noexcept override { calls.push_back("end"); }

    // Steps of the frames that ran.
    std::vector<int> steps() const { return {stepsPerFrame.begin(), stepsPerFrame.end() - 1}; }
};

struct CountingCallback : TimerCallback {
    explicit CountingCallback(std::int64_t& count) : count(count) {}
    void call() override { ++count; }
    std::int64_t& count;
};

} // namespace

TEST(RunLoop, RemainderCarriesOverAcrossFrames) {
    // 50 ms frames of 16 ms steps with a 10 ms render: seven frames of 3 steps with the
    // remainder growing by 2 ms, then one of 4 steps that leaves nothing.
    LoopState s;
    FakeHooks h(s);
    h.frameMs = 50;
    h.renderMs = 10;
    h.maxFrames = 8;
    std::vector<float> remainders;
    h.onUpdate = [&] { remainders.push_back(s.simulationAccumulator); };
    runLoop(s, h, -1);
    EXPECT_EQ(h.steps(), (std::vector<int>{3, 3, 3, 3, 3, 3, 3, 4}));
    EXPECT_EQ(remainders, (std::vector<float>{2, 4, 6, 8, 10, 12, 14, 0}));
    EXPECT_EQ(s.simulationTime, 25 * 16);
    EXPECT_EQ(s.frameTime, 50);
    EXPECT_EQ(s.lastRenderTime, 10);
}

TEST(RunLoop, StepCountEndsTheLoopInTheFrameThatReachesIt) {
    // run(4) with 40 ms frames: 2 steps, then 2 of the 3 due; that frame is still updated and
    // rendered, and the step not run stays owed.
    LoopState s;
    FakeHooks h(s);
    h.frameMs = 40;
    runLoop(s, h, 4);
    EXPECT_EQ(h.steps(), (std::vector<int>{2, 2}));
    EXPECT_EQ(s.simulationTime, 4 * 16);
    EXPECT_FLOAT_EQ(s.simulationAccumulator, 16.0f);
    ASSERT_GE(h.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(h.calls.end() - 3, h.calls.end()),
              (std::vector<std::string>{"update 40", "render", "end"}));
    EXPECT_FALSE(s.running);
}

TEST(RunLoop, FramesWithoutStepsDoNotCount) {
    LoopState s;
    FakeHooks h(s);
    h.frameMs = 5;  // a step every third or fourth frame
    runLoop(s, h, 2);
    EXPECT_EQ(s.simulationTime, 32);
    EXPECT_EQ(h.frames, 7);  // 35 ms for 32 ms of steps
}

TEST(RunLoop, ZeroStepsOrCloseRequestedRunsNoFrame) {
    for (bool closeFirst : {false, true}) {
        LoopState s;
        s.closeRequested = closeFirst;
        FakeHooks h(s);
        runLoop(s, h, closeFirst ? -1 : 0);
        EXPECT_EQ(h.calls, (std::vector<std::string>{"begin", "end"}));
        EXPECT_FALSE(s.closeRequested);
        EXPECT_FALSE(s.running);
    }
}

TEST(RunLoop, CloseDuringAFrameFinishesThatFrame) {
    LoopState s;
    FakeHooks h(s);
    h.onStep = [&](int) { s.closeRequested = true; };
    runLoop(s, h, -1);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"begin", "step 16", "update 16", "render", "end"}));
    EXPECT_FALSE(s.closeRequested);
}

TEST(RunLoop, SlowRenderLimitsEveryFrameToOneStep) {
    // 40 ms of render alone exceeds 1000 / 30: once it was measured, one step a frame,
    // whatever the speed factor, and the simulation falls behind.
    LoopState s;
    s.simulationSpeedFactor = 8.0f;
    FakeHooks h(s);
    h.renderMs = 40;
    h.frameMs = 40;
    h.maxFrames = 5;
    runLoop(s, h, -1);
    EXPECT_EQ(h.steps(), (std::vector<int>{20, 1, 1, 1, 1}));
}

TEST(RunLoop, StepDroppingRemovesTheDroppedTime) {
    // Factor 10 and a 16 ms frame: 10 steps due. After the third step 20 ms have passed and
    // the previous render took 5 ms: e = 20 * 3 / 2 = 30, 30 + 5 > 33.3, so 7 steps are
    // dropped and 112 ms leave the accumulator.
    LoopState s;
    s.simulationSpeedFactor = 10.0f;
    s.lastRenderTime = 5;
    FakeHooks h(s);
    h.maxFrames = 1;
    h.onStep = [&](int step) { h.now += (step == 1 ? 0 : 10); };
    float left = -1;
    h.onUpdate = [&] { left = s.simulationAccumulator; };
    runLoop(s, h, -1);
    EXPECT_EQ(h.steps(), (std::vector<int>{3}));
    EXPECT_FLOAT_EQ(left, 160.0f - 48.0f - 112.0f);
}

TEST(RunLoop, TimeTestOffForNonPositiveOrNaNMinFPS) {
    for (float minFPS : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        LoopState s;
        s.minFPSForAcceleratedSim = minFPS;
        s.simulationSpeedFactor = 10.0f;
        s.lastRenderTime = 1000;
        FakeHooks h(s);
        h.stepMs = 100;  // every step far too slow
        h.maxFrames = 1;
        runLoop(s, h, -1);
        EXPECT_EQ(h.steps(), (std::vector<int>{10})) << minFPS;
    }
}

TEST(RunLoop, SpeedChangeDuringAStepEndsThePhase) {
    LoopState s;
    s.simulationSpeedFactor = 4.0f;
    FakeHooks h(s);
    h.maxFrames = 2;
    h.onStep = [&](int step) { if (h.frames == 0 && step == 2) s.simulationSpeedFactor = 2.0f; };
    runLoop(s, h, -1);
    // 4 due, 2 run and 2 dropped; then 16 ms at factor 2.
    EXPECT_EQ(h.steps(), (std::vector<int>{2, 2}));
    EXPECT_FLOAT_EQ(s.simulationAccumulator, 0.0f);
}

// A step that pauses or changes the speed ends the frame's steps there, and the frame still updates
// and renders; a close request lets the frame run all the steps it owes.
TEST(RunLoop, ASettingChangedByAStepEndsThePhaseButCloseDoesNot) {
    struct Case {
        const char* name;
        std::function<void(LoopState&)> change;
        std::vector<int> steps;  // of each frame that ran
        float owedAfter;         // the accumulator once the run ended
    };
    const Case cases[] = {
        {"pause", [](LoopState& s) { s.paused = true; }, {3, 0, 0}, 0.0f},
        {"speed to 0", [](LoopState& s) { s.simulationSpeedFactor = 0.0f; }, {3, 0, 0}, 0.0f},
        {"speed to 1", [](LoopState& s) { s.simulationSpeedFactor = 1.0f; }, {3, 1, 1}, 0.0f},
        {"close", [](LoopState& s) { s.closeRequested = true; }, {8}, 0.0f},
    };
    for (const Case& c : cases) {
        LoopState s;
        s.simulationSpeedFactor = 8.0f;  // 8 steps due in each 16 ms frame
        FakeHooks h(s);
        h.maxFrames = 3;
        h.onStep = [&](int step) { if (h.frames == 0 && step == 3) c.change(s); };
        runLoop(s, h, -1);
        EXPECT_EQ(h.steps(), c.steps) << c.name;
        EXPECT_FLOAT_EQ(s.simulationAccumulator, c.owedAfter) << c.name;
        // The frame of the change was updated and rendered after its last step.
        const std::vector<std::string> firstFrameEnd = {"step 16", "update 16", "render"};
        const auto end = std::find(h.calls.begin(), h.calls.end(), "render") + 1;
        ASSERT_GE(end - h.calls.begin(), 3) << c.name;
        EXPECT_EQ(std::vector<std::string>(end - 3, end), firstFrameEnd) << c.name;
        EXPECT_EQ(h.frames, int(c.steps.size())) << c.name;
    }
}

TEST(RunLoop, PausedRunsNoStepButKeepsRendering) {
    LoopState s;
    s.paused = true;
    FakeHooks h(s);
    h.maxFrames = 4;
    runLoop(s, h, -1);
    EXPECT_EQ(h.steps(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(s.simulationTime, 0);
    EXPECT_EQ(s.frameTime, 16);
    EXPECT_EQ(h.frames, 4);
}

// Settings that must give a bounded frame and no undefined arithmetic.
struct Degenerate {
    const char* name;
    float factor;
    int32_t stepTime;
    int expectedSteps;  // in the first frame
};

void PrintTo(const Degenerate& d, std::ostream* os) {
    *os << "factor " << d.factor << ", step " << d.stepTime << " ms";
}

class RunLoopDegenerate : public ::testing::TestWithParam<Degenerate> {};

TEST_P(RunLoopDegenerate, FrameStaysBounded) {
    const Degenerate& d = GetParam();
    LoopState s;
    s.simulationSpeedFactor = d.factor;
    s.simulationStepTime = d.stepTime;
    s.minFPSForAcceleratedSim = 0.0f;  // nothing but the bound stops the steps
    FakeHooks h(s);
    h.maxFrames = 2;
    runLoop(s, h, -1);
    std::vector<int> steps = h.steps();
    EXPECT_EQ(steps[0], d.expectedSteps);
    // The accumulator stays a number: a frame that stepped is followed by another.
    EXPECT_EQ(steps[1], d.expectedSteps ? maxSimulationStepsPerFrame : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RunLoopDegenerate,
    ::testing::Values(Degenerate{"zeroStepTime", 1.0f, 0, 0}, Degenerate{"negativeStepTime", 1.0f, -16, 0},
                      Degenerate{"nanFactor", std::numeric_limits<float>::quiet_NaN(), 16, 0},
                      Degenerate{"infiniteFactor", std::numeric_limits<float>::infinity(), 16, 0},
                      Degenerate{"hugeFactor", 1e30f, 16, maxSimulationStepsPerFrame},
                      Degenerate{"largeFactor", 1e6f, 16, maxSimulationStepsPerFrame},
                      // Finite, but the frame's time at it is not.
                      Degenerate{"overflowingFactor", std::numeric_limits<float>::max(), 16,
                                 maxSimulationStepsPerFrame},
                      Degenerate{"negativeFactor", -3.0f, 16, 0}),
    [](const ::testing::TestParamInfo<Degenerate>& info) { return std::string(info.param.name); });

TEST(RunLoop, CountedRunRefusesSettingsThatNeverStep) {
    struct Case {
        const char* name;
        int32_t stepTime;
        float factor;
    };
    const Case cases[] = {{"zero step", 0, 1.0f},
                          {"negative step", -16, 1.0f},
                          {"NaN factor", 16, std::numeric_limits<float>::quiet_NaN()},
                          {"infinite factor", 16, std::numeric_limits<float>::infinity()},
                          {"minus infinite factor", 16, -std::numeric_limits<float>::infinity()},
                          {"negative factor", 16, -1.0f},
                          {"barely negative factor", 16, -1e-30f}};
    for (const Case& c : cases) {
        LoopState s;
        s.simulationStepTime = c.stepTime;
        s.simulationSpeedFactor = c.factor;
        FakeHooks h(s);
        h.maxFrames = 2;
        EXPECT_THROW(runLoop(s, h, 3), std::invalid_argument) << c.name;
        EXPECT_TRUE(h.calls.empty()) << c.name;  // refused before the run begins
        EXPECT_FALSE(s.running) << c.name;
        // Without a count the loop runs frames until it is closed.
        EXPECT_NO_THROW(runLoop(s, h, -1)) << c.name;
        EXPECT_EQ(h.frames, 2) << c.name;
    }
}

TEST(RunLoop, SettingsChangedDuringACountedRunEndIt) {
    struct Case {
        const char* name;
        int32_t stepTime;
        float factor;
    };
    const Case cases[] = {{"zero step", 0, 1.0f},
                          {"NaN factor", 16, std::numeric_limits<float>::quiet_NaN()},
                          {"negative factor", 16, -2.0f}};
    for (const Case& c : cases) {
        LoopState s;
        FakeHooks h(s);
        h.onStep = [&](int) {
            if (s.simulationTime < 32) return;
            s.simulationStepTime = c.stepTime;
            s.simulationSpeedFactor = c.factor;
        };
        EXPECT_THROW(runLoop(s, h, 100), std::invalid_argument) << c.name;
        EXPECT_EQ(h.calls.back(), "end") << c.name;
        EXPECT_FALSE(s.running) << c.name;
        EXPECT_LT(h.frames, 5) << c.name;
    }
}

// Ten frames at a factor that owes nothing, then factor 1: the first 16 ms frame steps at once,
// and a remainder held before those frames is kept. A NaN or infinite factor once left the
// accumulator NaN or infinite, and no step ran again.
TEST(RunLoop, FactorsThatOweNothingLeaveTheAccumulatorToTheNextFiniteOne) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float factor;
    } const cases[] = {{"negative", -4.0f}, {"NaN", std::numeric_limits<float>::quiet_NaN()},
                       {"infinite", inf}, {"minus infinite", -inf}};
    for (const Case& c : cases) {
        LoopState s;
        s.simulationSpeedFactor = c.factor;
        s.simulationAccumulator = 5.0f;
        FakeHooks h(s);
        h.maxFrames = 12;
        std::vector<float> accumulators;
        h.onUpdate = [&] {
            accumulators.push_back(s.simulationAccumulator);
            if (h.frames == 9) s.simulationSpeedFactor = 1.0f;
        };
        runLoop(s, h, -1);
        EXPECT_EQ(h.steps(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1})) << c.name;
        EXPECT_EQ(accumulators.front(), 5.0f) << c.name;
        EXPECT_EQ(accumulators.back(), 5.0f) << c.name;
    }
}

// The case: one frame at NaN or infinity, set by a hook, then 1.0 again.
TEST(RunLoop, OneFrameAtANonFiniteFactorStopsNoStepAfterIt) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float factor : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
        LoopState s;
        FakeHooks h(s);
        h.maxFrames = 4;
        h.onUpdate = [&] { s.simulationSpeedFactor = h.frames == 0 ? factor : 1.0f; };
        runLoop(s, h, -1);
        EXPECT_EQ(h.steps(), (std::vector<int>{1, 0, 1, 1})) << factor;
        EXPECT_EQ(s.simulationAccumulator, 0.0f) << factor;
    }
}

TEST(RunLoop, CountedRunWaitsForItsStepsWhilePausedOrAtFactorZero) {
    // Neither is refused: frames go on without steps until the game lets time run again.
    for (bool pause : {true, false}) {
        LoopState s;
        if (pause)
            s.paused = true;
        else
            s.simulationSpeedFactor = 0.0f;
        FakeHooks h(s);
        h.onUpdate = [&] {
            if (h.frames == 49) {
                s.paused = false;
                s.simulationSpeedFactor = 1.0f;
            }
        };
        runLoop(s, h, 3);
        EXPECT_EQ(h.frames, 53) << pause;  // 50 frames without a step, then one step a frame
        EXPECT_EQ(s.simulationTime, 48) << pause;
    }
}

TEST(RunLoop, BoundedFrameDropsTheExcessTime) {
    LoopState s;
    s.simulationAccumulator = 1e9f + 5.0f;
    EXPECT_EQ(takeStepsDue(s), maxSimulationStepsPerFrame);
    // Left: the bounded steps plus less than one step.
    EXPECT_GE(s.simulationAccumulator, maxSimulationStepsPerFrame * 16.0f);
    EXPECT_LT(s.simulationAccumulator, (maxSimulationStepsPerFrame + 1) * 16.0f);
    s.simulationAccumulator = 47.0f;
    EXPECT_EQ(takeStepsDue(s), 2);
    EXPECT_EQ(s.simulationAccumulator, 47.0f);
}

TEST(RunLoop, NestedRunIsRefusedWithoutDisturbingTheLoop) {
    LoopState s;
    FakeHooks h(s);
    h.maxFrames = 2;
    std::string refused;
    h.onUpdate = [&] {
        try {
            runLoop(s, h, 1);
        } catch (const std::runtime_error& e) {
            refused = e.what();
        }
    };
    runLoop(s, h, -1);
    EXPECT_EQ(refused, nestedRunMessage);
    EXPECT_EQ(h.frames, 2);
    EXPECT_EQ(std::count(h.calls.begin(), h.calls.end(), "end"), 1);
    EXPECT_FALSE(s.running);
}

TEST(RunLoop, ExceptionRunsTheEndActionsAndGoesOn) {
    LoopState s;
    FakeHooks h(s);
    h.onStep = [&](int) { throw std::logic_error("from a step"); };
    try {
        runLoop(s, h, -1);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "from a step");
    }
    EXPECT_EQ(h.calls.back(), "end");
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.closeRequested);
    // The loop itself holds nothing: it runs again.
    h.onStep = nullptr;
    runLoop(s, h, 1);
    EXPECT_EQ(s.simulationTime, 32);
}

TEST(RunLoop, SimulationTimeRunsOnPastThe32BitRange) {
    LoopState s;
    s.simulationTime = 2147483647 - 8;
    FakeHooks h(s);
    h.maxFrames = 1;
    runLoop(s, h, -1);
    EXPECT_EQ(s.simulationTime, std::int64_t(2147483647) - 8 + 16);
}

// Steps of 2^28 ms reach 2^31 ms after 8 of them: a 60 s timer fired from the steps, against the
// simulation clock, keeps its pace over the whole run.
TEST(RunLoop, SimulationTimersKeepFiringPastThe32BitRange) {
    LoopState s;
    s.simulationStepTime = 1 << 28;
    s.simulationSpeedFactor = float(1 << 28) / 16.0f;  // one step a 16 ms frame
    FakeHooks h(s);
    TimerQueue timers;
    std::int64_t fired = 0;
    timers.add(std::make_shared<Timer>(std::make_shared<CountingCallback>(fired), 60.0f, true, false), 0);
    std::vector<std::int64_t> firedByStep;
    h.onStep = [&](int) {
        timers.process(s.simulationTime);
        firedByStep.push_back(fired);
    };
    runLoop(s, h, 16);
    ASSERT_EQ(firedByStep.size(), 16u);
    EXPECT_EQ(s.simulationTime, std::int64_t(16) << 28);
    // Due at 60 s, 120 s, ...: those before each step's time (the pass fires what is due before now).
    for (std::size_t i = 0; i < firedByStep.size(); ++i) {
        const std::int64_t now = std::int64_t(i + 1) << 28;
        EXPECT_EQ(firedByStep[i], (now - 1) / 60000) << "step " << i + 1;
    }
}
