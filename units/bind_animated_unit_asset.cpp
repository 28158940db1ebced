#include <pybind11/stl.h>

#include "core/registration.h"
#include "units/AnimatedUnitAsset.h"

void bindAnimatedUnitAsset(py::module_& m) {
    py::class_<AnimatedUnitAsset, UnitAsset, std::shared_ptr<AnimatedUnitAsset>>(m, "AnimatedUnitAsset")
        .def(py::init<std::vector<std::string>, std::vector<float>, const std::vector<float>&>())
        .def("getNbSteps", &AnimatedUnitAsset::getNbSteps)
        .def("getFrameDurationMs", &AnimatedUnitAsset::getFrameDurationMs)
        .def("getReplayDelay", &AnimatedUnitAsset::getReplayDelay)
        .def("getAnimDuration", &AnimatedUnitAsset::getAnimDuration)
        .def_property(
            "animDurations", [](const AnimatedUnitAsset& a) { return a.animDurations; },
            [](AnimatedUnitAsset& a, std::vector<float> v) { a.animDurations = std::move(v); })
        .def_property(
            "replayDelays", [](const AnimatedUnitAsset& a) { return a.replayDelays; },
            [](AnimatedUnitAsset& a, std::vector<int32_t> v) { a.replayDelays = std::move(v); });
}
