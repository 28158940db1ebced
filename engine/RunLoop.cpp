#include "engine/RunLoop.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

const char* const nestedRunMessage =
    "Cannot call Window::run while the window is already running. Try using a Timer instead";

namespace {

int32_t elapsedSince(uint32_t now, uint32_t start) {
    return static_cast<int32_t>(now - start);
}

// Projected time of the frame's steps after step i (counted from 0) has run.
int32_t projectedStepsTime(int32_t elapsed, int32_t i) {
    if (i == 0) return elapsed;
    int64_t e = static_cast<int64_t>(elapsed) * (i + 1) / i;
    if (e > INT32_MAX) return INT32_MAX;
    if (e < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(e);
}

void simulationPhase(LoopState& s, LoopHooks& hooks, uint32_t frameStart, float startFactor,
                     int32_t& remaining) {
    const int32_t n = takeStepsDue(s);
    for (int32_t i = 0; i < n; ++i) {
        s.simulationTime += s.simulationStepTime;
        s.simulationAccumulator -= static_cast<float>(s.simulationStepTime);
        hooks.simulationStep(s.simulationStepTime);
        if (remaining > 0 && --remaining == 0) return;

        const int32_t e = projectedStepsTime(elapsedSince(hooks.ticks(), frameStart), i);
        const bool tooSlow =
            s.minFPSForAcceleratedSim > 0.0f &&
            static_cast<float>(static_cast<int64_t>(e) + s.lastRenderTime) > 1000.0f / s.minFPSForAcceleratedSim;
        // NaN on either side counts as a change.
        const bool factorChanged = !(s.simulationSpeedFactor == startFactor);
        // A pause set by a step holds from the next one, as a change of speed does.
        if (tooSlow || factorChanged || s.paused) {
            s.simulationAccumulator -= static_cast<float>(n - i - 1) * static_cast<float>(s.simulationStepTime);
            return;
        }
    }
}

} // namespace

void oweFrameTime(LoopState& s, float factor) {
    // Time does not run backwards: a negative factor owes no steps that a positive one would first
    // have to pay back. A NaN or infinite one owes nothing either: the accumulator would never be
    // a number again, and no step would run for the rest of the run.
    if (!std::isfinite(factor) || factor < 0.0f) return;
    const float owed = s.simulationAccumulator + static_cast<float>(s.frameTime) * factor;
    // A finite factor so large that the time overflows owes the most a float holds, of which a
    // frame steps only its bound.
    s.simulationAccumulator = std::isfinite(owed) ? owed : std::copysign(FLT_MAX, owed);
}

void checkStepsCanBeCounted(const LoopState& s, int32_t nbSteps) {
    const float factor = s.simulationSpeedFactor;
    if (nbSteps <= 0 || (s.simulationStepTime > 0 && std::isfinite(factor) && factor >= 0.0f)) return;
    char factorText[32];
    std::snprintf(factorText, sizeof factorText, "%g", static_cast<double>(factor));
    throw std::invalid_argument("Window::run cannot count " + std::to_string(nbSteps) +
                                " steps with a simulationStepTime of " + std::to_string(s.simulationStepTime) +
                                " ms and a simulationSpeedFactor of " + factorText +
                                ": the step time must be above 0 and the factor a finite number, 0 or more");
}

int32_t takeStepsDue(LoopState& s) {
    if (s.simulationStepTime <= 0) return 0;
    const float step = static_cast<float>(s.simulationStepTime);
    const float due = s.simulationAccumulator / step;
    if (!std::isfinite(due) || !(due >= 1.0f)) return 0;
    if (due <= static_cast<float>(maxSimulationStepsPerFrame)) return static_cast<int32_t>(due);
    s.simulationAccumulator =
        std::fmod(s.simulationAccumulator, step) + static_cast<float>(maxSimulationStepsPerFrame) * step;
    return maxSimulationStepsPerFrame;
}

void runLoop(LoopState& s, LoopHooks& hooks, int32_t nbSteps) {
    if (s.running) throw std::runtime_error(nestedRunMessage);
    checkStepsCanBeCounted(s, nbSteps);
    uint32_t previousFrameStart = hooks.ticks();
    s.running = true;
    auto finish = [&] {
        hooks.endRun();
        s.running = false;
        s.closeRequested = false;
    };
    try {
        hooks.beginRun();
        int32_t remaining = nbSteps;
        while (remaining != 0 && !s.closeRequested) {
            // A hook may have changed the settings since.
            checkStepsCanBeCounted(s, remaining);
            const uint32_t now = hooks.ticks();
            s.frameTime = elapsedSince(now, previousFrameStart);
            const float startFactor = s.simulationSpeedFactor;
            if (!s.paused) oweFrameTime(s, startFactor);
            const uint32_t frameStart = hooks.ticks();
            previousFrameStart = frameStart;

            simulationPhase(s, hooks, frameStart, startFactor, remaining);

            const uint32_t updateStart = hooks.ticks();
            hooks.updateVisuals(s.frameTime);
            hooks.renderAndPresent();
            s.lastRenderTime = elapsedSince(hooks.ticks(), updateStart);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
