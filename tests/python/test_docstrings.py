"""What help() tells of the rules a game otherwise finds only by trial: each docstring below
must state its fact (a key phrase of it). The behaviours themselves are tested beside their
classes."""
import pytest

import quarnengine as q


def text(member):
    """The docstring of a class, method or property, with its lines joined."""
    return " ".join((member.__doc__ or "").split())


FACTS = [
    pytest.param(q.Window_.run, "until close() when nbSteps is negative", id="run: any negative count"),
    pytest.param(q.Window_.run, "A window runs once", id="run: once"),
    pytest.param(q.Window_.run, '"This window is closed: ..."', id="run: a second run"),
    pytest.param(q.Window_.run, '"Trying to access OpenGL functions without having a valid gl context. Please '
                                'create a Window."', id="run: GL objects afterwards"),
    pytest.param(q.Window_.minFPSForAcceleratedSim, "slow motion", id="minFPS: slow motion"),
    pytest.param(q.Window_.minFPSForAcceleratedSim, "0 or less never drops", id="minFPS: zero"),
    pytest.param(q.Window_.minFPSForAcceleratedSim, "gets slower still", id="minFPS: the cost of zero"),
    pytest.param(q.Window_, "drawn in list order", id="window: drawing order"),
    pytest.param(q.Window_, "make the UIManager_ last", id="window: interface last"),
    pytest.param(q.UIManager_, "made after it cover it", id="interface: covered"),
    pytest.param(q.UnitSelector.moveSelection, "whose speed is 0", id="moveSelection: speed 0"),
    pytest.param(q.HeightmapSelector.size, "resets color to translucent black, Color(0, 0, 0, 80)",
                 id="brush size: colour"),
    pytest.param(q.UIElement.position, 'shared "Debug" window', id="position: Debug window"),
    pytest.param(q.UIElement.position, "a Plot made later", id="position: next window"),
    pytest.param(q.Camera.screenToWorldPos, "where nothing was drawn (the sky) the point of the far plane",
                 id="pick: sky"),
    pytest.param(q.Camera.screenToWorldPos, "Heightmap.isOutsideBounds", id="pick: test it"),
    pytest.param(q.Heightmap.isOutsideBounds, "Camera.screenToWorldPos gives on the sky", id="bounds: sky"),
    pytest.param(q.Unit.onStoppedMoving, "A blocked move comes as an arrival does: hasReachedTarget() tells them "
                 "apart", id="stops: blocked or arrived"),
    pytest.param(q.Unit.onStoppedMoving, "The speed is 0 after any stop", id="stops: speed 0"),
    pytest.param(q.Unit.speed, "also sets the speed", id="speed: set it with the next target"),
    pytest.param(q.Unit.hasReachedTarget, "tells an arrival (True) from a blocked move (False)",
                 id="reached: arrival or blocked"),
    pytest.param(q.Unit.targetAcceptanceRadius, "A step that would pass the target ends on it",
                 id="radius: never past the target"),
    pytest.param(q.UnitManager.unitsCanWrapAroundWorld, "Moves wrap, but targets and sight do not",
                 id="wrapping: moves only"),
    pytest.param(q.UnitManager.unitsCanWrapAroundWorld, "a leader across the edge is followed the long way round",
                 id="wrapping: followers"),
    pytest.param(q.UnitManager.unitsCanWrapAroundWorld, "a target outside the map is never reached",
                 id="wrapping: targets outside"),
    pytest.param(q.UnitManager.unitsCanWrapAroundWorld, "The visibility grids do not see across the edge",
                 id="wrapping: sight"),
    pytest.param(q.Unit.setTarget, "one outside the map is never reached", id="setTarget: outside the map"),
    pytest.param(q.Unit.setTarget, "followed the long way round", id="setTarget: leader across the edge"),
    pytest.param(q.Unit.lineOfSight, "An infinite one sees every unit of the visible types on the map",
                 id="line of sight: infinite"),
    pytest.param(q.Unit.lineOfSight, "NaN sees nothing, as 0 does", id="line of sight: NaN"),
    pytest.param(q.UnitManager.getVisibleUnits, "infinity included, finds no farther units",
                 id="visible units: infinite radius"),
    pytest.param(q.UnitManager.getVisibleUnits, "do not see across the map's edge", id="visible units: edge"),
    pytest.param(q.Heightmap.setHeights, "a NaN or infinite one (or one beyond the float range, 3.4e38) raises "
                 "ValueError", id="heights: finite"),
    pytest.param(q.Heightmap.setHeight, "ValueError for a NaN or infinite height", id="height: finite"),
    pytest.param(q.Heightmap.__init__, "ValueError for a height that is NaN or infinite", id="terrain: finite"),
    pytest.param(q.HeightmapSelector.setHeights, "ValueError for a NaN or infinite height",
                 id="brush heights: finite"),
]


@pytest.mark.parametrize("member, phrase", FACTS)
def test_docstrings_state_what_games_trip_on(member, phrase):
    assert phrase in text(member)
