// Python classes SDL_Event and EventListener_.
#include <SDL.h>
#include <pybind11/pybind11.h>

#include "core/EventListener.h"
#include "core/registration.h"
#include "engine/EventManager.h"
#include "engine/Window.h"

void bindEventListener(py::module_& m) {
    py::class_<SDL_Event>(m, "SDL_Event", py::buffer_protocol())
        .def_buffer([](SDL_Event& event) {
            return py::buffer_info(&event, 1, py::format_descriptor<Uint8>::format(), 1,
                                   {static_cast<py::ssize_t>(sizeof(SDL_Event))}, {py::ssize_t(1)});
        });

    py::class_<EventListener, PyEventListener, ManagedElement, std::shared_ptr<EventListener>>(m, "EventListener_")
        .def(py::init<std::shared_ptr<EventManager>>())
        .def_property("active", &EventListener::isActive, &EventListener::setActive)
        .def_readonly("onSetActive", &EventListener::onSetActive);
}
