#pragma once
// A callable run later or periodically by a TimerManager.
#include <cstdint>
#include <memory>

// What a timer calls; the Python binding wraps a Python callable in one.
class TimerCallback {
public:
    virtual ~TimerCallback() = default;
    virtual void call() = 0;
};

class Timer {
public:
    // No callback, period -1: never fires even if a callback is set later.
    Timer() = default;
    // Throws std::invalid_argument when the period in ms is negative or does not fit 32 bits.
    Timer(std::shared_ptr<TimerCallback> callback, float periodSeconds, bool loop, bool absolute);

    void cancel() { callback.reset(); }
    bool isActive() const { return static_cast<bool>(callback); }

    // Seconds to whole ms, truncated toward zero in single precision.
    static std::int32_t tickRateFromSeconds(float periodSeconds);

    std::shared_ptr<TimerCallback> callback;
    std::int32_t tickRate = -1;
    bool loop = false;
    bool absolute = false;
};
