// Python class EventManager_ and the gesture event type constants.
#include "core/bind_numbers.h"

#include "core/globals.h"
#include "core/registration.h"
#include "engine/EventManager.h"
#include "engine/Window.h"

// Registers EventManager_ with its gesture settings, reached through the gestures member, and then
// the gesture event constants on the module.
void bindEventManager(py::module_& m) {
    // The options name PyEventManager, which pybind11 takes as the alias class for Python
    // subclasses, and the bases Component and ManagerBase, so an EventManager passes wherever
    // either base is expected.
    py::class_<EventManager, PyEventManager, Component, ManagerBase, std::shared_ptr<EventManager>>(
        m, "EventManager_",
        "Polls SDL's events each frame (window closing included), feeds the interface, hands them to its listeners "
        "from last to first and turns mouse input into EVENT_CLICK, long-click and drag events (x, y as int32 at "
        "bytes 20 and 24). The interface keeps the mouse events at the place of one of its windows, judged at each "
        "event's own position, so a press just off a window reaches the listeners, and every event of a press begun "
        "on a window (its drag and release, wherever they go); a press begun elsewhere stays the listeners' over a "
        "window too. While the interface has a popup open it takes every mouse event, and key presses while it has "
        "the keyboard.")
        .def(py::init<std::shared_ptr<Window>>(),
             "The event manager of the window arg0; normally made by window.create(EventManager_).")
        .def("_processEvent",
             // Qualified: an override calling the base gets the native processing, not itself.
             [](EventManager& self, std::shared_ptr<Window> window, SDL_Event& event) {
                 // The window arrives by value, so it is moved on instead of copied again; the
                 // result goes straight back to Python as the consumed flag.
                 return self.EventManager::processEvent(std::move(window), event);
             },
             "Handles one event (arg1) of the window arg0: listeners, then gestures; True when consumed. A subclass "
             "may override it and call the base.")
        .def_property(
            "maxDistanceForClick", [](const EventManager& self) { return self.gestures.maxDistanceForClick; },
            [](EventManager& self, float value) { self.gestures.maxDistanceForClick = value; },
            "Pixels the mouse may move between press and release for a click; farther starts a drag (20).")
        .def_property(
            "longClickTimeout", [](const EventManager& self) { return self.gestures.longClickTimeout; },
            [](EventManager& self, int32_t value) { self.gestures.longClickTimeout = value; },
            "Milliseconds the left button must be held, without dragging, to start a long click (500).");

    // The seven gesture codes are copied into the module as plain ints when it is set up, so
    // Python sees a snapshot: a changed native value needs the module rebuilt.
    m.attr("EVENT_CLICK") = py::int_(EVENT_CLICK);
    m.attr("EVENT_LONG_CLICK_BEGIN") = py::int_(EVENT_LONG_CLICK_BEGIN);
    m.attr("EVENT_LONG_CLICK_MOTION") = py::int_(EVENT_LONG_CLICK_MOTION);
    m.attr("EVENT_LONG_CLICK_END") = py::int_(EVENT_LONG_CLICK_END);
    m.attr("EVENT_DRAG_BEGIN") = py::int_(EVENT_DRAG_BEGIN);
    m.attr("EVENT_DRAG_MOTION") = py::int_(EVENT_DRAG_MOTION);
    m.attr("EVENT_DRAG_END") = py::int_(EVENT_DRAG_END);
}
