#include "ui/InGameText.h"

#include <imgui.h>

#include "ui/UIManager.h"

void InGameText::buildFrame() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // Numbered by the element's pool slot, which a deleted element gives back.
    const std::string prefix = inGameTextWindowPrefix(requireUIManager()->textWindowSlot(*this));
    // The count is read again after each entry.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const InGameTextEntry& entry = entries[i];
        ImGui::SetNextWindowPos(ImVec2(float(entry.position.x), float(entry.position.y)), ImGuiCond_Always,
                                ImVec2(entry.pivot.x, entry.pivot.y));
        ImGui::SetNextWindowBgAlpha(0.0f);
        const std::string name = prefix + std::to_string(i);
        if (ImGui::Begin(name.c_str(), nullptr, inGameTextWindowFlags))
            ImGui::TextUnformatted(entry.text.data(), entry.text.data() + entry.text.size());
        ImGui::End();
    }
    ImGui::PopStyleVar(1);
}

std::string inGameTextWindowPrefix(int slot) { return "##text." + std::to_string(slot) + "."; }
