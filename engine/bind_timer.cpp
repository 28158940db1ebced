#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

#include "core/registration.h"
#include "engine/Timer.h"
#include "engine/TimerManager.h"
#include "engine/Window.h"

namespace {

// A Python callable as a timer callback.
class PyTimerCallback : public TimerCallback {
public:
    explicit PyTimerCallback(py::function fn) : fn(std::move(fn)) {}

    ~PyTimerCallback() override {
        if (!Py_IsInitialized()) {
            fn.release();  // gone with the interpreter
            return;
        }
        // Timers may be released by native code that does not hold the interpreter lock.
        py::gil_scoped_acquire gil;
        fn = py::function();
    }

    void call() override {
        py::gil_scoped_acquire gil;
        fn();
    }

    py::function fn;
};

std::shared_ptr<TimerCallback> wrap(py::function fn) { return std::make_shared<PyTimerCallback>(std::move(fn)); }

} // namespace

void bindTimer(py::module_& m) {
    py::class_<Timer, std::shared_ptr<Timer>>(m, "Timer")
        .def(py::init<>())
        .def(py::init([](py::function callback, float periodSeconds, bool loop, bool absolute) {
            return std::make_shared<Timer>(wrap(std::move(callback)), periodSeconds, loop, absolute);
        }))
        .def_property(
            "callback",
            [](const Timer& t) -> py::function {
                const auto* callback = dynamic_cast<const PyTimerCallback*>(t.callback.get());
                if (!callback) throw py::type_error("The timer has no callback");
                return callback->fn;
            },
            [](Timer& t, py::function callback) {
                // Moved out first: releasing the old callable may run Python code.
                auto old = std::move(t.callback);
                t.callback = wrap(std::move(callback));
            })
        .def_property_readonly("tickRate", [](const Timer& t) { return t.tickRate; })
        .def_readwrite("loop", &Timer::loop)
        .def("cancel", &Timer::cancel)
        .def("isActive", &Timer::isActive);
}

void bindTimerManager(py::module_& m) {
    py::class_<TimerManager, Component, std::shared_ptr<TimerManager>>(m, "TimerManager")
        .def(py::init<std::shared_ptr<Window>>())
        .def("addTimer", py::overload_cast<std::shared_ptr<Timer>>(&TimerManager::addTimer))
        .def("addTimer",
             [](TimerManager& tm, py::function callback, float periodSeconds, bool loop) {
                 return tm.addTimer(wrap(std::move(callback)), periodSeconds, loop);
             })
        .def("addAbsoluteTimer", [](TimerManager& tm, py::function callback, float periodSeconds, bool loop) {
            return tm.addAbsoluteTimer(wrap(std::move(callback)), periodSeconds, loop);
        });
}
