// Python classes SDL_Event and EventListener_.
#include <SDL.h>
#include "core/bind_numbers.h"

#include "core/EventListener.h"
#include "core/registration.h"
#include "engine/EventManager.h"
#include "engine/Window.h"

void bindEventListener(py::module_& m) {
    py::class_<SDL_Event>(m, "SDL_Event",
                          "A copy of SDL's 56-byte event record, read and written as bytes through memoryview(event) "
                          "(bytes 0 to 3: the event type, a little-endian uint32); made only by the engine.",
                          py::buffer_protocol())
        .def_buffer([](SDL_Event& event) {
            // A one-dimensional buffer of sizeof(SDL_Event) unsigned bytes with stride 1, pointing
            // at the bound record itself, so writes through memoryview change that copy in place.
            return py::buffer_info(&event, 1, py::format_descriptor<Uint8>::format(), 1,
                                   {static_cast<py::ssize_t>(sizeof(SDL_Event))}, {py::ssize_t(1)});
        });

    // ManagedElement, named as a base, must be registered with pybind11 before this runs, or the
    // class definition fails; the holder is std::shared_ptr, like the EventManager pointer the
    // constructor takes.
    py::class_<EventListener, PyEventListener, ManagedElement, std::shared_ptr<EventListener>> listener(
        m, "EventListener_",
        "Receives input: subclass it, define handleEvent_(self, window, event) returning True to consume the event, "
        "and make it with events.create(YourListener).");
    {
        // For the two definitions in this block the docstrings carry their own first line, a
        // signature in pybind11's format naming the Python types; `written` lives only until the
        // block ends.
        const bindsig::Written written;
        listener.def(py::init<std::shared_ptr<EventManager>>(),
                     "__init__(self: quarnengine.EventListener_, arg0: quarnengine.EventManager_) -> None\n\n"
                     "An active listener of the event manager arg0; normally made by the manager's create().");
        // What a listener without its own handleEvent_ does. The engine calls a Python override only:
        // this one, a compiled function, counts as none, so defining it changes no dispatch.
        listener.def(
            "handleEvent_", [](EventListener&, const std::shared_ptr<Window>&, const SDL_Event&) { return false; },
            "handleEvent_(self: quarnengine.EventListener_, arg0: quarnengine.Window_, arg1: quarnengine.SDL_Event) "
            "-> Optional[bool]\n\n"
            "Defined by a subclass: the event manager calls it for each event while the listener is active, newest "
            "listener first, with its window arg0 and a copy of the event arg1. True takes the event (older "
            "listeners and the gestures do not see it); False or None passes it on. This base version, which a "
            "subclass reaches through super(), passes every event on: it returns False.");
    }
    // active pairs isActive with setActive; onSetActive is read-only, so Python can bind callables
    // to its Delegate but cannot replace it.
    listener
        .def_property("active", &EventListener::isActive, &EventListener::setActive,
                      "Whether the listener receives events; setting it broadcasts onSetActive.")
        .def_readonly("onSetActive", &EventListener::onSetActive,
                      "Delegate broadcast with no arguments each time active is set.");
}
