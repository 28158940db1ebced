#include "engine/EventManager.h"

#include "engine/Window.h"

EventManager::EventManager(std::shared_ptr<Window> window) : Component(std::move(window)) {}

EventManager::~EventManager() = default;
