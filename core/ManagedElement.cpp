#include "core/ManagedElement.h"

#include <stdexcept>
#include <utility>

#include "core/Component.h"
#include "core/Manager.h"
#include "core/PythonRelease.h"

ManagedElement::ManagedElement(std::shared_ptr<ManagerBase> manager) : manager(manager) {}

ManagedElement::~ManagedElement() { releasePython(pythonSelf); }

void ManagedElement::deleteElement() {
    if (deleted) return;
    // Only a slot that really holds this element is emptied: an element built outside `create`,
    // or whose manager is gone, must not touch another element's slot.
    if (auto owner = manager.lock(); owner && owner->holdsElement(*this))
        owner->removeElement(index, inPendingList);
    deleted = true;
    py::object self = std::move(pythonSelf);
    pythonSelf = py::object();
    // `self` goes out of scope here and may take this element with it.
}

namespace {
const char* const noWindowMessage = "This element is not managed by a Component, can't get the associated Window";
}

std::shared_ptr<Window> ManagedElement::getWindow() {
    auto component = std::dynamic_pointer_cast<Component>(manager.lock());
    if (!component) throw std::runtime_error(noWindowMessage);
    return component->getWindow();
}

std::shared_ptr<Window> ManagedElement::requireComponentWindow() {
    std::shared_ptr<Window> window = getWindow();
    if (!window) throw std::runtime_error(noWindowMessage);
    return window;
}
