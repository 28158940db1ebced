#include "core/registration.h"
#include "engine/Camera.h"

void bindCamera(py::module_& m) {
    py::class_<Camera, std::shared_ptr<Camera>>(m, "Camera")
        .def(py::init<>())
        .def(py::init([](std::shared_ptr<Camera> other) {
            // Taken as its holder: a plain reference to an instance that was never initialised
            // would be handed raw memory. The holder's conversion refuses that one; this, None.
            if (!other) throw py::type_error("Camera(): the camera to copy is None");
            return std::make_shared<Camera>(*other);
        }))
        .def_property("getViewportSize", &Camera::getViewportSize, &Camera::setViewportSize)
        .def_property(
            "targetPosition", [](const Camera& c) { return c.targetPosition; },
            [](Camera& c, glm::vec3 v) { c.targetPosition = v; })
        .def_property(
            "targetDirection", [](const Camera& c) { return c.targetDirection; }, &Camera::setTargetDirection)
        .def_property(
            "targetUpVector", [](const Camera& c) { return c.targetUpVector; },
            [](Camera& c, glm::vec3 v) { c.targetUpVector = v; })
        .def_property_readonly("currentPosition", [](const Camera& c) { return c.currentPosition; })
        .def_property_readonly("currentDirection", [](const Camera& c) { return c.currentDirection; })
        .def_property_readonly("currentUpVector", [](const Camera& c) { return c.currentUpVector; })
        .def("interpolateFrom", &Camera::interpolateFrom)
        .def_readwrite("lerpTimeMs", &Camera::lerpTimeMs)
        .def("screenToWorldPos", &Camera::screenToWorldPos);
}
