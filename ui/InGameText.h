#pragma once
// Free-floating texts at screen positions, each in its own borderless, transparent window that
// ignores the mouse. Native code (the unit selector, DebugFPS) writes the entries.
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "ui/UIElement.h"

struct InGameTextEntry {
    std::string text;  // shown as is, no format expansion
    glm::ivec2 position{0, 0};
    glm::vec2 pivot{0.0f, 0.0f};
};

class InGameText : public UIElement {
public:
    explicit InGameText(std::shared_ptr<UIManager> manager) : UIElement(std::move(manager)) {}

    void buildFrame() override;

    // Shown from the next frame of the interface on, until the entries are cleared.
    void addEntry(std::string text, glm::ivec2 position, glm::vec2 pivot = glm::vec2(0.0f, 0.0f)) {
        entries.push_back({std::move(text), position, pivot});
    }
    void clearEntries() { entries.clear(); }

    std::vector<InGameTextEntry> entries;
};

// NoTitleBar | NoResize | NoMove | AlwaysAutoResize | NoSavedSettings | NoMouseInputs |
// NoFocusOnAppearing | NoNavInputs | NoNavFocus
constexpr int inGameTextWindowFlags = 0xC1347;

// The window names of an element with pool slot `slot` start with this; entry i's end with i.
std::string inGameTextWindowPrefix(int slot);
