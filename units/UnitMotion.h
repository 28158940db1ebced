#pragma once
// The per-step rules of units without any unit: the move candidate on the map, the animation
// clock, turn wrapping and orientation quantisation. Pure functions over plain values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace unitmotion {

// Wraps degrees into [0, 360) by whole turns; a non-finite angle gives 0.
float wrapTurn(float degrees);

// Sector of `orientation` among `n` orientations (1 or 8), counted against the direction of rotation.
int orientationIndex(float orientation, int n);

// Unit vector of d, or (0, 0) when d is (0, 0) or has no finite length.
inline glm::vec2 normalizeOrZero(glm::vec2 d);

struct MoveResult {
    glm::vec2 position{0.f};  // the candidate, after wrapping
    glm::vec2 unwrapped{0.f}; // the candidate before wrapping
    bool wrapped = false;
    bool accepted = false;
};

// Whether a unit at offset d from its target has reached it: strictly within the acceptance
// radius (r2 its square), or standing on it, which a radius of 0 needs.
inline bool reachedTarget(glm::vec2 d, float r2) { return d.x * d.x + d.y * d.y < r2 || (d.x == 0.f && d.y == 0.f); }

// The candidate of one step from `position` along `direction` at `speed` for `ms` on a map of
// `nbVertices`; refused off the map, on a non-navigable cell and for non-finite values. With a
// `target`, a step that would end past it ends on it (then wraps or is refused as any other).
inline MoveResult planMove(glm::vec2 position, glm::vec2 direction, float speed, int ms, glm::ivec2 nbVertices,
                           bool wrapAroundWorld, const std::vector<bool>& navigation,
                           const glm::vec2* target = nullptr);

// Timing of the running animation, from the asset: frames per orientation, the frame time and
// the replay delay. Always usable: at least one frame of at least 1 ms, no negative delay.
struct AnimationTiming {
    int32_t count = 1;
    int32_t frameMs = 1;
    int32_t replayMs = 0;
    int64_t loopMs() const { return int64_t(count) * frameMs + replayMs; }
};

// False when the animation has no frame to show: its clock then stands still.
inline bool animationTiming(int32_t rectCount, bool oneOrientation, float durationSeconds, int32_t replayDelayMs,
                            float animationSpeed, AnimationTiming& timing);

struct AnimationClock {
    int32_t frame = 0;
    int32_t timeMs = 0;
};

// Advances the clock by ms. True when a loop ended in this step (at most one end is reported
// however long the step): the caller then runs the end callback and finishLoop.
inline bool advanceAnimation(const AnimationTiming& timing, int ms, AnimationClock& clock);
// After the end callback: unless it reset the clock's time to 0, carries the time past the
// loop's end into the next loop, counted from its frame 0.
void finishLoop(const AnimationTiming& timing, AnimationClock& clock);

// Definitions the simulation step inlines: it runs them once per unit.

namespace detail {

// Loop lengths stay far below int32's range, so the clock's sums never overflow.
constexpr int64_t maxLoopMs = int64_t(1) << 30;

// Truncation toward zero, saturated to [lo, hi]; NaN gives lo.
inline int64_t truncClamped(float v, int64_t lo, int64_t hi) {
    if (!(v > float(lo))) return lo;
    if (!(v < float(hi))) return hi;
    return int64_t(v);
}

// Frame and time of a point of the loop, t in [0, loop).
inline void place(const AnimationTiming& timing, int64_t t, AnimationClock& clock) {
    const int64_t framesMs = int64_t(timing.count) * timing.frameMs;
    if (t < framesMs) {
        clock.frame = int32_t(t / timing.frameMs);
        clock.timeMs = int32_t(t % timing.frameMs);
    } else {
        // In the replay delay: the last frame is held.
        clock.frame = timing.count - 1;
        clock.timeMs = int32_t(t - int64_t(timing.count - 1) * timing.frameMs);
    }
}

} // namespace detail

inline glm::vec2 normalizeOrZero(glm::vec2 d) {
    if (d.x == 0.f && d.y == 0.f) return glm::vec2(0.f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(length > 0.f) || !std::isfinite(length)) return glm::vec2(0.f);
    return d * (1.f / length);
}

inline bool animationTiming(int32_t rectCount, bool oneOrientation, float durationSeconds, int32_t replayDelayMs,
                            float animationSpeed, AnimationTiming& timing) {
    const int32_t count = oneOrientation ? rectCount : rectCount / 8;
    if (count <= 0) return false;
    timing.count = count;
    timing.replayMs = int32_t(std::clamp<int64_t>(replayDelayMs, 0, detail::maxLoopMs / 2));
    const float perFrame = float(detail::truncClamped(1000.f * durationSeconds / float(count), INT32_MIN, INT32_MAX));
    const int64_t maxFrameMs = std::max<int64_t>(1, (detail::maxLoopMs - timing.replayMs) / count);
    // A frame lasts at least 1 ms: the clock divides by it.
    timing.frameMs = int32_t(detail::truncClamped(perFrame / animationSpeed, 1, maxFrameMs));
    return true;
}

inline bool advanceAnimation(const AnimationTiming& timing, int ms, AnimationClock& clock) {
    const int32_t frame = std::clamp(clock.frame, 0, timing.count - 1);
    const int64_t t = int64_t(frame) * timing.frameMs + std::max(clock.timeMs, 0) + std::max(ms, 0);
    const int64_t loop = timing.loopMs();
    if (t < loop) {
        detail::place(timing, t, clock);
        return false;
    }
    // The loop is over, maybe several times in a long step: the end is reported once and the
    // time past it is kept within one loop, as the time since the last frame's start.
    clock.frame = timing.count - 1;
    clock.timeMs = int32_t((t - loop) % loop + timing.frameMs + timing.replayMs);
    return true;
}

inline MoveResult planMove(glm::vec2 position, glm::vec2 direction, float speed, int ms, glm::ivec2 nbVertices,
                           bool wrapAroundWorld, const std::vector<bool>& navigation, const glm::vec2* target) {
    MoveResult r;
    const float t = float(ms) / 1000.f;
    float x = position.x + (speed * direction.x) * t;
    float y = position.y + (speed * direction.y) * t;
    if (target) {
        // Past the target: beyond the line through it across the direction, with the target no
        // farther than the step. A step that would go there ends on the target, or it would step
        // over it and back for ever. Moves that stay short of it keep their own arithmetic;
        // non-finite ones are refused below.
        const float beyond = (x - target->x) * direction.x + (y - target->y) * direction.y;
        if (beyond > 0.f && std::isfinite(beyond)) {
            const glm::vec2 d = *target - position;
            const glm::vec2 m = glm::vec2(x, y) - position;
            if (d.x * d.x + d.y * d.y <= m.x * m.x + m.y * m.y) {
                x = target->x;
                y = target->y;
            }
        }
    }
    const float X = float(nbVertices.x - 1);
    const float Y = float(nbVertices.y - 1);
    r.unwrapped = glm::vec2(x, y);
    if (wrapAroundWorld) {
        // Comparisons, not x != x0: a NaN on the other axis must not count as a wrap.
        const auto wrapAxis = [&r](float& v, float extent) {
            const float before = v;
            if (v < 0.f) v += extent;
            else if (v > extent) v -= extent;
            if (v < before || v > before) r.wrapped = true;
        };
        wrapAxis(x, X);
        wrapAxis(y, Y);
    }
    r.position = glm::vec2(x, y);
    // Written so that NaN fails it.
    if (!(x >= 0.f && y >= 0.f && x < X && y < Y)) return r;
    const std::size_t cell = std::size_t(x) * std::size_t(nbVertices.y - 1) + std::size_t(y);
    r.accepted = cell < navigation.size() && navigation[cell];
    return r;
}

} // namespace unitmotion
