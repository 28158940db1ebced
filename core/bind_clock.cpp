/*
 * Registers two Python classes over SDL's millisecond clock: Clock, a holder of one static getter,
 * and Chrono, a countdown held by std::shared_ptr whose constructor and reset both take a length
 * in milliseconds.
 */
#include <memory>

#include "core/Chrono.h"
#include "core/Clock.h"
#include "core/registration.h"

void bindClock(py::module_& m) {
    // No py::init is defined, so Python gets no constructor and reaches getAbsoluteTime through
    // the class itself.
    py::class_<Clock>(m, "Clock", "SDL's millisecond clock, through static methods only; not constructible.")
        .def_static("getAbsoluteTime", &Clock::getAbsoluteTime,
                    "Milliseconds since SDL started (SDL_GetTicks64); real time, unaffected by pause or simulation speed. "
                    "Counted in 64 bits, it never wraps nor goes back; it is the clock of Window_.absoluteTime and of "
                    "the absolute timers.");
}

void bindChrono(py::module_& m) {
    // Each Chrono method is bound straight to its member function; the docstrings restate Chrono's
    // limits, such as the elapsed time stopping at 2**31 - 1 ms, and need changing along with that
    // code.
    py::class_<Chrono, std::shared_ptr<Chrono>>(
        m, "Chrono", "A countdown of a number of milliseconds on SDL's clock (real time, not simulation time).")
        .def(py::init<int>(), "Starts a countdown of arg0 milliseconds from now.")
        .def("reset", &Chrono::reset, "Restarts the countdown from now with arg0 milliseconds.")
        .def("getRemainingTime", &Chrono::getRemainingTime,
             "Milliseconds left before the countdown ends; 0 once it has ended.")
        .def("getTotalTime", &Chrono::getTotalTime, "The countdown's length in milliseconds.")
        .def("getElapsedTime", &Chrono::getElapsedTime, "Milliseconds since the countdown started or was reset; it stays at 2**31 - 1 (24.8 days) once "
             "there, and from 2**31 ms on the countdown has ended.")
        .def("getPercentageElapsed", &Chrono::getPercentageElapsed,
             "Elapsed time as a fraction of the total, from 0 at the start to at most 1.")
        .def("isStillRunning", &Chrono::isStillRunning, "True while the countdown has time left.");
}
