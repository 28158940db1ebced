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
    pytest.param(q.Window_.minFPSForAcceleratedSim, "times k / (k - 1) after the k-th step", id="minFPS: the estimate"),
    pytest.param(q.Window_.minFPSForAcceleratedSim, "not only below that frame rate", id="minFPS: above the rate"),
    pytest.param(q.Window_.simulationTime, "runs on past 2**31 ms", id="simulationTime: 64 bits"),
    pytest.param(q.Context, "until the last Context is deleted", id="context: several"),
    pytest.param(q.Context, "on another thread they raise RuntimeError", id="context: its thread"),
    pytest.param(q.Window_, "made or called on another Python thread it raises RuntimeError and changes nothing",
                 id="window: another thread"),
    pytest.param(q.Window_.minFPSForAcceleratedSim, "gets slower still", id="minFPS: the cost of zero"),
    pytest.param(q.Window_, "drawn in list order", id="window: drawing order"),
    pytest.param(q.Window_, "make the UIManager_ last", id="window: interface last"),
    pytest.param(q.UIManager_, "made after it cover it", id="interface: covered"),
    pytest.param(q.UIManager_.setDefaultFont, "A later call sets that scale anew from its own sizePx, not on top of "
                 "the last one", id="fonts: a later call's sizes"),
    pytest.param(q.Plot, "a series of any length draws", id="plot: long series"),
    pytest.param(q.Plot, "a few pixels inside the frame, so that a line at either end shows", id="plot: margin"),
    pytest.param(q.EventManager_, "judged at each event's own position, so a press just off a window reaches the "
                 "listeners", id="events: the interface's mouse"),
    pytest.param(q.UnitSelector.moveSelection, "whose speed is 0", id="moveSelection: speed 0"),
    pytest.param(q.HeightmapSelector.size, "resets color to translucent black, Color(0, 0, 0, 80)",
                 id="brush size: colour"),
    pytest.param(q.UIElement.position, 'shared "Debug" window', id="position: Debug window"),
    pytest.param(q.UIElement.position, "a Plot made later", id="position: next window"),
    pytest.param(q.UIManager_.markdown, "Emphasis opens only at a line's start or after a space or tab, and closes on "
                 "the same line: (**T**) and x**T**y stay raw, while ( **T** ) works", id="markdown: emphasis"),
    pytest.param(q.UIManager_.markdown, 'at least two leading spaces before "* "', id="markdown: list items"),
    pytest.param(q.UIManager_.markdown, "- bullets, numbered lists, --- and `code spans` are plain text",
                 id="markdown: plain text"),
    pytest.param(q.UIManager_.markdown, "links shown but not followed, and images as a placeholder",
                 id="markdown: links and images"),
    pytest.param(q.DebugFPS.screenPosition, "The top-right corner of the four values", id="fps: corner"),
    pytest.param(q.DebugFPS.screenPosition, "(10, 10) puts the labels off the window", id="fps: labels off"),
    pytest.param(q.DebugFPS, "not a count of frames", id="fps: FPS"),
    pytest.param(q.DebugFPS, "the steps run in a frame times that frame's rate", id="fps: Sim FPS"),
    pytest.param(q.DebugFPS, "while the simulation ran 62.5 steps a second", id="fps: Sim FPS at x1"),
    pytest.param(q.DebugFPS, "Render time %\": the share of a frame spent after the simulation steps",
                 id="fps: render share"),
    pytest.param(q.Plot, "There are no numbers under the x axis, by design", id="plot: x axis"),
    pytest.param(q.Plot, "Both axes start at 0", id="plot: from 0"),
    pytest.param(q.Plot, "The legend covers the plot's top-left corner", id="plot: legend"),
    pytest.param(q.Plot.title, "a changed title moves the plot to a numbered window", id="plot: changing title"),
    pytest.param(q.UIManager_, 'Python elements draw into the one shared "Debug" window, which a game cannot size or '
                 "title from Python", id="interface: Debug window"),
    pytest.param(q.UIManager_, "[Window][Debug##Default]", id="interface: imgui.ini places it"),
    pytest.param(q.UIManager_, "by the order in which elements are made", id="interface: element order"),
    pytest.param(q.UIElement, 'the one shared "Debug" window', id="element: Debug window"),
    pytest.param(q.Camera.screenToWorldPos, "where nothing was drawn (the sky) the point of the far plane",
                 id="pick: sky"),
    pytest.param(q.Camera.screenToWorldPos, "Heightmap.isOutsideBounds", id="pick: test it"),
    pytest.param(q.Heightmap.isOutsideBounds, "Camera.screenToWorldPos gives on the sky", id="bounds: sky"),
    pytest.param(q.UnitAsset.isLoaded, "an asset loaded for it counts as unloaded", id="isLoaded: the next window"),
    pytest.param(q.UnitAsset.load, "A load that raises leaves the asset as it was", id="load: a failed load"),
    pytest.param(q.Delegate.bind, "called in that same broadcast, so a callback that binds itself again at each "
                                  "call never lets the broadcast end", id="bind: during a broadcast"),
    pytest.param(q.Delegate.unbind, "makes the next one miss this broadcast", id="unbind: during a broadcast"),
    pytest.param(q.Delegate.broadcast, "a callable bound meanwhile is called in this same broadcast",
                 id="broadcast: binds"),
    pytest.param(q.Delegate.broadcast, "makes the next one miss this broadcast", id="broadcast: unbinds"),
    pytest.param(q.Delegate.broadcast, "caused by the original", id="broadcast: the cause"),
    pytest.param(q.Unit.position, "unit.position.x = 5 changes nothing; assign a whole vector", id="position: copy"),
    pytest.param(q.Camera.targetPosition, "It gives a copy: setting a component of what it gives (its .x) changes "
                                          "nothing; assign a whole vector", id="vector property: copy"),
    pytest.param(q.Unit.screenRect, "It gives a copy.", id="read-only vector property: copy"),
    pytest.param(q.Texture.filePath, "as os.fsdecode gives it", id="filePath: as Python names files"),
    pytest.param(q.Texture.__init__, "a str, bytes or os.PathLike, as open() takes it", id="Texture: path objects"),
    pytest.param(q.UnitAsset.assetPaths, "each a str, bytes or os.PathLike as open() takes it",
                 id="assetPaths: path objects"),
    pytest.param(q.UIManager_.setDefaultFont, "Each path is a str, bytes or os.PathLike, as open() takes it",
                 id="fonts: path objects"),
    pytest.param(q.distance, "2. distance(arg0: quarnengine.Vec3, arg1: quarnengine.Vec3) -> float",
                 id="vector functions: the vector classes"),
    pytest.param(q.orientedAngle, "2. orientedAngle(arg0: quarnengine.Vec3, arg1: quarnengine.Vec3, "
                 "arg2: quarnengine.Vec3) -> float", id="orientedAngle: the vector classes"),
    pytest.param(q.EventListener_.handleEvent_, "This base version, which a subclass reaches through super(), "
                 "passes every event on", id="handleEvent_: the base version"),
    pytest.param(q.UIElement.buildFrame, "This base version, which a subclass reaches through super(), draws "
                 "nothing", id="buildFrame: the base version"),
    pytest.param(q.UnitAsset.assetPaths, "read back as str as os.fsdecode gives it", id="assetPaths: as Python names files"),
    pytest.param(q.UnitAsset.assetPaths, "a folder, a FIFO, a device or a larger file is refused",
                 id="assetPaths: regular files only"),
    pytest.param(q.Texture.__init__, "a folder, a FIFO or a device is refused unread", id="Texture: regular files only"),
    pytest.param(q.Window_.run, "nbSteps counts simulation steps, not frames", id="run: steps"),
    pytest.param(q.Window_.run, "While paused, or at a simulationSpeedFactor of 0, a run of n steps waits for them",
                 id="run: waits"),
    pytest.param(q.Window_.run, "a factor that is negative, NaN or infinite", id="run: refused factors"),
    pytest.param(q.Window_.run, "One window runs at a time", id="run: one window"),
    pytest.param(q.Window_.run, '"The Context was deleted while a window was running: ..."',
                 id="run: Context deleted"),
    pytest.param(q.Window_.paused, "run(n) waits for its n steps until paused is False", id="paused: waits"),
    pytest.param(q.Window_.paused, "set from a simulation step, it holds from the next step",
                 id="paused: set from a step"),
    pytest.param(q.Window_.close, "A game that needs an exact count of steps uses run(n), or sets "
                 "simulationSpeedFactor to 0 before it closes the window", id="close: the frame's steps"),
    pytest.param(q.Window_.run, "a forked child can't use the parent's video", id="run: fork"),
    pytest.param(q.Context, "A child forked from the process can't use its video", id="context: fork"),
    pytest.param(q.Window_.absoluteTime, "counted in 64 bits, it never wraps nor goes back",
                 id="absoluteTime: 64 bits"),
    pytest.param(q.Clock.getAbsoluteTime, "Counted in 64 bits, it never wraps nor goes back",
                 id="getAbsoluteTime: 64 bits"),
    pytest.param(q.Window_.simulationSpeedFactor, "run(n) waits for its n steps, as when paused",
                 id="speed factor: zero"),
    pytest.param(q.Window_.simulationSpeedFactor, "A negative factor counts as 0 in run()",
                 id="speed factor: negative"),
    pytest.param(q.Window_.simulationSpeedFactor, "run(n) refuses it with ValueError",
                 id="speed factor: refused"),
    pytest.param(q.Window_.simulationSpeedFactor, "the simulation goes on once the factor is a finite number again",
                 id="speed factor: NaN and infinity"),
    pytest.param(q.image_button, "A button is known from frame to frame by its texture and its place among the "
                 "image buttons of that texture", id="image_button: identity"),
    pytest.param(q.image_button_fixed_ratio, "each answer their own clicks while they are drawn in the same order",
                 id="image_button_fixed_ratio: identity"),
    pytest.param(q.UIManager_.markdown, "After a \"[\" no emphasis opens for the rest of its line unless a link "
                 "closes first", id="markdown: emphasis after a bracket"),
    *[pytest.param(getattr(q.Color, name), "1.5 stores 126 and -0.1 stores 231", id=f"Color.{name}: wrapping")
      for name in ("rf", "gf", "bf", "af", "rgbf", "rgbaf")],
    pytest.param(q.HeightmapSelector.getHeights, "Vertices beyond the terrain's edge give the old values",
                 id="brush heights: beyond the edge"),
    pytest.param(q.HeightmapSelector.pointedPos, "snaps to whole vertices", id="brush: snaps"),
    pytest.param(q.Heightmap.resize, "A resize that raises (MemoryError when the new map does not fit in memory) "
                 "leaves the terrain as it was", id="resize: a failed resize"),
    pytest.param(q.HeightmapSelector.pointedPos, "covers, on each axis, the cells from p - s // 2 to p - s // 2 + s - 1",
                 id="brush: the cells it covers"),
    pytest.param(q.HeightmapSelector.autoUpdatePointedPos,
                 "raising the ground under a brush that follows the mouse moves the brush", id="brush: raised ground"),
    pytest.param(q.HeightmapSelector.setHeights, "raised ground moves the brush", id="brush heights: moves it"),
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
    pytest.param(q.Unit.setTarget, "to chase arg0 and stop in range, set stopOnReachTarget = True after this call",
                 id="setTarget: chase and stop in range"),
    pytest.param(q.Unit.stopOnReachTarget, "Set it after setTarget(unit) to chase a unit and stop in range",
                 id="stopOnReachTarget: chasing"),
    pytest.param(q.Unit.stopOnReachTarget, "it still moves once at its old speed, never past the target",
                 id="stopOnReachTarget: the last move"),
    pytest.param(q.Unit.stopOnReachTarget, "(0.08 at speed 5 and 16 ms steps)", id="stopOnReachTarget: how far"),
    pytest.param(q.Unit.targetAcceptanceRadius, "It stops there only with stopOnReachTarget",
                 id="radius: stops only with stopOnReachTarget"),
    pytest.param(q.Unit.direction, 'it drops the target (getTargetPosition() then raises RuntimeError "No valid '
                 'target")', id="direction: drops the target"),
    pytest.param(q.Unit.getTargetPosition, "as after setting direction, which drops it",
                 id="getTargetPosition: after direction"),
    pytest.param(q.AnimatedUnitAsset.__init__, "The delays are seconds here, but replayDelays and getReplayDelay "
                 "give them in milliseconds", id="replay delays: seconds in the constructor"),
    pytest.param(q.AnimatedUnitAsset.replayDelays, "milliseconds, not seconds as the constructor takes them",
                 id="replay delays: milliseconds in the list"),
    pytest.param(q.AnimatedUnitAsset.getReplayDelay, "milliseconds, where the constructor took seconds",
                 id="replay delays: milliseconds from the getter"),
    pytest.param(q.Unit.numSprites, "the three mirrored ones too): 64 for a sheet of 40 lines",
                 id="numSprites: mirrored orientations"),
    pytest.param(q.UnitAsset.load, "leaves its layer without sprites: units on it show nothing",
                 id="load: a sheet that can't be opened"),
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


VECTORS = tuple(getattr(q, n) for n in ("Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4", "uVec2", "uVec3", "uVec4"))


@pytest.mark.forked
def test_every_vector_property_says_whether_it_gives_a_copy(monkeypatch):
    """Read on a live object, each vector property behaves as its help says: a view's component
    written through it shows on the next read, a copy's does not."""
    from window_scene import headless
    headless(monkeypatch)
    context = q.Context()  # noqa: F841  (lives with the scene)
    window = q.Window_(q.iVec2(64, 48))
    terrain = window.create(q.Heightmap, q.iVec2(10, 10))
    window.camera = q.HeightmapCamera(terrain)
    units = window.create(q.UnitManager, terrain)
    ui = window.create(q.UIManager_)
    scene = [window, window.camera, terrain, units.create(q.Unit, q.UnitAsset(q.Color(255, 0, 0), q.iVec2(4, 8)),
                                                          q.Vec2(2, 2)),
             window.create(q.UnitSelector, units), window.create(q.HeightmapSelector, terrain),
             ui.create(q.Plot, "plot"), ui.create(q.DebugFPS), ui.create(q.UIElement)]
    checked = []
    for cls in (c for c in vars(q).values() if isinstance(c, type)):
        for name, prop in vars(cls).items():
            owner = next((o for o in scene if isinstance(o, cls)), None)
            if not isinstance(prop, property) or owner is None:
                continue
            value = getattr(owner, name)
            if not isinstance(value, VECTORS):
                continue
            old, new = value.x, 7 if value.x != 7 else 8
            value.x = new
            changed = getattr(owner, name).x == new
            value.x = old
            doc = text(prop)
            assert ("a view writing through" in doc) == changed, (cls.__name__, name, doc)
            assert ("a copy" in doc) != changed, (cls.__name__, name, doc)
            checked.append(name)
    assert {"position", "direction", "targetPosition", "size", "displayableValueColor"} <= set(checked)
