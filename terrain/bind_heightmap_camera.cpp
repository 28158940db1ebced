// Python class HeightmapCamera.
#include "core/bind_numbers.h"

#include "core/registration.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapCamera.h"
#include "units/Unit.h"

// Registers HeightmapCamera with Camera as its Python base and a shared_ptr holder. lockedOnUnit
// is defined separately, inside the Written block.
void bindHeightmapCamera(py::module_& m) {
    using C = HeightmapCamera;
    py::class_<C, Camera, std::shared_ptr<C>> cls(
        m, "HeightmapCamera",
        "A camera orbiting an aim point on a terrain (radius, theta, phi in degrees), optionally following the ground "
        "or a unit; install it with window.camera = camera.");
    // Taking a shared_ptr rather than a reference lets a None argument arrive as null and be
    // refused with ValueError instead of being dereferenced.
    cls.def(py::init([](std::shared_ptr<C> other) {
            // As for Camera: the holder refuses an instance that was never initialised. None is
            // read as the missing terrain of the other constructor.
            if (!other) throw py::value_error("Invalid Heightmap object");
            // The C++ copy constructor copies the other camera, terrain reference included.
            return std::make_shared<C>(*other);
        }), "A copy of the camera arg0.")
        .def(py::init([](std::shared_ptr<Heightmap> heightmap) { return std::make_shared<C>(std::move(heightmap)); }),
             "A camera over the terrain arg0, aimed at its centre; ValueError for None.")
        .def("translateInCameraCoordinates", &C::translateInCameraCoordinates,
             "Moves the aim point by arg0 grid units to the right of the view and arg1 towards the eye, kept on "
             "the terrain.");
    {
        // The block scope confines the guard to the lockedOnUnit property.
        const bindsig::Written written;
        // Getter and setter are each wrapped in cpp_function, so each carries its own signature
        // text. The last string is the doc of the property itself.
        cls.def_property(
            "lockedOnUnit",
            py::cpp_function(&C::getLockedOnUnit,
                             "(self: quarnengine.HeightmapCamera) -> Optional[quarnengine.Unit]\n\n"
                             "The unit the aim point follows while it exists, or None; set None to unlock."),
            py::cpp_function(&C::setLockedOnUnit,
                             "(self: quarnengine.HeightmapCamera, arg0: Optional[quarnengine.Unit]) -> None\n\n"
                             "The unit the aim point follows while it exists, or None; set None to unlock."),
            "The unit the aim point follows while it exists, or None; set None to unlock.");
    }
    // The property forwards straight to getAim2DPosition and setAim2DPosition, so keeping the aim
    // point on the terrain is the setter's job.
    cls.def_property("aim2DPosition", &C::getAim2DPosition, &C::setAim2DPosition,
                     "The aim point in grid coordinates (Vec2), kept within the terrain when set.")
        .def_readwrite("additionalHeight", &C::additionalHeight, "Height added to the aim point, in world units.")
        .def_readwrite("followTerrainHeight", &C::followTerrainHeight,
                       "Raises the aim point to the ground height under it each frame.")
        .def_readwrite("radius", &C::radius, "Distance from the aim point to the eye, in world units (15).")
        .def_readwrite("theta", &C::theta, "Azimuth of the eye around the aim point in degrees, from +x towards +y (-90).")
        .def_readwrite("phi", &C::phi, "Angle of the eye from the vertical in degrees (60; 0 looks straight down).");
}
