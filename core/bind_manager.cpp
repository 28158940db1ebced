// Python class Manager, the base of every manager class.
#include "core/bind_numbers.h"
#include "core/bind_sequences.h"

#include "core/Collectable.h"
#include "core/Manager.h"
#include "core/registration.h"

// Manager's Python type gets the collector hooks with ManagerBase as root, so a manager's elements
// are traversed and cleared with it.
void bindManager(py::module_& m) {
    py::class_<ManagerBase, std::shared_ptr<ManagerBase>>(
        m, "Manager", "Base of every manager: owns elements, adds and removes them at its next listing.",
        collectable::managerTypeSetup())
        .def("create", [](ManagerBase& self, const py::object& type, const py::args& args) {
            // The remaining positional arguments arrive as one tuple and are passed on as they
            // stand after the type.
            return self.create(type, args);
        },
             "Calls arg0 (a class or factory) with this manager followed by the further positional arguments, "
             "keeps and returns the element; it is listed from the next listing on; RuntimeError when the result "
             "is not an element of this manager's kind.")
        .def("createAt", [](ManagerBase& self, const py::object& type, int position, const py::args& args) {
            // position is read by the int conversion, which takes only what has __index__, so a
            // float index fails to convert.
            return self.createAt(type, position, args);
        },
             "As create(arg0, *args), inserting the element at index arg1 of the list (a negative or too large "
             "index appends).")
        .def("getElements", [](ManagerBase& self, const bindsig::Predicate<ManagedElement>& filter) {
            // test() gives an empty function for None, which getElements takes as no filter;
            // otherwise each element's answer is judged by its truth.
            return self.getElements(filter.test());
        }, py::arg("filter") = py::none(),
             "A new list of the live elements, in order, for which filter(element) is true (all of them without a "
             "filter); any answer counts by its truth, as for Python's filter, and an error the filter raises "
             "propagates.");
}
