#pragma once
// An element of the interface: emits Dear ImGui widgets once per frame through buildFrame, at an
// optional window position and pivot that its manager applies first.
#include <cfloat>
#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "core/ManagedElement.h"

class UIManager;

// Taken by every element construction, never reset: ids are unique in the process.
extern std::int64_t uiElementCounter;

class UIElement : public ManagedElement {
public:
    explicit UIElement(std::shared_ptr<UIManager> manager);
    ~UIElement() override = default;

    // Runs inside the manager's Dear ImGui frame.
    virtual void buildFrame() {}
    // Also gives back the element's windows to its manager's pool.
    void deleteElement() override;
    // The manager whose interface draws this element; throws when it is gone.
    std::shared_ptr<UIManager> requireUIManager() const;

    // Both coordinates at -FLT_MAX: not placed.
    bool isPlaced() const { return !(position.x == -FLT_MAX && position.y == -FLT_MAX); }

    std::string id;
    bool enabled = true;
    glm::vec2 position{-FLT_MAX, -FLT_MAX};
    glm::vec2 pivot{0.0f, 0.0f};
    // Lives while the element is not deleted: its manager's window names watch it.
    std::shared_ptr<const void> windowToken = std::make_shared<char>(0);
};

// Stands behind every Python subclass: calls its `buildFrame`, when it defines one.
class PyUIElement : public UIElement {
public:
    using UIElement::UIElement;
    void buildFrame() override;
};
