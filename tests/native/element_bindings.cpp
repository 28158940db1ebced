/*
 * Registers the element classes in the embedded quarn_elements module, plus test-only TestWindow
 * and TestEventManager classes, so native tests can run Python against them through elementScope.
 */
#include "element_bindings.h"

#include <memory>

// The registration code itself, so the tests exercise what the module registers.
#include "core/bind_delegate.cpp"
#include "core/bind_event_listener.cpp"
#include "core/bind_managed_element.cpp"
#include "core/bind_manager.cpp"
#include "core/bind_test_fixtures.cpp"
#include "engine/EventManager.h"
#include "engine/Window.h"

PYBIND11_EMBEDDED_MODULE(quarn_elements, m) {
    bindManagedElement(m);
    bindManager(m);
    bindTestManagedElement(m);
    bindTestManager(m);
    bindComponent(m);
    bindDelegate(m);
    bindEventListener(m);
    // pybind11 needs ManagerBase and Component already registered as bases when these classes are
    // declared, so these come last.
    py::class_<Window, ManagerBase, std::shared_ptr<Window>>(m, "TestWindow").def(py::init<>());
    py::class_<EventManager, Component, ManagerBase, std::shared_ptr<EventManager>>(m, "TestEventManager")
        .def(py::init<std::shared_ptr<Window>>());
}

py::dict elementScope() {
    py::dict scope = freshPythonScope();
    scope["q"] = py::module_::import("quarn_elements");
    return scope;
}
