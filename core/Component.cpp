/*
 * Finds the owning window by casting the weakly held manager back to Window.
 */
#include "core/Component.h"

#include "engine/Window.h"

Component::Component(std::shared_ptr<Window> window) : ManagedElement(std::move(window)) {}

std::shared_ptr<Window> Component::getWindow() {
    return std::dynamic_pointer_cast<Window>(manager.lock());
}
