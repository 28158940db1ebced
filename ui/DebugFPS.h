#pragma once
// Frame rate, simulation step rate, render share and speed factor of the running window, in a
// corner of the screen; refreshed every tickRate seconds with the averages since the last refresh.
#include <cstdint>
#include <glm/vec2.hpp>

#include "ui/InGameText.h"

// The per-frame figures of a window, as DebugFPS reads them.
struct FrameFigures {
    std::int32_t frameTime = 0;           // ms
    std::int32_t simulationTime = 0;      // ms
    std::int32_t simulationStepTime = 0;  // ms
    std::int32_t lastRenderTime = 0;      // ms
    float simulationSpeedFactor = 1.0f;
};

class DebugFPS : public InGameText {
public:
    explicit DebugFPS(std::shared_ptr<UIManager> manager);

    void buildFrame() override;
    // Adds one frame; true when the figures are due for a refresh.
    bool addFrame(const FrameFigures& figures);
    // Rewrites the entries with the averages, measuring the texts with Dear ImGui.
    void refresh();

    glm::ivec2 screenPosition{0, 0};
    float tickRate = 0.2f;  // s
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t elapsedMs = 0;
    std::int32_t nbFrames = 0;
    std::int32_t lastSimulationTime = 0;
};
