// Python classes ManagedElement and Component, and the collector hooks every element and
// manager class inherits.
#include "core/bind_numbers.h"
#include "core/bind_sequences.h"

#include "core/Collectable.h"
#include "core/Component.h"
#include "core/ManagedElement.h"
#include "core/Manager.h"
#include "core/registration.h"
#include "engine/Window.h"

namespace {

// One traversal for both roots, as a class deriving from both (an event manager) has the hooks of
// whichever base Python puts first.
int traverseNative(ManagedElement* element, ManagerBase* manager, long useCount, visitproc visit, void* arg) {
    // Only the Python object and, while managed, the manager's slot may own the object.
    const long known = 2 + (element && element->pythonSelf ? 1 : 0);
    // Any owner beyond the counted ones holds the object from outside Python, so nothing is
    // visited and the collector sees no cycle through it; for example, with pythonSelf set, known
    // is 3, and a use count of 4 stops here.
    if (useCount != known) return 0;
    // The element's own Python references are visited first, and a nonzero result from visit ends
    // the traversal at once, as Py_VISIT would.
    if (element)
        if (int result = element->traversePython(visit, arg)) return result;
    if (manager) return manager->traverseElements(visit, arg);
    return 0;
}

// Called from tp_clear to break a cycle: it drops the element's Python references, then the
// manager's elements, in the same order the traversal visits them.
void clearNative(ManagedElement* element, ManagerBase* manager) {
    try {
        if (element) element->clearPython();
        if (manager) manager->clearElements();
    } catch (...) {
        // A release that fails has nothing to tell the collector.
    }
}

// Root only picks the base that heldBy reads. Both roles are then found by dynamic_cast, so a
// class deriving from both gets both parts whichever root its Python base gives.
template <typename Root>
void installHooks(PyHeapTypeObject* heapType) {
    PyTypeObject* type = &heapType->ht_type;
    // Without this flag the interpreter never calls the tp_traverse and tp_clear set below.
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_dealloc = collectable::untrackedDealloc;
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
        // An instance of a heap type must visit its type, so that the type can take part in a
        // cycle.
        Py_VISIT(Py_TYPE(self));
        const std::shared_ptr<Root> native = collectable::heldBy<Root>(self);
        // With no native object held, there is nothing native to visit.
        if (!native) return 0;
        return traverseNative(dynamic_cast<ManagedElement*>(native.get()), dynamic_cast<ManagerBase*>(native.get()),
                              native.use_count(), visit, arg);
    };
    type->tp_clear = [](PyObject* self) -> int {
        const std::shared_ptr<Root> native = collectable::heldBy<Root>(self);
        if (native) clearNative(dynamic_cast<ManagedElement*>(native.get()), dynamic_cast<ManagerBase*>(native.get()));
        return 0;
    };
}

} // namespace

// pybind11 runs installHooks on the new heap type while creating the class, before any instance
// exists.
py::custom_type_setup collectable::elementTypeSetup() { return py::custom_type_setup(installHooks<ManagedElement>); }
py::custom_type_setup collectable::managerTypeSetup() { return py::custom_type_setup(installHooks<ManagerBase>); }

void bindManagedElement(py::module_& m) {
    py::class_<ManagedElement, std::shared_ptr<ManagedElement>> element(
        m, "ManagedElement",
        "Base of everything a manager owns (components, listeners, units, interface elements); made only by the "
        "manager's create().",
        collectable::elementTypeSetup());
    element
        .def("delete", &ManagedElement::deleteElement,
             "Removes the element from its manager at the manager's next listing; a second call does nothing.")
        .def("isDeleted", &ManagedElement::isDeleted, "True once delete() was called.");
    // While this lives, pybind11 writes no signatures of its own, so the two properties below show
    // the hand-written Optional signatures that open their docstrings; delete and isDeleted above
    // keep the generated ones.
    const bindsig::Written written;
    element
        .def_property_readonly(
            "window",
            py::cpp_function(&ManagedElement::getWindow,
                             "(self: quarnengine.ManagedElement) -> Optional[quarnengine.Window_]\n\n"
                             "The window the element belongs to, or None once it is gone; raises RuntimeError when "
                             "the manager is not a component of a window."),
            "The window the element belongs to, or None once it is gone; raises RuntimeError when the manager is not "
            "a component of a window.")
        .def_property_readonly(
            "manager",
            py::cpp_function(&ManagedElement::getManager,
                             "(self: quarnengine.ManagedElement) -> Optional[quarnengine.Manager]\n\n"
                             "The manager that made the element, or None once it is gone."),
            "The manager that made the element, or None once it is gone.");
}

// No constructor is bound, so Python code cannot make a Component directly.
void bindComponent(py::module_& m) {
    py::class_<Component, ManagedElement, std::shared_ptr<Component>>(
        m, "Component",
        "Base of the window's components (terrain, managers, selectors); made by window.create(), not constructible.");
}
