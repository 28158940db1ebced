#include <memory>

#include "core/Chrono.h"
#include "core/Clock.h"
#include "core/registration.h"

void bindClock(py::module_& m) {
    py::class_<Clock>(m, "Clock").def_static("getAbsoluteTime", &Clock::getAbsoluteTime);
}

void bindChrono(py::module_& m) {
    py::class_<Chrono, std::shared_ptr<Chrono>>(m, "Chrono")
        .def(py::init<int>())
        .def("reset", &Chrono::reset)
        .def("getRemainingTime", &Chrono::getRemainingTime)
        .def("getTotalTime", &Chrono::getTotalTime)
        .def("getElapsedTime", &Chrono::getElapsedTime)
        .def("getPercentageElapsed", &Chrono::getPercentageElapsed)
        .def("isStillRunning", &Chrono::isStillRunning);
}
