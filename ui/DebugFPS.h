#pragma once
// Frame rate, simulation step rate, render share and speed factor of the running window, in a
// corner of the screen; refreshed every tickRate seconds with the averages since the last refresh.
#include <cstdint>
#include <glm/vec2.hpp>
#include <string>

#include "ui/InGameText.h"

// The per-frame figures of a window, as DebugFPS reads them.
struct FrameFigures {
    std::int32_t frameTime = 0;           // ms
    std::int64_t simulationTime = 0;      // ms
    std::int32_t simulationStepTime = 0;  // ms
    std::int32_t lastRenderTime = 0;      // ms
    float simulationSpeedFactor = 1.0f;
};

// Sums since the last refresh, in display order: frame rate, simulation step rate, render share
// in percent, speed factor.
struct FrameStats {
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t elapsedMs = 0;
    std::int32_t nbFrames = 0;
    std::int64_t lastSimulationTime = 0;

    // Adds one frame; true when the figures are due for a refresh after `tickRate` seconds.
    bool addFrame(const FrameFigures& figures, float tickRate);
    // The averages, "62.50" style, and a new period (the simulation time stays).
    void takeAverages(std::string texts[4]);
};

class DebugFPS : public InGameText {
public:
    explicit DebugFPS(std::shared_ptr<UIManager> manager);

    void buildFrame() override;
    // Rewrites the entries with the averages, measuring the texts with Dear ImGui (in a frame).
    void refresh();

    glm::ivec2 screenPosition{0, 0};
    float tickRate = 0.2f;  // s
    FrameStats stats;
};
