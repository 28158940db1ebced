#include "engine/Timer.h"

#include <stdexcept>
#include <utility>

#include "core/PythonRelease.h"

std::int32_t Timer::tickRateFromSeconds(float periodSeconds) {
    const float ms = periodSeconds * 1000.0f;
    // Anything above -1 ms truncates to 0 and is accepted.
    if (ms <= -1.0f) throw std::invalid_argument("The timer tick rate cannot be negative");
    // NaN and periods past the 32-bit range have no integer form.
    if (!(ms < 2147483648.0f)) throw std::invalid_argument("The timer tick rate is out of range");
    return static_cast<std::int32_t>(ms);
}

Timer::Timer(std::shared_ptr<TimerCallback> callback_, float periodSeconds, bool loop_, bool absolute_)
    : tickRate(tickRateFromSeconds(periodSeconds)), loop(loop_), absolute(absolute_) {
    callback = std::move(callback_);
}

// Held only while its Python object lives, so only reached when the interpreter ends.
Timer::~Timer() { releasePython(pythonSelf); }

int Timer::traverse(visitproc visit, void* arg) const {
    if (callback && callback.use_count() == 1)
        if (int result = callback->traverse(visit, arg)) return result;
    return 0;
}

void Timer::clear() {
    // Moved out first: the releases may run Python code that reaches this timer.
    std::shared_ptr<TimerCallback> oldCallback = std::move(callback);
    py::object oldSelf = std::move(pythonSelf);
    callback.reset();
}
