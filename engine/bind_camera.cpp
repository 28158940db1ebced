/*
 * Registers the Python class Camera on a module. It offers a default constructor, a copy
 * constructor that takes its argument as a holder, and properties over the target pose. Most
 * target fields are written straight into the instance, but the direction goes through
 * setTargetDirection. The current pose is exposed as read-only copies, alongside interpolateFrom
 * and screenToWorldPos. The game writes the target fields, and the native Camera owns the current
 * pose and its movement towards them.
 */
#include "core/registration.h"
#include "engine/Camera.h"

// Called with the module to extend; none of the lambdas below capture anything, and each reads or
// writes the Camera passed in by pybind11.
void bindCamera(py::module_& m) {
    // Held by shared_ptr, so Python objects and native owners share one instance, and the copy
    // constructor can take its argument as that holder, where None arrives as an empty pointer
    // instead of a reference.
    py::class_<Camera, std::shared_ptr<Camera>>(
        m, "Camera",
        "The perspective view of the world (z up): a target pose the game sets and a current pose gliding towards "
        "it; window.camera shows it.")
        .def(py::init<>(), "A default camera.")
        .def(py::init([](std::shared_ptr<Camera> other) {
            // Taken as its holder: a plain reference to an instance that was never initialised
            // would be handed raw memory. The holder's conversion refuses that one; this, None.
            if (!other) throw py::type_error("Camera(): the camera to copy is None");
            // Copy-constructs a separate instance in a new holder, so the returned Python object
            // never aliases the camera it was copied from.
            return std::make_shared<Camera>(*other);
        }), "A copy of the camera arg0, as a plain Camera; raises TypeError for None.")
        .def_property("getViewportSize", &Camera::getViewportSize, &Camera::setViewportSize,
                      "Size in pixels (iVec2) of the picture the camera renders; the window sets it to its own size. A "
                      "side below 1 or beyond the driver's limit raises ValueError and keeps the old size.")
        .def_property(
            "targetPosition", [](const Camera& c) { return c.targetPosition; },
            [](Camera& c, glm::vec3 v) { c.targetPosition = v; }, "Where the camera is going, in world units (Vec3).")
        .def_property(
            "targetDirection", [](const Camera& c) { return c.targetDirection; }, &Camera::setTargetDirection,
            "The direction the camera is turning to look along (Vec3); stored normalised.")
        .def_property(
            "targetUpVector", [](const Camera& c) { return c.targetUpVector; },
            [](Camera& c, glm::vec3 v) { c.targetUpVector = v; }, "The up vector the camera is turning to (Vec3).")
        .def_property_readonly("currentPosition", [](const Camera& c) { return c.currentPosition; },
                               "Where the camera is now, in world units (a copy).")
        .def_property_readonly("currentDirection", [](const Camera& c) { return c.currentDirection; },
                               "The direction the camera looks along now (a copy).")
        .def_property_readonly("currentUpVector", [](const Camera& c) { return c.currentUpVector; },
                               "The camera's up vector now (a copy).")
        .def("interpolateFrom", &Camera::interpolateFrom,
             "Starts from the current pose of the camera arg0 and glides to this camera's target in arg1 ms.")
        .def_readwrite("lerpTimeMs", &Camera::lerpTimeMs,
                       "Milliseconds left for the current pose to reach the target; 0 jumps at the next frame.")
        .def("screenToWorldPos", &Camera::screenToWorldPos,
             "World x and y (Vec2) of the surface drawn at the pixel arg0 (iVec2, y down) in the last rendered frame; "
             "where nothing was drawn (the sky) the point of the far plane, 1000 units ahead, such as (-536, 1033): "
             "test the result with Heightmap.isOutsideBounds.");
}
