#pragma once
// The application window: the manager of its components.
#include <memory>

#include "core/Component.h"
#include "core/Manager.h"

class Camera;

class Window : public Manager<Component> {
public:
    Window();
    // Releases the component lists without deleting or telling the components.
    ~Window() override;

    int simulationStepTime = 16;  // ms per simulation step
    int frameTime = 0;            // ms, length of the previous loop turn
    std::shared_ptr<Camera> camera;
};
