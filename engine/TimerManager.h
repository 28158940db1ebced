#pragma once
// The window component that fires timers: simulation timers once per simulation step against
// the window's simulationTime, absolute timers once per frame against SDL's millisecond clock.
#include <memory>

#include "core/Component.h"
#include "engine/Timer.h"
#include "engine/TimerQueue.h"

class Camera;
class Window;

class TimerManager : public Component {
public:
    explicit TimerManager(std::shared_ptr<Window> window);
    ~TimerManager() override;

    // Returns the timer, or null (and adds nothing) when it has no callback.
    std::shared_ptr<Timer> addTimer(std::shared_ptr<Timer> timer);
    std::shared_ptr<Timer> addTimer(std::shared_ptr<TimerCallback> callback, float periodSeconds, bool loop);
    std::shared_ptr<Timer> addAbsoluteTimer(std::shared_ptr<TimerCallback> callback, float periodSeconds,
                                            bool loop);

    // The timers this manager alone holds, or holds with their Python object only.
    int traversePython(visitproc visit, void* arg) override;
    // Lets go of every timer.
    void clearPython() override;

    void updateSimulation(int stepMs) override;
    void updateVisuals(int frameMs, Camera& camera) override;

private:
    // Throws when the window is gone: there is no simulation clock to read then.
    std::int64_t simulationNow();
    static std::int64_t absoluteNow();

    TimerQueue simulationTimers;
    TimerQueue absoluteTimers;
};
