// Python class DebugFPS.
#include <pybind11/pybind11.h>

#include <cmath>
#include <stdexcept>

#include "core/registration.h"
#include "maths/bind_vectors.h"
#include "ui/DebugFPS.h"
#include "ui/UIManager.h"

void bindDebugFPS(py::module_& m) {
    py::class_<DebugFPS, InGameText, std::shared_ptr<DebugFPS>> cls(
        m, "DebugFPS", "Shows the frame rate and frame times as a text over the scene; ui.create(DebugFPS).");
    {
        const bindsig::Written written;
        cls.def(py::init<std::shared_ptr<UIManager>>(),
                "__init__(self: quarnengine.DebugFPS, arg0: quarnengine.UIManager_) -> None\n\n"
                "A frame-rate display of the interface manager arg0; normally made by the manager's create().");
    }
    cls.def_readwrite("screenPosition", &DebugFPS::screenPosition,
                      "Where the text is drawn, in pixels (iVec2, y down); a view writing through.")
        .def_property(
            "tickRate", [](const DebugFPS& self) { return self.tickRate; },
            [](DebugFPS& self, float value) {
                if (std::isnan(value)) throw std::invalid_argument("tickRate must be a number of seconds, not NaN");
                self.tickRate = value;
            },
            "Seconds between refreshes of the shown figures; ValueError for NaN.");
}
