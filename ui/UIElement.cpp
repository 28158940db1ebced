/*
 * Ties an interface element to its UIManager: construction refuses a null manager, passes its
 * Manager<UIElement> part to ManagedElement and takes the next id from a process-wide counter.
 * requireUIManager recovers the manager, and PyUIElement forwards buildFrame to a Python override
 * under the GIL.
 */
#include "ui/UIElement.h"

#include "core/bind_numbers.h"

#include <stdexcept>

#include "ui/UIManager.h"

std::int64_t uiElementCounter = 0;

namespace {

std::shared_ptr<ManagerBase> managerPart(const std::shared_ptr<UIManager>& manager) {
    if (!manager) throw std::invalid_argument("An interface element needs its UIManager");
    return std::static_pointer_cast<Manager<UIElement>>(manager);
}

} // namespace

UIElement::UIElement(std::shared_ptr<UIManager> manager)
    : ManagedElement(managerPart(manager)), id(std::to_string(uiElementCounter++)) {}

void UIElement::deleteElement() {
    // Dropped before the base deletion so that the manager's window-name pools see the token
    // expire.
    windowToken.reset();
    ManagedElement::deleteElement();
}

std::shared_ptr<UIManager> UIElement::requireUIManager() const {
    auto ui = std::dynamic_pointer_cast<UIManager>(getManager());
    if (!ui) throw std::runtime_error("The UIManager of this interface element is gone");
    return ui;
}

void PyUIElement::buildFrame() {
    py::gil_scoped_acquire gil;
    py::function override = py::get_override(static_cast<const UIElement*>(this), "buildFrame");
    if (override) override();
}
