#pragma once
// The per-step rules of units without any unit: the move candidate on the map, the animation
// clock, turn wrapping and orientation quantisation. Pure functions over plain values.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace unitmotion {

// Wraps degrees into [0, 360) by whole turns; a non-finite angle gives 0.
float wrapTurn(float degrees);

// Sector of `orientation` among `n` orientations (1 or 8), counted against the direction of rotation.
int orientationIndex(float orientation, int n);

// Unit vector of d, or (0, 0) when d is (0, 0) or has no finite length.
glm::vec2 normalizeOrZero(glm::vec2 d);

struct MoveResult {
    glm::vec2 position{0.f};  // the candidate, after wrapping
    glm::vec2 unwrapped{0.f}; // the candidate before wrapping
    bool wrapped = false;
    bool accepted = false;
};

// The candidate of one step from `position` along `direction` at `speed` for `ms` on a map of
// `nbVertices`; refused off the map, on a non-navigable cell and for non-finite values.
MoveResult planMove(glm::vec2 position, glm::vec2 direction, float speed, int ms, glm::ivec2 nbVertices,
                    bool wrapAroundWorld, const std::vector<bool>& navigation);

// Timing of the running animation, from the asset: frames per orientation, the frame time and
// the replay delay. Always usable: at least one frame of at least 1 ms, no negative delay.
struct AnimationTiming {
    int32_t count = 1;
    int32_t frameMs = 1;
    int32_t replayMs = 0;
    int64_t loopMs() const { return int64_t(count) * frameMs + replayMs; }
};

// False when the animation has no frame to show: its clock then stands still.
bool animationTiming(int32_t rectCount, bool oneOrientation, float durationSeconds, int32_t replayDelayMs,
                     float animationSpeed, AnimationTiming& timing);

struct AnimationClock {
    int32_t frame = 0;
    int32_t timeMs = 0;
};

// Advances the clock by ms. True when a loop ended in this step (at most one end is reported
// however long the step): the caller then runs the end callback and finishLoop.
bool advanceAnimation(const AnimationTiming& timing, int ms, AnimationClock& clock);
// After the end callback: unless it reset the clock's time to 0, carries the time past the
// loop's end into the next loop, counted from its frame 0.
void finishLoop(const AnimationTiming& timing, AnimationClock& clock);

} // namespace unitmotion
