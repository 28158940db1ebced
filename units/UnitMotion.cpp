#include "units/UnitMotion.h"

#include <algorithm>
#include <cmath>

namespace unitmotion {

namespace {

// Loop lengths stay far below int32's range, so the clock's sums never overflow.
constexpr int64_t maxLoopMs = int64_t(1) << 30;

// Truncation toward zero, saturated to [lo, hi]; NaN gives lo.
int64_t truncClamped(float v, int64_t lo, int64_t hi) {
    if (!(v > float(lo))) return lo;
    if (!(v < float(hi))) return hi;
    return int64_t(v);
}

// Frame and time of a point of the loop, t in [0, loop).
void place(const AnimationTiming& timing, int64_t t, AnimationClock& clock) {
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

} // namespace

float wrapTurn(float o) {
    if (!std::isfinite(o)) return 0.f;
    if (std::fabs(o) >= 7.7e11f) {
        // Beyond the range of int turns every float is a whole number of degrees.
        const float r = std::fmod(o, 360.f);
        return r < 0.f ? r + 360.f : r;
    }
    if (o < 0.f) return o + (float(int64_t(-o / 360.f) * 360) + 360.f);
    return o - float(int64_t(o / 360.f)) * 360.f;
}

int orientationIndex(float orientation, int n) {
    const float step = n == 1 ? 360.f : 45.f;
    const int64_t k = truncClamped(std::roundf(wrapTurn(orientation) / step) + 0.5f, 0, n);
    return int((n - k) % n);
}

glm::vec2 normalizeOrZero(glm::vec2 d) {
    if (d.x == 0.f && d.y == 0.f) return glm::vec2(0.f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(length > 0.f) || !std::isfinite(length)) return glm::vec2(0.f);
    return d * (1.f / length);
}

MoveResult planMove(glm::vec2 position, glm::vec2 direction, float speed, int ms, glm::ivec2 nbVertices,
                    bool wrapAroundWorld, const std::vector<bool>& navigation) {
    MoveResult r;
    const float t = float(ms) / 1000.f;
    float x = position.x + (speed * direction.x) * t;
    float y = position.y + (speed * direction.y) * t;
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

bool animationTiming(int32_t rectCount, bool oneOrientation, float durationSeconds, int32_t replayDelayMs,
                     float animationSpeed, AnimationTiming& timing) {
    const int32_t count = oneOrientation ? rectCount : rectCount / 8;
    if (count <= 0) return false;
    timing.count = count;
    timing.replayMs = int32_t(std::clamp<int64_t>(replayDelayMs, 0, maxLoopMs / 2));
    const float perFrame = float(truncClamped(1000.f * durationSeconds / float(count), INT32_MIN, INT32_MAX));
    const int64_t maxFrameMs = std::max<int64_t>(1, (maxLoopMs - timing.replayMs) / count);
    // A frame lasts at least 1 ms: the clock divides by it.
    timing.frameMs = int32_t(truncClamped(perFrame / animationSpeed, 1, maxFrameMs));
    return true;
}

bool advanceAnimation(const AnimationTiming& timing, int ms, AnimationClock& clock) {
    const int32_t frame = std::clamp(clock.frame, 0, timing.count - 1);
    const int64_t t = int64_t(frame) * timing.frameMs + std::max(clock.timeMs, 0) + std::max(ms, 0);
    const int64_t loop = timing.loopMs();
    if (t < loop) {
        place(timing, t, clock);
        return false;
    }
    // The loop is over, maybe several times in a long step: the end is reported once and the
    // time past it is kept within one loop, as the time since the last frame's start.
    clock.frame = timing.count - 1;
    clock.timeMs = int32_t((t - loop) % loop + timing.frameMs + timing.replayMs);
    return true;
}

void finishLoop(const AnimationTiming& timing, AnimationClock& clock) {
    if (clock.timeMs == 0) return;  // restarted by the end callback
    const int64_t x = int64_t(clock.timeMs) - timing.frameMs - timing.replayMs;
    place(timing, std::max<int64_t>(x, 0) % timing.loopMs(), clock);
}

} // namespace unitmotion
