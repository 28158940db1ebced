#pragma once
// The component that polls input and offers it to its event listeners.
#include <memory>

#include "core/Component.h"
#include "core/EventListener.h"
#include "core/Manager.h"

class Window;

class EventManager : public Component, public Manager<EventListener> {
public:
    explicit EventManager(std::shared_ptr<Window> window);
    ~EventManager() override;
};
