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

// Which mouse events the interface takes, judged at each event rather than from what its last
// frame saw, which is a frame late: a press just off a window goes to the game, one just onto a
// window to the interface. A gesture belongs to whoever took its first press: while a button of
// it is held, its motions, wheel turns and releases go there too, wherever the mouse is. With no
// button held, an event goes to the interface when it is over one of its windows. The gesture
// events made from the game's input go to the game, but for a long click begun while the
// interface holds the button. While an interface popup is open the interface takes everything.
class MouseOwnership {
public:
    // For a mouse event (SDL's or a gesture event) at a position `overInterface` or not.
    bool interfaceTakes(const SDL_Event& event, bool overInterface, bool popupOpen);
    // The buttons SDL holds once the queue is drained: a release that was never seen (the window
    // lost the mouse) does not leave a gesture open for good.
    void syncHeld(uint32_t buttonMask) { held &= buttonMask; }
    uint32_t heldButtons() const { return held; }

private:
    uint32_t held = 0;  // SDL_BUTTON masks of the buttons pressed and not yet released
    bool interfaceOwns = false;
};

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
    MouseOwnership mouse;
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
