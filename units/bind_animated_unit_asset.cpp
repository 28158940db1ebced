/*
 * Exposes AnimatedUnitAsset to Python as a subclass of UnitAsset held by shared_ptr. It offers a
 * constructor from a list of paths, per-animation timing getters, and read-write lists of
 * durations and replay delays.
 */
#include "core/bind_sequences.h"

#include "core/registration.h"
#include "engine/bind_path.h"
#include "units/AnimatedUnitAsset.h"

// Called with the module, so UnitAsset must already be bound there for the base class to resolve.
void bindAnimatedUnitAsset(py::module_& m) {
    // The animDurations and replayDelays getters return their vectors by value, so Python gets a
    // new list. Editing an element in place changes nothing, while assigning a whole list goes
    // through the setter and replaces the asset's vector.
    py::class_<AnimatedUnitAsset, UnitAsset, std::shared_ptr<AnimatedUnitAsset>>(
        m, "AnimatedUnitAsset",
        "A unit asset whose layers are animations, one per path; units made with it are selectable and start "
        "animation 0. The sprites of a layer (the lines of its sheet, the frames of its SLP file) are five drawn "
        "orientations of n = count // 5 frames each: the first n face the viewer (orientation 0, down the "
        "screen), the next n down-left (1), then left (2), up-left (3) and away (4). Orientations 5, 6 and 7 "
        "(up-right, right, down-right) are 3, 2 and 1 mirrored; sprites past the first 5n are dropped, and 2 to "
        "4 sprites give none, with a warning on standard error that gives the numbers. A unit shows the orientation nearest its direction as the camera sees it and plays "
        "its frames in order. An image without a sheet is one sprite, one frame: when the first path gives one "
        "sprite, the asset is seen the same from every side and each layer's sprites are all frames of one "
        "orientation.")
        .def(py::init([](const std::vector<bindpath::Path>& paths, std::vector<float> durations,
                         const std::vector<float>& delays) {
                 // The Python paths go through bindpath::bytesOf, which is given the argument name
                 // "paths". The durations vector is moved into the asset, and the delays are
                 // passed by reference.
                 return std::make_shared<AnimatedUnitAsset>(bindpath::bytesOf(paths, "paths"), std::move(durations),
                                                            delays);
             }),
             "Animations from the paths arg0, with one pass lasting arg1[i] seconds (an empty list: the frame count / "
             "25 seconds, 25 frames a second) and a pause of arg2[i] seconds before each replay. The delays are "
             "seconds here, but replayDelays and getReplayDelay give them in milliseconds: 0.5 reads back as 500.")
        .def("getNbSteps", &AnimatedUnitAsset::getNbSteps, "The number of frames of animation arg0.")
        .def("getFrameDurationMs", &AnimatedUnitAsset::getFrameDurationMs,
             "Milliseconds per frame of animation arg0.")
        .def("getReplayDelay", &AnimatedUnitAsset::getReplayDelay,
             "Milliseconds of pause before animation arg0 plays again; milliseconds, where the constructor took "
             "seconds (0.5 there gives 500 here).")
        .def("getAnimDuration", &AnimatedUnitAsset::getAnimDuration, "Seconds one pass of animation arg0 takes.")
        .def_property(
            "animDurations", [](const AnimatedUnitAsset& a) { return a.animDurations; },
            [](AnimatedUnitAsset& a, std::vector<float> v) { a.animDurations = std::move(v); },
            "Seconds one pass of each animation takes, by layer.")
        .def_property(
            "replayDelays", [](const AnimatedUnitAsset& a) { return a.replayDelays; },
            [](AnimatedUnitAsset& a, std::vector<int32_t> v) { a.replayDelays = std::move(v); },
            "Milliseconds of pause before each animation plays again, by layer (milliseconds, not seconds as the "
            "constructor takes them; 0.5 there reads back as 500 here); a list written here is milliseconds too.");
}
