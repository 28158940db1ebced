// Python class DebugFPS.
#include "core/bind_numbers.h"

#include <cmath>
#include <stdexcept>

#include "core/registration.h"
#include "maths/bind_vectors.h"
#include "ui/DebugFPS.h"
#include "ui/UIManager.h"

// `tickRate` goes through a setter lambda so NaN can be refused. `screenPosition` is bound
// straight to the field.
void bindDebugFPS(py::module_& m) {
    py::class_<DebugFPS, InGameText, std::shared_ptr<DebugFPS>> cls(
        m, "DebugFPS",
        "Shows four figures as a text over the scene, refreshed every tickRate seconds with their averages over the "
        "frames since the last refresh; ui.create(DebugFPS). \"FPS\": the mean of each frame's 1000 / frame time in "
        "whole ms (a frame under 1 ms counts as 1 ms), not a count of frames. \"Sim FPS\": the mean over frames of "
        "the steps run in a frame times that frame's rate, so it wanders about the step rate (read 55 to 66 at speed "
        "x1, with frames paced at 60 a second, while the simulation ran 62.5 steps a second). \"Render time %\": the "
        "share of a frame spent after the simulation steps, in the components' updates, drawing and the buffer swap "
        "(near 100 when the swap waits for the display). \"Sim speed factor\": the mean simulationSpeedFactor.");
    {
        // `written` is scoped to this block only, so it covers just the constructor's def, whose
        // docstring spells out its own signature line.
        const bindsig::Written written;
        cls.def(py::init<std::shared_ptr<UIManager>>(),
                "__init__(self: quarnengine.DebugFPS, arg0: quarnengine.UIManager_) -> None\n\n"
                "A frame-rate display of the interface manager arg0; normally made by the manager's create().");
    }
    // def_readwrite hands Python a reference to the field, so changing a component of the returned
    // vector changes the text's position.
    cls.def_readwrite("screenPosition", &DebugFPS::screenPosition,
                      "The top-right corner of the four values, in pixels (iVec2, y down), with their labels to "
                      "their left, ending 80 px before the values' corner: (10, 10) puts the labels off the window. By "
                      "default 40 px from the window's right edge, a third of its height down; a view writing "
                      "through.")
        .def_property(
            "tickRate", [](const DebugFPS& self) { return self.tickRate; },
            [](DebugFPS& self, float value) {
                // Only NaN is refused. Infinities, zero and negative values are stored as given.
                if (std::isnan(value)) throw std::invalid_argument("tickRate must be a number of seconds, not NaN");
                self.tickRate = value;
            },
            "Seconds between refreshes of the shown figures; ValueError for NaN.");
}
