/*
 * Shows the window's frame figures as text at the right of the screen, averaged over each period.
 * Every frame, buildFrame copies the window's timings into FrameStats::addFrame. When tickRate
 * seconds of frame time have built up, refresh turns the averages into four right-aligned value
 * entries and one label entry, and InGameText::buildFrame draws them. FrameStats keeps sums, a
 * frame count and the elapsed milliseconds between refreshes. The window must still exist at
 * construction and on every frame, or requireWindow throws.
 */
#include "ui/DebugFPS.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <iomanip>
#include <limits>
#include <sstream>

#include "engine/Window.h"
#include "ui/UIManager.h"

namespace {

// Entry positions left of a screen position given from Python, kept inside int.
int leftOf(int x, float width) {
    // The subtraction is done in 64 bits, so a very wide text at a position near INT_MIN is
    // clamped to INT_MIN instead of wrapping.
    const std::int64_t left = std::int64_t(x) - std::int64_t(width);
    return int(std::max<std::int64_t>(left, std::numeric_limits<int>::min()));
}

// getWindow returns an empty pointer once the window is gone; this turns that case into an
// exception, so callers never use a null window.
std::shared_ptr<Window> requireWindow(DebugFPS& element) {
    std::shared_ptr<Window> window = element.getWindow();
    if (!window) throw std::runtime_error("The window of this DebugFPS is gone");
    return window;
}

} // namespace

DebugFPS::DebugFPS(std::shared_ptr<UIManager> manager) : InGameText(std::move(manager)) {
    const glm::ivec2 size = requireWindow(*this)->getWindowSize();
    // The texts are anchored 40 px from the right edge, a third of the way down: a 1280 x 720
    // window gives (1240, 240).
    screenPosition = glm::ivec2(size.x - 40, size.y / 3);
}

bool FrameStats::addFrame(const FrameFigures& f, float tickRate) {
    // A frame shorter than the clock's 1 ms counts as 1 ms: the rates stay finite.
    const float frameMs = float(f.frameTime > 0 ? f.frameTime : 1);
    // With frameTime 16, perSecond is 62.5, and each sum below is weighted to a per-second or
    // per-frame figure.
    const float perSecond = 1000.0f / frameMs;
    sums[0] += perSecond;
    if (f.simulationStepTime > 0)
        sums[1] += float(f.simulationTime - lastSimulationTime) * perSecond / float(f.simulationStepTime);
    // This is the render share of the frame in percent: 8 ms of rendering in a 16 ms frame adds
    // 50.
    sums[2] += float(f.lastRenderTime) * 100.0f / frameMs;
    sums[3] += f.simulationSpeedFactor;
    lastSimulationTime = f.simulationTime;
    // Saturated: a display that never refreshes must not overflow.
    const std::int64_t elapsed = std::int64_t(elapsedMs) + std::max(f.frameTime, 0);
    elapsedMs = std::int32_t(std::min<std::int64_t>(elapsed, std::numeric_limits<std::int32_t>::max()));
    if (nbFrames < std::numeric_limits<std::int32_t>::max()) ++nbFrames;
    // 1000 * tickRate truncated, compared without converting it to int: an infinite or huge
    // rate never refreshes, any negative one refreshes every frame.
    const double threshold = std::trunc(1000.0 * double(tickRate));
    // With the default tickRate of 0.2, the threshold is 200 ms, which at 16 ms per frame is
    // reached on the 13th frame.
    return double(elapsedMs) >= threshold;
}

void FrameStats::takeAverages(std::string texts[4]) {
    for (int i = 0; i < 4; ++i) {
        std::ostringstream text;
        // When buildFrame calls this, nbFrames is at least 1 because addFrame has just counted a
        // frame.
        text << std::fixed << std::setprecision(2) << sums[i] / float(nbFrames);
        texts[i] = text.str();
        sums[i] = 0.0f;
    }
    elapsedMs = 0;
    nbFrames = 0;
}

void DebugFPS::refresh() {
    entries.clear();
    std::string averages[4];
    stats.takeAverages(averages);
    for (int i = 0; i < 4; ++i) {
        // Value i on line i.
        std::string text = std::string(std::size_t(i), '\n') + averages[i];
        // CalcTextSize needs a current Dear ImGui frame, so refresh only works inside one.
        const float width = ImGui::CalcTextSize(text.c_str(), nullptr, false, -1.0f).x;
        // Each value is right-aligned at screenPosition.x: a 40 px wide text at x 1240 starts at
        // 1200.
        entries.push_back({std::move(text), glm::ivec2(leftOf(screenPosition.x, width), screenPosition.y), glm::vec2(0.0f)});
    }
    const char* labels = "FPS\nSim FPS\nRender time %\nSim speed factor\n";
    const float width = ImGui::CalcTextSize(labels, nullptr, false, -1.0f).x;
    // The extra 80 px leaves room for the values between the labels' right edge and
    // screenPosition.x.
    entries.push_back({labels, glm::ivec2(leftOf(screenPosition.x, width + 80.0f), screenPosition.y), glm::vec2(0.0f)});
}

void DebugFPS::buildFrame() {
    const std::shared_ptr<Window> window = requireWindow(*this);
    FrameFigures figures;
    figures.frameTime = window->frameTime;
    figures.simulationTime = window->simulationTime;
    figures.simulationStepTime = window->simulationStepTime;
    figures.lastRenderTime = window->lastRenderTime;
    figures.simulationSpeedFactor = window->simulationSpeedFactor;
    // refresh runs before the base draw, so the new averages show in the same frame that completes
    // a period.
    if (stats.addFrame(figures, tickRate)) refresh();
    InGameText::buildFrame();
}
