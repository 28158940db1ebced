// Python class Delegate.
#include "core/bind_numbers.h"

#include "core/Collectable.h"
#include "core/Delegate.h"
#include "core/registration.h"

// bind, unbind and broadcast go through lambdas taking py::function and py::args. pybind11
// therefore refuses a non-callable before Delegate sees it, and broadcast passes its positional
// arguments on as one tuple. Any keyword argument is a TypeError, since none is accepted.
void bindDelegate(py::module_& m) {
    // Delegate is held by std::shared_ptr, so native code and Python can hold the same instance;
    // collectable::typeSetup<Delegate>() is passed to py::class_ as an extra option of the type.
    py::class_<Delegate, std::shared_ptr<Delegate>>(
        m, "Delegate", "A list of callables called together, with the same positional arguments, by broadcast().",
        collectable::typeSetup<Delegate>())
        .def(py::init<>(), "An empty delegate.")
        .def("bind", [](Delegate& self, const py::function& callable) { self.bind(callable); },
             "Adds the callable arg0 to the list (ignored once the owning unit or listener is deleted). A callable "
             "bound during a broadcast is called in that same broadcast, so a callback that binds itself again at "
             "each call never lets the broadcast end.")
        .def("unbind", [](Delegate& self, const py::function& callable) { self.unbind(callable); },
             "Removes every entry equal to the callable arg0. A callback that unbinds itself during a broadcast "
             "makes the next one miss this broadcast.")
        .def("unbindAll", &Delegate::unbindAll, "Removes every callable.")
        .def("broadcast", [](Delegate& self, const py::args& args) { self.broadcast(args); },
             "Calls every bound callable with these positional arguments, in bind order, walking the list as it "
             "is at each step: a callable bound meanwhile is called in this same broadcast, so a callback that "
             "binds itself again at each call never lets it end, and a callback that unbinds itself makes the "
             "next one miss this broadcast. A TypeError from a callable, whether its arguments do not fit or its "
             "own body raised it, becomes a TypeError naming it, caused by the original.");
}
