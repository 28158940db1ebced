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
    pytest.param(q.Window_.run, "nbSteps counts simulation steps, not frames", id="run: steps"),
    pytest.param(q.Window_.run, "While paused, or at a simulationSpeedFactor of 0, a run of n steps waits for them",
                 id="run: waits"),
    pytest.param(q.Window_.run, "a factor that is negative, NaN or infinite", id="run: refused factors"),
    pytest.param(q.Window_.run, "One window runs at a time", id="run: one window"),
    pytest.param(q.Window_.run, '"The Context was deleted while a window was running: ..."',
                 id="run: Context deleted"),
    pytest.param(q.Window_.paused, "run(n) waits for its n steps until paused is False", id="paused: waits"),
    pytest.param(q.Window_.simulationSpeedFactor, "run(n) waits for its n steps, as when paused",
                 id="speed factor: zero"),
    pytest.param(q.Window_.simulationSpeedFactor, "A negative factor counts as 0 in run()",
                 id="speed factor: negative"),
    pytest.param(q.Window_.simulationSpeedFactor, "run(n) refuses it with ValueError",
                 id="speed factor: refused"),
    pytest.param(q.HeightmapSelector.getHeights, "Vertices beyond the terrain's edge give the old values",
                 id="brush heights: beyond the edge"),
    pytest.param(q.HeightmapSelector.pointedPos, "snaps to whole vertices", id="brush: snaps"),
    pytest.param(q.HeightmapSelector.autoUpdatePointedPos,
                 "raising the ground under a brush that follows the mouse moves the brush", id="brush: raised ground"),
    pytest.param(q.HeightmapSelector.setHeights, "raised ground moves the brush", id="brush heights: moves it"),
]


@pytest.mark.parametrize("member, phrase", FACTS)
def test_docstrings_state_what_games_trip_on(member, phrase):
    assert phrase in text(member)
