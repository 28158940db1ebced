#pragma once
// An element of a window, with the three hooks of the run loop.
#include <memory>

#include "core/ManagedElement.h"

class Camera;
class Window;

class Component : public ManagedElement {
public:
    explicit Component(std::shared_ptr<Window> window);
    ~Component() override = default;

    // Empty once the window is gone.
    std::shared_ptr<Window> getWindow() override;

    // Once per fixed simulation step.
    virtual void updateSimulation(int stepMs) {}
    // Once per frame, after the camera has updated its pose.
    virtual void updateVisuals(int frameMs, Camera& camera) {}
    // Once per frame, with the camera's scene framebuffer bound, in list order.
    virtual void render(Camera& camera) {}
    // Once when the window's run ends, however it ends, before its SDL window and GL context go.
    virtual void runEnded() noexcept {}
};
