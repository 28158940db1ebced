/*
 * Binds Timer and TimerManager to Python, wrapping each Python callable in a TimerCallback that
 * takes the interpreter lock to call it. Timers returned by addTimer and addAbsoluteTimer get
 * pythonSelf set to their own Python object, so a queued timer keeps that object alive. The Timer
 * type is made collectable: its traversal and clearing report the callable and pythonSelf only
 * when the ownership count shows the Python object alone, or it and one queue, holding the timer.
 * That lets the collector free a cycle through a timer's callback without touching a timer another
 * native owner still uses.
 */
#include "core/bind_numbers.h"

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
    // Holds a reference to the callable for as long as the wrapper lives.
    explicit PyTimerCallback(py::function fn) : fn(std::move(fn)) {}

    // Timers may be released by native code that does not hold the interpreter lock.
    ~PyTimerCallback() override { releasePython(fn); }

    void call() override {
        // Native timer code calls this without holding the lock, so it is taken before the
        // callable runs; an exception the callable raises leaves call() as a C++ exception.
        py::gil_scoped_acquire gil;
        fn();
    }

    int traverse(visitproc visit, void* arg) const override {
        // Lets Python's collector see the callable, so a cycle through it can be found; the Timer
        // type's traversal calls this only in the owner cases of reportsCallback.
        Py_VISIT(fn.ptr());
        return 0;
    }

    // Public so the callback property can hand the same callable back to Python.
    py::function fn;
};

// Every Python callable given to a timer passes through here, which is what lets the callback
// getter recognise it by its type.
std::shared_ptr<TimerCallback> wrap(py::function fn) { return std::make_shared<PyTimerCallback>(std::move(fn)); }

// A queued timer keeps its Python object, which the manager's traversal reports.
// Returned as the timer: its conversion finds the object made here.
std::shared_ptr<Timer> keptByQueue(std::shared_ptr<Timer> timer) {
    // Every timer returned from the add methods passes through here; an empty result, as addTimer
    // gives for a timer without callback, goes back as None with nothing stored.
    if (timer) timer->pythonSelf = py::cast(timer);
    return timer;
}

// The timer's own Python object reports its callback while nothing but that object and, through
// pythonSelf, one queue own the timer; and pythonSelf once the object alone owns it.
bool reportsCallback(const Timer& timer, long owners) { return owners == 1 || (owners == 2 && timer.pythonSelf); }

void timerTypeSetup(PyHeapTypeObject* heapType) {
    PyTypeObject* type = &heapType->ht_type;
    // The flag and the traversal and clear slots are set on the heap type pybind11 builds, with
    // collectable's dealloc replacing the default.
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_dealloc = collectable::untrackedDealloc;
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
        Py_VISIT(Py_TYPE(self));
        const std::shared_ptr<Timer> timer = collectable::heldBy<Timer>(self);
        if (!timer) return 0;
        // The local copy from heldBy adds one to use_count, so it is taken off: a Python holder
        // and one queue give use_count 3, owners 2.
        const long owners = timer.use_count() - 1;
        // With the Python object as sole owner, pythonSelf is a reference from the timer back to
        // that object, a cycle the collector must see to free it.
        if (owners == 1) Py_VISIT(timer->pythonSelf.ptr());
        return reportsCallback(*timer, owners) ? timer->traverse(visit, arg) : 0;
    };
    type->tp_clear = [](PyObject* self) -> int {
        const std::shared_ptr<Timer> timer = collectable::heldBy<Timer>(self);
        // Clearing uses the same ownership test as traversal, so a timer that another native owner
        // holds keeps its callback when a cycle is cleared.
        if (timer && reportsCallback(*timer, timer.use_count() - 1)) timer->clear();
        return 0;
    };
}

} // namespace

void bindTimer(py::module_& m) {
    py::class_<Timer, std::shared_ptr<Timer>>(
        m, "Timer", "A callback called after a period, once or repeatedly; runs once given to TimerManager.addTimer.",
        py::custom_type_setup(timerTypeSetup))
        .def(py::init<>(), "A timer without callback or period, which never fires; addTimer returns None for it.")
        .def(py::init([](bindsig::Callback callback, float periodSeconds, bool loop, bool absolute) {
            // The callable is wrapped before the Timer is made, so the timer owns the wrapper and,
            // through it, a reference to the callable.
            return std::make_shared<Timer>(wrap(std::move(callback)), periodSeconds, loop, absolute);
        }),
             "A timer calling arg0 (no arguments) after arg1 seconds (0: every step or frame), again and again if "
             "arg2 (loop), on the wall clock if arg3 (absolute) else on simulation time; ValueError if arg1 < 0.")
        .def_property(
            "callback",
            [](const Timer& t) -> bindsig::Callback {
                // Only callbacks made by wrap are PyTimerCallback; a native callback, or none,
                // gives a null pointer and the TypeError.
                const auto* callback = dynamic_cast<const PyTimerCallback*>(t.callback.get());
                if (!callback) throw py::type_error("The timer has no callback");
                return bindsig::Callback(callback->fn);
            },
            [](Timer& t, bindsig::Callback callback) {
                // Moved out first: releasing the old callable may run Python code.
                auto old = std::move(t.callback);
                // The old wrapper lives on in old until the lambda returns, after the new one is
                // in place, so any code its release runs finds the timer already holding the new
                // callable.
                t.callback = wrap(std::move(callback));
            },
            "The callable the timer calls; reading it on a timer without one raises TypeError.")
        .def_property_readonly("tickRate", [](const Timer& t) { return t.tickRate; },
                               "The period in milliseconds.")
        .def_readwrite("loop", &Timer::loop, "Whether the timer fires again after each period.")
        .def("cancel", &Timer::cancel, "Drops the callback, so the timer is not called again.")
        .def("isActive", &Timer::isActive, "True while the timer has a callback, i.e. until cancel().");
}

void bindTimerManager(py::module_& m) {
    py::class_<TimerManager, Component, std::shared_ptr<TimerManager>> cls(
        m, "TimerManager",
        "Fires timers: simulation timers on the window's simulation time each step, absolute ones on the wall clock "
        "each frame; a late timer catches up one call per missed period.");
    cls.def(py::init<std::shared_ptr<Window>>(),
            "The timer manager of the window arg0; normally made by window.create(TimerManager).");
    {
        // The two addTimer overloads are defined inside this scope, each with a docstring that
        // carries its own signature and number.
        const bindsig::Written written;
        // pybind11 tries overloads in the order they are defined, so a Timer argument matches this
        // one, and a callable with period and loop falls to the next.
        cls.def("addTimer",
                [](TimerManager& tm, std::shared_ptr<Timer> timer) { return keptByQueue(tm.addTimer(timer)); },
                "addTimer(*args, **kwargs)\nOverloaded function.\n\n"
                "1. addTimer(self: quarnengine.TimerManager, arg0: quarnengine.Timer) -> Optional[quarnengine.Timer]\n\n"
                "Starts the Timer arg0 and returns it; returns None and starts nothing when it has no callback.\n")
            .def("addTimer",
                 [](TimerManager& tm, bindsig::Callback callback, float periodSeconds, bool loop) {
                     return keptByQueue(tm.addTimer(wrap(std::move(callback)), periodSeconds, loop));
                 },
                 "2. addTimer(self: quarnengine.TimerManager, arg0: Callable[[], object], arg1: float, arg2: bool) -> "
                 "quarnengine.Timer\n\n"
                 "Starts and returns a simulation-time Timer calling arg0 every arg1 seconds, repeatedly if arg2 "
                 "(loop).\n");
    }
    cls.def("addAbsoluteTimer",
            [](TimerManager& tm, bindsig::Callback callback, float periodSeconds, bool loop) {
                // Same path as the second addTimer form but on the wall clock; the returned timer
                // is kept by its queue through keptByQueue too.
                return keptByQueue(tm.addAbsoluteTimer(wrap(std::move(callback)), periodSeconds, loop));
            },
            "Starts and returns a wall-clock Timer calling arg0 every arg1 seconds, repeatedly if arg2 (loop).");
}
