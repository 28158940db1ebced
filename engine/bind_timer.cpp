#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

#include "core/Collectable.h"
#include "core/PythonRelease.h"
#include "core/registration.h"
#include "engine/Timer.h"
#include "engine/TimerManager.h"
#include "engine/Window.h"

namespace {

// A Python callable as a timer callback.
class PyTimerCallback : public TimerCallback {
public:
    explicit PyTimerCallback(py::function fn) : fn(std::move(fn)) {}

    // Timers may be released by native code that does not hold the interpreter lock.
    ~PyTimerCallback() override { releasePython(fn); }

    void call() override {
        py::gil_scoped_acquire gil;
        fn();
    }

    int traverse(visitproc visit, void* arg) const override {
        Py_VISIT(fn.ptr());
        return 0;
    }

    py::function fn;
};

std::shared_ptr<TimerCallback> wrap(py::function fn) { return std::make_shared<PyTimerCallback>(std::move(fn)); }

// A queued timer keeps its Python object, which the manager's traversal reports.
// Returned as the timer: its conversion finds the object made here.
std::shared_ptr<Timer> keptByQueue(std::shared_ptr<Timer> timer) {
    if (timer) timer->pythonSelf = py::cast(timer);
    return timer;
}

// The timer's own Python object reports its callback while nothing but that object and, through
// pythonSelf, one queue own the timer; and pythonSelf once the object alone owns it.
bool reportsCallback(const Timer& timer, long owners) { return owners == 1 || (owners == 2 && timer.pythonSelf); }

void timerTypeSetup(PyHeapTypeObject* heapType) {
    PyTypeObject* type = &heapType->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
        Py_VISIT(Py_TYPE(self));
        const std::shared_ptr<Timer> timer = collectable::heldBy<Timer>(self);
        if (!timer) return 0;
        const long owners = timer.use_count() - 1;
        if (owners == 1) Py_VISIT(timer->pythonSelf.ptr());
        return reportsCallback(*timer, owners) ? timer->traverse(visit, arg) : 0;
    };
    type->tp_clear = [](PyObject* self) -> int {
        const std::shared_ptr<Timer> timer = collectable::heldBy<Timer>(self);
        if (timer && reportsCallback(*timer, timer.use_count() - 1)) timer->clear();
        return 0;
    };
}

} // namespace

void bindTimer(py::module_& m) {
    py::class_<Timer, std::shared_ptr<Timer>>(m, "Timer", py::custom_type_setup(timerTypeSetup))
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
        .def("addTimer", [](TimerManager& tm, std::shared_ptr<Timer> timer) { return keptByQueue(tm.addTimer(timer)); })
        .def("addTimer",
             [](TimerManager& tm, py::function callback, float periodSeconds, bool loop) {
                 return keptByQueue(tm.addTimer(wrap(std::move(callback)), periodSeconds, loop));
             })
        .def("addAbsoluteTimer", [](TimerManager& tm, py::function callback, float periodSeconds, bool loop) {
            return keptByQueue(tm.addAbsoluteTimer(wrap(std::move(callback)), periodSeconds, loop));
        });
}
