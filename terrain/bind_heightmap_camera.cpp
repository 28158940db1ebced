// Python class HeightmapCamera.
#include <pybind11/pybind11.h>

#include "core/registration.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapCamera.h"
#include "units/Unit.h"

void bindHeightmapCamera(py::module_& m) {
    using C = HeightmapCamera;
    py::class_<C, Camera, std::shared_ptr<C>>(m, "HeightmapCamera")
        .def(py::init([](std::shared_ptr<C> other) {
            // As for Camera: the holder refuses an instance that was never initialised. None is
            // read as the missing terrain of the other constructor.
            if (!other) throw py::value_error("Invalid Heightmap object");
            return std::make_shared<C>(*other);
        }))
        .def(py::init([](std::shared_ptr<Heightmap> heightmap) { return std::make_shared<C>(std::move(heightmap)); }))
        .def("translateInCameraCoordinates", &C::translateInCameraCoordinates)
        .def_property("lockedOnUnit", &C::getLockedOnUnit, &C::setLockedOnUnit)
        .def_property("aim2DPosition", &C::getAim2DPosition, &C::setAim2DPosition)
        .def_readwrite("additionalHeight", &C::additionalHeight)
        .def_readwrite("followTerrainHeight", &C::followTerrainHeight)
        .def_readwrite("radius", &C::radius)
        .def_readwrite("theta", &C::theta)
        .def_readwrite("phi", &C::phi);
}
