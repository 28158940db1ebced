#pragma once
// The fixed-step frame loop, free of SDL, GL and Python: the window supplies the clock and
// the phases through LoopHooks, so tests can drive it with a fake clock.
#include <cstdint>

// The loop's state and settings; a Window carries them as its own members.
struct LoopState {
    bool running = false;
    bool closeRequested = false;
    int32_t frameTime = 0;               // ms, length of the previous loop turn
    int32_t simulationStepTime = 16;     // simulated ms per step
    int64_t simulationTime = 0;          // simulated ms so far: 64 bits never wrap
    float simulationSpeedFactor = 1.0f;  // simulated ms per real ms
    int32_t lastRenderTime = 0;          // ms of the previous frame's update, render and present
    float minFPSForAcceleratedSim = 30.0f;
    bool paused = false;
    float simulationAccumulator = 0.0f;  // simulated ms owed and not yet stepped
};

// A single frame never runs more steps than this, whatever the speed factor asks; the time
// of the steps given up is dropped like that of the frame-rate rule.
constexpr int32_t maxSimulationStepsPerFrame = 10000;

class LoopHooks {
public:
    virtual ~LoopHooks() = default;
    virtual uint32_t ticks() = 0;  // millisecond clock
    virtual void beginRun() {}
    virtual void simulationStep(int32_t stepMs) = 0;
    virtual void updateVisuals(int32_t frameMs) = 0;
    virtual void renderAndPresent() = 0;
    // Runs once when the loop ends, normally or by an exception; must not throw.
    virtual void endRun() noexcept {}
};

extern const char* const nestedRunMessage;

// std::invalid_argument when nbSteps > 0 and the settings can never run a step: a step time of 0
// or below, or a speed factor that is negative or not a finite number. A factor of 0 passes: the
// run then waits for its steps, as when paused.
void checkStepsCanBeCounted(const LoopState& state, int32_t nbSteps);

// Adds the frame's time at `factor` to the accumulator. A negative, NaN or infinite factor adds
// nothing, and the accumulator stays a finite number whatever the factor.
void oweFrameTime(LoopState& state, float factor);

// Number of whole steps due for the accumulator, bounded by maxSimulationStepsPerFrame; a step
// time of 0 or below, or an accumulator that is not a finite number, gives 0. When the bound
// cuts the count, the time of the steps beyond it leaves the accumulator.
int32_t takeStepsDue(LoopState& state);

// Runs frames until close() is requested or nbSteps steps have run (negative: no limit). A frame
// owes its time through oweFrameTime. A step that pauses, changes the speed factor or finds
// the frame too slow ends the frame's simulation phase, whose steps not run are dropped with their
// time; a close request does not: the frame runs all its phases.
// Refuses a nested call with a runtime error, and settings that can never count the steps down,
// at the start and at every frame (checkStepsCanBeCounted). On any way out, endRun is called and the
// running and close flags are cleared; an exception goes on unchanged.
void runLoop(LoopState& state, LoopHooks& hooks, int32_t nbSteps);
