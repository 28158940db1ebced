#pragma once
// A callable run later or periodically by a TimerManager.
#include "core/bind_numbers.h"

#include <cstdint>
#include <memory>

namespace py = pybind11;

// What a timer calls; the Python binding wraps a Python callable in one.
class TimerCallback {
public:
    virtual ~TimerCallback() = default;
    virtual void call() = 0;
    // The Python objects it holds, for the cycle collector.
    virtual int traverse(visitproc visit, void* arg) const { return 0; }
};

class Timer {
public:
    // No callback, period -1: never fires even if a callback is set later.
    Timer() = default;
    // Throws std::invalid_argument when the period in ms is negative or does not fit 32 bits.
    Timer(std::shared_ptr<TimerCallback> callback, float periodSeconds, bool loop, bool absolute);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void cancel() { callback.reset(); }
    bool isActive() const { return static_cast<bool>(callback); }

    // Seconds to whole ms, truncated toward zero in single precision.
    static std::int32_t tickRateFromSeconds(float periodSeconds);

    // For the cycle collector. The callback is visited while this timer is its only owner, and
    // pythonSelf too while the Python object is this timer's only owner.
    int traverse(visitproc visit, void* arg) const;
    // Drops the callback and pythonSelf.
    void clear();

    std::shared_ptr<TimerCallback> callback;
    // The timer's Python object, kept by a timer manager's queue that holds the timer, so that a
    // cycle through the queue and the callback is one the collector can follow.
    py::object pythonSelf;
    std::int32_t tickRate = -1;
    bool loop = false;
    bool absolute = false;
};
