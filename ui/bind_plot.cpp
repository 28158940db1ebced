// Python class Plot.
#include "core/bind_numbers.h"

#include "core/registration.h"
#include "maths/bind_vectors.h"
#include "ui/Plot.h"
#include "ui/UIManager.h"

// Plot is bound with UIElement as its base and held by shared_ptr, matching the holder of the
// element classes.
void bindPlot(py::module_& m) {
    py::class_<Plot, UIElement, std::shared_ptr<Plot>> cls(
        m, "Plot",
        "A window of line plots of named series, fed with addPoints(); ui.create(Plot, title). The axes run from 0 to "
        "the largest x and y received, a few pixels inside the frame, so that a line at either end shows. It keeps "
        "every point, and a series of any length draws, at a cost that grows with the plot's width, not with the "
        "series' length. There are no numbers under the x axis, by design (only its grid lines); the y axis has them. "
        "Both axes start at 0, so negative values lie outside the plot area and are not drawn. The legend covers the "
        "plot's top-left corner.");
    {
        const bindsig::Written written;
        // The two constructor docstrings together follow pybind11's overloaded layout: the first
        // carries the "Overloaded function." header and entry 1, and the second continues with
        // entry 2. The empty-title ValueError is stated here, not checked in the binding.
        cls.def(py::init<std::shared_ptr<UIManager>, const std::string&>(),
                "__init__(*args, **kwargs)\nOverloaded function.\n\n"
                "1. __init__(self: quarnengine.Plot, arg0: quarnengine.UIManager_, arg1: str) -> None\n\n"
                "A plot of the interface manager arg0 in a window titled arg1 (ValueError when empty).\n")
            .def(py::init<std::shared_ptr<UIManager>, const std::string&, int>(),
                 "2. __init__(self: quarnengine.Plot, arg0: quarnengine.UIManager_, arg1: str, arg2: int) -> None\n\n"
                 "A plot of the interface manager arg0 titled arg1 whose window has the Dear ImGui window flags arg2.\n");
    }
    // `title` and `flags` are read through copies and written only through setTitle and setFlags,
    // so assigning from Python runs the class's own setter rather than storing the field directly.
    // `size` and the axis titles are bound to the fields themselves.
    cls.def("addPoints", &Plot::addPoints, "Appends the point (arg1, arg2) to the series named arg0, making it if new.")
        .def("clear", &Plot::clear, "Removes every series.")
        .def_property("title", [](const Plot& self) { return self.title; }, &Plot::setTitle,
                      "The window's title, shown in its title bar (cut to 1024 bytes there, at a character "
                      "boundary). The window keeps the name of the plot's first title, under which imgui.ini places "
                      "it, while that title shows and no other live plot holds it; a changed title moves the plot to "
                      "a numbered window that takes its place and size and is not saved in imgui.ini.")
        .def_property("flags", [](const Plot& self) { return self.flags; }, &Plot::setFlags,
                      "Dear ImGui window flags of the plot's window.")
        .def_readwrite("size", &Plot::size, "The window's size in pixels (Vec2, 350 x 250); a view writing through.")
        .def_readwrite("xAxisTitle", &Plot::xAxisTitle, "Label of the x axis (none when empty).")
        .def_readwrite("yAxisTitle", &Plot::yAxisTitle, "Label of the y axis (none when empty).")
        .def_readwrite("annotateLastValue", &Plot::annotateLastValue, "Labels the last point of each series with its y.");
}
