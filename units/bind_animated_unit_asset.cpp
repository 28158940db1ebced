#include <pybind11/stl.h>

#include "core/registration.h"
#include "units/AnimatedUnitAsset.h"

void bindAnimatedUnitAsset(py::module_& m) {
    py::class_<AnimatedUnitAsset, UnitAsset, std::shared_ptr<AnimatedUnitAsset>>(
        m, "AnimatedUnitAsset",
        "A unit asset whose layers are animations (each in eight orientations); units made with it are selectable "
        "and start animation 0.")
        .def(py::init<std::vector<std::string>, std::vector<float>, const std::vector<float>&>(),
             "Animations from the paths arg0, with one pass lasting arg1[i] seconds and a pause of arg2[i] seconds "
             "before each replay.")
        .def("getNbSteps", &AnimatedUnitAsset::getNbSteps, "The number of frames of animation arg0.")
        .def("getFrameDurationMs", &AnimatedUnitAsset::getFrameDurationMs,
             "Milliseconds per frame of animation arg0.")
        .def("getReplayDelay", &AnimatedUnitAsset::getReplayDelay,
             "Milliseconds of pause before animation arg0 plays again.")
        .def("getAnimDuration", &AnimatedUnitAsset::getAnimDuration, "Seconds one pass of animation arg0 takes.")
        .def_property(
            "animDurations", [](const AnimatedUnitAsset& a) { return a.animDurations; },
            [](AnimatedUnitAsset& a, std::vector<float> v) { a.animDurations = std::move(v); },
            "Seconds one pass of each animation takes, by layer.")
        .def_property(
            "replayDelays", [](const AnimatedUnitAsset& a) { return a.replayDelays; },
            [](AnimatedUnitAsset& a, std::vector<int32_t> v) { a.replayDelays = std::move(v); },
            "Milliseconds of pause before each animation plays again, by layer.");
}
