// Python class Plot.
#include <pybind11/pybind11.h>

#include "core/registration.h"
#include "maths/bind_vectors.h"
#include "ui/Plot.h"
#include "ui/UIManager.h"

void bindPlot(py::module_& m) {
    py::class_<Plot, UIElement, std::shared_ptr<Plot>>(m, "Plot")
        .def(py::init<std::shared_ptr<UIManager>, const std::string&>())
        .def(py::init<std::shared_ptr<UIManager>, const std::string&, int>())
        .def("addPoints", &Plot::addPoints)
        .def("clear", &Plot::clear)
        .def_property("title", [](const Plot& self) { return self.title; }, &Plot::setTitle)
        .def_property("flags", [](const Plot& self) { return self.flags; }, &Plot::setFlags)
        .def_readwrite("size", &Plot::size)
        .def_readwrite("xAxisTitle", &Plot::xAxisTitle)
        .def_readwrite("yAxisTitle", &Plot::yAxisTitle)
        .def_readwrite("annotateLastValue", &Plot::annotateLastValue);
}
