#include "units/UnitMotion.h"

#include <algorithm>
#include <cmath>

namespace unitmotion {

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
    const int64_t k = detail::truncClamped(std::roundf(wrapTurn(orientation) / step) + 0.5f, 0, n);
    return int((n - k) % n);
}

void finishLoop(const AnimationTiming& timing, AnimationClock& clock) {
    if (clock.timeMs == 0) return;  // restarted by the end callback
    const int64_t x = int64_t(clock.timeMs) - timing.frameMs - timing.replayMs;
    detail::place(timing, std::max<int64_t>(x, 0) % timing.loopMs(), clock);
}

} // namespace unitmotion
