// Python class DebugFPS.
#include <pybind11/pybind11.h>

#include <cmath>
#include <stdexcept>

#include "core/registration.h"
#include "maths/bind_vectors.h"
#include "ui/DebugFPS.h"
#include "ui/UIManager.h"

void bindDebugFPS(py::module_& m) {
    py::class_<DebugFPS, InGameText, std::shared_ptr<DebugFPS>>(m, "DebugFPS")
        .def(py::init<std::shared_ptr<UIManager>>())
        .def_readwrite("screenPosition", &DebugFPS::screenPosition)
        .def_property(
            "tickRate", [](const DebugFPS& self) { return self.tickRate; },
            [](DebugFPS& self, float value) {
                if (std::isnan(value)) throw std::invalid_argument("tickRate must be a number of seconds, not NaN");
                self.tickRate = value;
            });
}
