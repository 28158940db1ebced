// Python classes Unit and UnitVector.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

#include "core/registration.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"

void bindUnit(py::module_& m) {
    py::class_<Unit, ManagedElement, std::shared_ptr<Unit>>(m, "Unit")
        .def(py::init<std::shared_ptr<UnitManager>, std::shared_ptr<UnitAsset>, glm::vec2>())
        .def_property_readonly("asset", [](const Unit& u) { return u.asset; })
        .def_property_readonly("screenRect", &Unit::getScreenRect)
        .def_property("currentSprite", [](const Unit& u) { return u.currentSprite; }, &Unit::setCurrentSprite)
        .def_property("currentTexture", &Unit::getCurrentTexture, &Unit::setCurrentTexture)
        .def_property_readonly("numSprites", &Unit::getNumSprites)
        .def_property_readonly("numTextures", &Unit::getNumTextures)
        .def_property("position", &Unit::getPosition, &Unit::setPosition)
        .def_property("sizeFactor", [](const Unit& u) { return u.sizeFactor; }, &Unit::setSizeFactor)
        .def_property("type", [](const Unit& u) { return u.type; }, &Unit::setType)
        .def_readwrite("lineOfSight", &Unit::lineOfSight)
        .def("getVisibleUnits", [](Unit& u) { return unitList(u.getVisibleUnits()); })
        .def("getTargetPosition", &Unit::getTargetPosition)
        .def("setTarget", [](Unit& u, glm::vec2 p) { u.setTarget(p); })
        .def("setTarget", [](Unit& u, const std::shared_ptr<Unit>& target) { u.setTarget(target); })
        .def("hasReachedTarget", &Unit::hasReachedTarget)
        .def("stopMoving", &Unit::stopMoving)
        .def_property("direction", [](const Unit& u) { return u.direction; }, &Unit::setDirection)
        .def_readwrite("stopOnReachTarget", &Unit::stopOnReachTarget)
        .def_readwrite("targetAcceptanceRadius", &Unit::targetAcceptanceRadius)
        .def_property("_orientation", &Unit::getOrientation, &Unit::setOrientation)
        .def_readwrite("speed", &Unit::speed)
        .def_readonly("currentAnimationOrientation", &Unit::currentAnimationOrientation)
        .def_property("currentAnimFrame", [](const Unit& u) { return u.currentAnimFrame; }, &Unit::setCurrentAnimFrame)
        .def_readwrite("animPaused", &Unit::animPaused)
        .def("isAnimationLoaded", &Unit::isAnimationLoaded)
        .def("startAnimation", [](Unit& u, int32_t index) { u.startAnimation(index); })
        .def("startAnimation", [](Unit& u, int32_t index, float speed) { u.startAnimation(index, speed); })
        .def("startAnimation",
             [](Unit& u, int32_t index, const py::function& callback) { u.startAnimation(index, 1.f, callback); })
        .def("startAnimation", [](Unit& u, int32_t index, float speed,
                                  const py::function& callback) { u.startAnimation(index, speed, callback); })
        .def_readonly("onTargetOrDirectionSet", &Unit::onTargetOrDirectionSet)
        .def_readonly("onStoppedMoving", &Unit::onStoppedMoving)
        .def_readonly("onTeleported", &Unit::onTeleported)
        .def_readwrite("canBeSelected", &Unit::canBeSelected)
        .def_readwrite("displayablePercentageValue", &Unit::displayablePercentageValue)
        .def_readwrite("displayableValueColor", &Unit::displayableValueColor)
        .def_readwrite("shouldDisplayGauge", &Unit::shouldDisplayGauge)
        .def_readwrite("displayableText", &Unit::displayableText);

    py::bind_vector<UnitVector>(m, "UnitVector");
}
