// Python classes Unit and UnitVector.
#include "core/bind_numbers.h"
#include "core/bind_sequences.h"

#include "core/registration.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"

// Registers Unit as a Python class derived from ManagedElement, then binds UnitVector into the
// same module.
void bindUnit(py::module_& m) {
    // The shared_ptr holder lets Python objects, the manager and the selector's weak references
    // all point at the same Unit.
    py::class_<Unit, ManagedElement, std::shared_ptr<Unit>> cls(
        m, "Unit",
        "A sprite figure on the terrain that walks towards a target at its speed; made by units.create(Unit, asset, "
        "position) or a subclass.");
    {
        // The two definitions in this block are made while a bindsig::Written object is alive, and
        // their docstrings begin with their own full signature text. The block ends that object's
        // lifetime right after them.
        const bindsig::Written written;
        // The constructor takes the manager, the asset and a Vec2 position in that order. The
        // asset property wraps a cpp_function that has its own signature docstring, besides the
        // property's docstring.
        cls.def(py::init<std::shared_ptr<UnitManager>, std::shared_ptr<UnitAsset>, glm::vec2>(),
                "__init__(self: quarnengine.Unit, arg0: quarnengine.UnitManager, arg1: quarnengine.UnitAsset, "
                "arg2: quarnengine.Vec2) -> None\n\n"
                "A unit of the manager arg0 showing the asset arg1 at grid position arg2; made by the manager's "
                "create(), which loads the asset.")
            .def_property_readonly(
                "asset",
                py::cpp_function([](const Unit& u) { return u.asset; },
                                 "(arg0: quarnengine.Unit) -> quarnengine.UnitAsset\n\n"
                                 "The asset the unit shows (an AnimatedUnitAsset when it is one)."),
                "The asset the unit shows (an AnimatedUnitAsset when it is one).");
    }
    // Several properties pair a lambda that reads a field with a setter method, so writes from
    // Python go through setCurrentSprite, setSizeFactor or setType with their side effects. Fields
    // bound with def_readwrite, such as lineOfSight, speed or stopOnReachTarget, are written
    // directly. position returns a Vec2 by value, so changing one of its members changes a copy
    // and not the unit.
    cls.def_property_readonly("screenRect", &Unit::getScreenRect,
                              "The unit's screen rectangle x, y, width, height in window pixels (iVec4, y down), as the unit "
                              "selector last projected it.")
        .def_property("currentSprite", [](const Unit& u) { return u.currentSprite; }, &Unit::setCurrentSprite,
                      "Index of the sprite shown within the current texture layer.")
        .def_property("currentTexture", &Unit::getCurrentTexture, &Unit::setCurrentTexture,
                      "The asset layer shown (for an animated asset, the animation).")
        .def_property_readonly("numSprites", &Unit::getNumSprites,
                               "The number of sprites in the current layer, counting all eight orientations of an "
                               "AnimatedUnitAsset (the three mirrored ones too): 64 for a sheet of 40 lines, five "
                               "orientations of 8 frames, of which getNbSteps gives 8.")
        .def_property_readonly("numTextures", &Unit::getNumTextures, "The number of layers of the unit's asset.")
        .def_property("position", &Unit::getPosition, &Unit::setPosition,
                      "The unit's grid position as a Vec2; setting it places the unit there at the ground's height, "
                      "without checks. It gives a copy: unit.position.x = 5 changes nothing; assign a whole vector, "
                      "unit.position = Vec2(5, unit.position.y).")
        .def_property("sizeFactor", [](const Unit& u) { return u.sizeFactor; }, &Unit::setSizeFactor,
                      "World units per sprite pixel (the manager's baseUnitSizeFactor when made).")
        .def_property("type", [](const Unit& u) { return u.type; }, &Unit::setType,
                      "Game-defined type for visibility (-1); setting it also sets lineOfSight from the type.")
        .def_readwrite("lineOfSight", &Unit::lineOfSight,
                       "Radius of getVisibleUnits(), in grid units. An infinite one sees every unit of the visible "
                       "types on the map (its type's grid is then one cell, which each query walks whole); NaN sees "
                       "nothing, as 0 does. Sight does not cross the map's edge, also with unitsCanWrapAroundWorld.")
        .def("getVisibleUnits", [](Unit& u) { return unitList(u.getVisibleUnits()); },
             "The units that this unit's type sees within its lineOfSight, as of the last step.")
        .def("getTargetPosition", &Unit::getTargetPosition,
             "The target's grid position (Vec2); raises RuntimeError \"No valid target\" without a target, as "
             "after setting direction, which drops it.");
    {
        // None is a target too: it clears the target.
        const bindsig::Written written;
        // pybind11 tries overloads in the order they are registered: a Vec2 argument takes the
        // first one. A Unit, or None (which arrives as an empty shared_ptr), falls through to the
        // second, which calls Unit::setTarget with that pointer.
        cls.def("setTarget", [](Unit& u, glm::vec2 p) { u.setTarget(p); },
                "setTarget(*args, **kwargs)\nOverloaded function.\n\n"
                "1. setTarget(self: quarnengine.Unit, arg0: quarnengine.Vec2) -> None\n\n"
                "Walks towards the grid position arg0 (Vec2) and stops there, never past it; set speed to move. The "
                "way is the straight line on the map, also with unitsCanWrapAroundWorld: a point across the edge is "
                "walked to the long way round, and one outside the map is never reached.\n")
            .def("setTarget", [](Unit& u, const std::shared_ptr<Unit>& target) { u.setTarget(target); },
                 "2. setTarget(self: quarnengine.Unit, arg0: Optional[quarnengine.Unit]) -> None\n\n"
                 "Follows the unit arg0 and never steps past it (a fast follower stands on it); None clears the "
                 "target. It clears stopOnReachTarget, so the follower does not stop by itself: to chase arg0 and "
                 "stop in range, set stopOnReachTarget = True after this call, and the unit stops on coming within "
                 "targetAcceptanceRadius of it. The way is the straight line on the map: a unit across a wrapping "
                 "edge is followed the long way round.\n");
    }
    // startAnimation gets four overloads in this order: index; index and speed; index and
    // callback; index, speed and callback. The callback-only form passes a speed of 1. The
    // delegates are bound read-only, so Python can use them but cannot replace them on the unit.
    cls.def("hasReachedTarget", &Unit::hasReachedTarget,
             "True when the unit stands on its target or within targetAcceptanceRadius of it; False without a "
             "target. In an onStoppedMoving callback it tells an arrival (True) from a blocked move (False).")
        .def("stopMoving", &Unit::stopMoving, "Sets speed to 0 and broadcasts onStoppedMoving.")
        .def_property("direction", [](const Unit& u) { return u.direction; }, &Unit::setDirection,
                      "Unit vector of movement (Vec2); setting it walks that way without a target: it drops the "
                      "target (getTargetPosition() then raises RuntimeError \"No valid target\") and clears "
                      "stopOnReachTarget.")
        .def_readwrite("stopOnReachTarget", &Unit::stopOnReachTarget,
                       "Whether the unit stops (speed 0, onStoppedMoving) on coming within targetAcceptanceRadius of "
                       "its target: setTarget with a Vec2 sets it, setTarget with a unit and setting direction clear "
                       "it, and the stop clears it. "
                       "Set it after setTarget(unit) to chase a unit and stop in range. In the step where the unit "
                       "stops (speed 0, then onStoppedMoving) it still moves once at its old speed, never past the "
                       "target: after onStoppedMoving it stands its speed times the step further on (0.08 at speed 5 "
                       "and 16 ms steps), a unit target and a position target alike; at a targetAcceptanceRadius of 0 "
                       "it ends exactly on its target.")
        .def_readwrite("targetAcceptanceRadius", &Unit::targetAcceptanceRadius,
                       "Distance in grid units below which the target counts as reached (0.5). A step that would "
                       "pass the target ends on it, so a unit stops within this radius however fast it walks, and "
                       "at 0 stops exactly on its point. It stops there only with stopOnReachTarget (set by "
                       "setTarget with a Vec2, or by the game after setTarget(unit)); without it a unit following "
                       "another only slows down within it.")
        .def_property("_orientation", &Unit::getOrientation, &Unit::setOrientation,
                      "Facing in degrees relative to the camera, in [0, 360).")
        .def_readwrite("speed", &Unit::speed,
                       "Grid units per second (0: standing). Every stop sets it to 0, so an onStoppedMoving callback "
                       "that gives the next target or direction also sets the speed.")
        .def_readonly("currentAnimationOrientation", &Unit::currentAnimationOrientation,
                      "Which of the eight orientations the last frame showed (-1 before the first).")
        .def_property("currentAnimFrame", [](const Unit& u) { return u.currentAnimFrame; }, &Unit::setCurrentAnimFrame,
                      "Frame of the running animation (-1 when none runs).")
        .def_readwrite("animPaused", &Unit::animPaused, "Freezes the animation on its current frame.")
        .def("isAnimationLoaded", &Unit::isAnimationLoaded,
             "True when the unit's asset is animated and has animation arg0.")
        .def("startAnimation", [](Unit& u, int32_t index) { u.startAnimation(index); },
             "Plays animation arg0 from its first frame at normal speed.")
        .def("startAnimation", [](Unit& u, int32_t index, float speed) { u.startAnimation(index, speed); },
             "Plays animation arg0 at arg1 times its normal speed.")
        .def("startAnimation",
             [](Unit& u, int32_t index, const bindsig::Callback& callback) { u.startAnimation(index, 1.f, callback); },
             "Plays animation arg0, calling arg1 at the end of every pass.")
        .def("startAnimation", [](Unit& u, int32_t index, float speed,
                                  const bindsig::Callback& callback) { u.startAnimation(index, speed, callback); },
             "Plays animation arg0 at arg1 times its speed, calling arg2 at the end of every pass.")
        .def_readonly("onTargetOrDirectionSet", &Unit::onTargetOrDirectionSet,
                      "Delegate broadcast with no arguments when a standing unit gets a target or direction.")
        .def_readonly("onStoppedMoving", &Unit::onStoppedMoving,
                      "Delegate broadcast with no arguments when the unit stops (on reaching its point target, "
                      "when a move is blocked off the map or onto a cell that is not navigable, when the unit it "
                      "follows is deleted, and by stopMoving()). A blocked move comes as an arrival does: "
                      "hasReachedTarget() tells them apart. The speed is 0 after any stop; a callback may give the "
                      "next target or direction, which the unit then keeps, and sets the speed with it.")
        .def_readonly("onTeleported", &Unit::onTeleported,
                      "Delegate broadcast with the position (Vec2) outside the map when the unit wraps around it.")
        .def_readwrite("canBeSelected", &Unit::canBeSelected,
                       "Whether the unit selector may select the unit (False, but True for animated assets).")
        .def_readwrite("displayablePercentageValue", &Unit::displayablePercentageValue,
                       "Fill of the gauge shown while selected, in percent (0 to 100).")
        .def_readwrite("displayableValueColor", &Unit::displayableValueColor,
                       "Colour of the gauge as fractions (Vec4 r, g, b, a); a view writing through to the unit.")
        .def_readwrite("shouldDisplayGauge", &Unit::shouldDisplayGauge, "Whether the gauge is shown while selected.")
        .def_readwrite("displayableText", &Unit::displayableText,
                       "Text shown over the unit while selected; needs a UIManager_ in the window.");

    // UnitVector is bound here, after the Unit class is registered in the same module.
    bindUnitVector(m);
}
