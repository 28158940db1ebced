/*
 * Routes each timer by its absolute flag into one of two TimerQueues. Simulation timers are
 * processed each simulation step against the window's simulationTime, and absolute timers each
 * visual update against Clock's time. traversePython and clearPython report and drop the Python
 * references the queued timers hold, so cycles through them can be collected.
 */
#include "engine/TimerManager.h"

#include <stdexcept>
#include <utility>

#include "core/Clock.h"
#include "engine/Window.h"

TimerManager::TimerManager(std::shared_ptr<Window> window) : Component(std::move(window)) {}

// Queues are emptied explicitly before the members are destroyed.
TimerManager::~TimerManager() {
    simulationTimers.clear();
    absoluteTimers.clear();
}

std::int64_t TimerManager::simulationNow() {
    const std::shared_ptr<Window> window = getWindow();
    if (!window) throw std::runtime_error("The window of this TimerManager no longer exists");
    return window->simulationTime;
}

// The scripts' clock: a timer's due time and Window_.absoluteTime are on one count.
std::int64_t TimerManager::absoluteNow() { return Clock::getAbsoluteTime(); }

std::shared_ptr<Timer> TimerManager::addTimer(std::shared_ptr<Timer> timer) {
    // A null or cancelled timer adds nothing and gives back null.
    if (!timer || !timer->isActive()) return nullptr;
    // The due time is now plus tickRate: a period of 0.5 s gives tickRate 500, due 500 ms after
    // now.
    if (timer->absolute) absoluteTimers.add(timer, absoluteNow());
    else simulationTimers.add(timer, simulationNow());
    return timer;
}

std::shared_ptr<Timer> TimerManager::addTimer(std::shared_ptr<TimerCallback> callback, float periodSeconds,
                                              bool loop) {
    return addTimer(std::make_shared<Timer>(std::move(callback), periodSeconds, loop, false));
}

std::shared_ptr<Timer> TimerManager::addAbsoluteTimer(std::shared_ptr<TimerCallback> callback,
                                                      float periodSeconds, bool loop) {
    return addTimer(std::make_shared<Timer>(std::move(callback), periodSeconds, loop, true));
}

int TimerManager::traversePython(visitproc visit, void* arg) {
    auto visitTimer = [&](const std::shared_ptr<Timer>& timer) -> int {
        if (!timer) return 0;
        // A timer held by the queue and its Python object: the queue's pythonSelf is the way in.
        if (timer->pythonSelf) {
            // Two owners are this queue and the timer's Python object, so reaching pythonSelf
            // covers the timer; with any further owner the timer is not visited.
            if (timer.use_count() == 2) Py_VISIT(timer->pythonSelf.ptr());
            return 0;
        }
        // The queue alone owns it: the timer's own callback is visited.
        return timer.use_count() == 1 ? timer->traverse(visit, arg) : 0;
    };
    // A non-zero result from a visit stops the traversal and is returned.
    if (int result = simulationTimers.forEachTimer(visitTimer)) return result;
    if (int result = absoluteTimers.forEachTimer(visitTimer)) return result;
    return Component::traversePython(visit, arg);
}

void TimerManager::clearPython() {
    simulationTimers.clear();
    absoluteTimers.clear();
    Component::clearPython();
}

// The step length is not used: time comes from the window's simulationTime.
void TimerManager::updateSimulation(int) { simulationTimers.process(simulationNow()); }

void TimerManager::updateVisuals(int, Camera&) { absoluteTimers.process(absoluteNow()); }
