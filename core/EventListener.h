#pragma once
// An element of an event manager that may consume input events.
#include <SDL.h>

#include <memory>

#include "core/Delegate.h"
#include "core/ManagedElement.h"

class EventManager;
class Window;

class EventListener : public ManagedElement {
public:
    // The manager reference designates the event manager's Manager<EventListener> part.
    explicit EventListener(std::shared_ptr<EventManager> eventManager);
    ~EventListener() override;

    // Disables onSetActive for good, then deletes the element.
    void deleteElement() override;
    int traversePython(visitproc visit, void* arg) override;
    void clearPython() override;

    // True when the event is consumed. The base version consumes nothing.
    virtual bool handleEvent(std::shared_ptr<Window> window, SDL_Event& event);

    bool isActive() const { return active; }
    // Broadcasts onSetActive on every call, also when the value does not change.
    void setActive(bool value);

    Delegate onSetActive;

private:
    bool active = true;
};

// Stands behind every Python subclass: forwards handleEvent to its `handleEvent_`.
class PyEventListener : public EventListener {
public:
    using EventListener::EventListener;
    ~PyEventListener() override;

    // The handler gets its own copy of the event record.
    bool handleEvent(std::shared_ptr<Window> window, SDL_Event& event) override;
};
