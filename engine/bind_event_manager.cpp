// Python class EventManager_ and the gesture event type constants.
#include <pybind11/pybind11.h>

#include "core/globals.h"
#include "core/registration.h"
#include "engine/EventManager.h"
#include "engine/Window.h"

void bindEventManager(py::module_& m) {
    py::class_<EventManager, PyEventManager, Component, ManagerBase, std::shared_ptr<EventManager>>(m, "EventManager_")
        .def(py::init<std::shared_ptr<Window>>())
        .def("_processEvent",
             // Qualified: an override calling the base gets the native processing, not itself.
             [](EventManager& self, std::shared_ptr<Window> window, SDL_Event& event) {
                 return self.EventManager::processEvent(std::move(window), event);
             })
        .def_property(
            "maxDistanceForClick", [](const EventManager& self) { return self.gestures.maxDistanceForClick; },
            [](EventManager& self, float value) { self.gestures.maxDistanceForClick = value; })
        .def_property(
            "longClickTimeout", [](const EventManager& self) { return self.gestures.longClickTimeout; },
            [](EventManager& self, int32_t value) { self.gestures.longClickTimeout = value; });

    m.attr("EVENT_CLICK") = py::int_(EVENT_CLICK);
    m.attr("EVENT_LONG_CLICK_BEGIN") = py::int_(EVENT_LONG_CLICK_BEGIN);
    m.attr("EVENT_LONG_CLICK_MOTION") = py::int_(EVENT_LONG_CLICK_MOTION);
    m.attr("EVENT_LONG_CLICK_END") = py::int_(EVENT_LONG_CLICK_END);
    m.attr("EVENT_DRAG_BEGIN") = py::int_(EVENT_DRAG_BEGIN);
    m.attr("EVENT_DRAG_MOTION") = py::int_(EVENT_DRAG_MOTION);
    m.attr("EVENT_DRAG_END") = py::int_(EVENT_DRAG_END);
}
