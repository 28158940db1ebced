#include "core/EventListener.h"

#include "engine/EventManager.h"
#include "engine/Window.h"

namespace {

std::shared_ptr<ManagerBase> listenerManager(std::shared_ptr<EventManager> eventManager) {
    if (!eventManager) return {};
    return std::static_pointer_cast<Manager<EventListener>>(std::move(eventManager));
}

} // namespace

EventListener::EventListener(std::shared_ptr<EventManager> eventManager)
    : ManagedElement(listenerManager(std::move(eventManager))) {}

EventListener::~EventListener() = default;

void EventListener::deleteElement() {
    if (deleted) return;
    onSetActive.disable();
    // Releasing the callbacks may have run Python code that deleted this listener.
    if (deleted) return;
    ManagedElement::deleteElement();
}

int EventListener::traversePython(visitproc visit, void* arg) {
    if (int result = onSetActive.traverse(visit, arg)) return result;
    return ManagedElement::traversePython(visit, arg);
}

void EventListener::clearPython() {
    onSetActive.clear();
    ManagedElement::clearPython();
}

bool EventListener::handleEvent(std::shared_ptr<Window> window, SDL_Event& event) {
    return false;
}

void EventListener::setActive(bool value) {
    active = value;
    onSetActive.broadcast(py::tuple());
}

PyEventListener::~PyEventListener() = default;

bool PyEventListener::handleEvent(std::shared_ptr<Window> window, SDL_Event& event) {
    py::gil_scoped_acquire gil;
    py::function override = py::get_override(static_cast<const EventListener*>(this), "handleEvent_");
    if (!override) return false;
    py::object pyWindow = py::cast(std::move(window));
    // Cast from a local copy: casting `event` itself would hand out the existing Python object
    // when the record already lives inside one (an event manager override calling the base).
    SDL_Event copy = event;
    py::object pyEvent = py::cast(std::move(copy));
    py::object result = override(std::move(pyWindow), std::move(pyEvent));
    return result.cast<bool>();
}
