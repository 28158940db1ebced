#pragma once
// The component that polls input and offers it to its event listeners, newest first; what no
// listener consumes feeds the click, long-click and drag recognition.
#include <SDL.h>

#include <memory>

#include "core/Component.h"
#include "core/EventListener.h"
#include "core/Manager.h"
#include "engine/GestureRecognizer.h"

class Window;

class EventManager : public Component, public Manager<EventListener> {
public:
    explicit EventManager(std::shared_ptr<Window> window);
    ~EventManager() override;

    // The event pump: every queued event, then the long-click test.
    void updateVisuals(int frameMs, Camera& camera) override;
    // True when the event was consumed (by Dear ImGui or a listener). Never changes the event.
    virtual bool processEvent(std::shared_ptr<Window> window, SDL_Event& event);
    bool isWithinClickDistance(int x, int y) const { return gestures.isWithinClickDistance(x, y); }

    GestureRecognizer gestures;
    // Clock, mouse state and queue of the recognition; SDL's unless a test replaces them.
    std::shared_ptr<GestureInput> input;

private:
    // Feeds Dear ImGui; true when it captures the event.
    bool offerToImGui(const SDL_Event& event);
};

// Stands behind every Python subclass: forwards processEvent to its `_processEvent`.
class PyEventManager : public EventManager {
public:
    using EventManager::EventManager;
    bool processEvent(std::shared_ptr<Window> window, SDL_Event& event) override;
};
