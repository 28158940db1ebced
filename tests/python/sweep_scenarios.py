"""The table of callback scenarios of the random sweep: each place the engine calls Python (a kind)
against each hostile thing the callback does to the state that called it (an action), in a scene of
1 or 10,000 units. A scenario is a program of steps, run and shrunk as the sweep's seeded ones
are; it needs no engine to be written."""
import re

# Where the engine calls Python: (name, setup steps binding `cb`, steps that make the engine call it
# during the run). The scene's names: ctx, win, win2, hm, hm2, units, u0 (the unit whose delegate
# or animation calls back), anim, asset, sel, tm, em, lis, ui, el, plot, v (a UnitVector of the
# units), d (a Delegate), and `cb`, the hostile callback (a function, or the hook of a class).
CALLBACK_KINDS = {
    "timer": (["tm.addTimer(cb, 0.0, True)"], []),
    "absolute timer": (["tm.addAbsoluteTimer(cb, 0.0, True)"], []),
    "Timer object": (["timer = tm.addTimer(q.Timer(cb, 0.03, True, False))"], []),
    "buildFrame": (["el2 = ui.create(Hook)"], []),
    "handleEvent_": (["lis2 = em.create(Hook)"], ["K.push('down', 20, 20); K.push('motion', 40, 30, extra=1); "
                                                  "K.push('up', 41, 30); K.push('keydown', 4, 0, 97)"]),
    "_processEvent override": (["K.drop('em'); em = win.createAt(Hook, 0)"], ["K.push('motion', 10, 10)"]),
    "onStoppedMoving": (["u0.onStoppedMoving.bind(cb)"], []),
    "onTargetOrDirectionSet": (["u0.onTargetOrDirectionSet.bind(cb)"],
                               ["tm.addTimer(lambda: (u0.stopMoving(), u0.setTarget(q.Vec2(2, 9))), 0.05, True)"]),
    "onTeleported": (["units.unitsCanWrapAroundWorld = True; u0.position = q.Vec2(15.8, 8); "
                      "u0.setTarget(q.Vec2(40, 8)); u0.speed = 20.0; u0.onTeleported.bind(cb)"], []),
    "onSetActive": (["lis.onSetActive.bind(cb)"],
                    ["tm.addTimer(lambda: setattr(lis, 'active', not lis.active), 0.02, True)"]),
    "Delegate.broadcast": (["d.bind(cb)"], ["tm.addTimer(lambda: d.broadcast(), 0.02, True)"]),
    "getElements filter": ([], ["tm.addTimer(lambda: units.getElements(cb), 0.02, True)"]),
    "select filter": ([], ["tm.addTimer(lambda: sel.select(q.iVec4(0, 0, 64, 48), True, cb), 0.02, True)"]),
    "animation end": (["u0.startAnimation(0, 50.0, cb)"], []),
    "subclass __init__": ([], ["tm.addTimer(lambda: units.create(Hook, anim, q.Vec2(3, 3)), 0.02, True)"]),
    "finaliser": (["el3 = ui.create(Hook)"], ["tm.addTimer(lambda: (el3.delete(), K.drop('el3')), 0.05, False)"]),
    "__index__ of a slice": ([], ["tm.addTimer(lambda: v[K.Idx(0, cb):K.Idx(1000, cb)], 0.02, True)"]),
    "generator of extend": ([], ["tm.addTimer(lambda: v.extend(K.gen(units.getElements()[:3], cb, tail=None)), 0.02, True)"]),
    "__eq__ in unbind": (["u0.onStoppedMoving.bind(bool)"],
                         ["tm.addTimer(lambda: u0.onStoppedMoving.unbind(K.Eq(bool, cb)), 0.02, True)"]),
    "__repr__ of a callback": (["d.bind(K.Loud(cb, lambda: None))"], ["tm.addTimer(lambda: d.broadcast(1, 2), 0.02, True)"]),
    "__len__ of a sequence": ([], ["tm.addTimer(lambda: hm.setHeights(K.Seq([0.5] * 289, cb)), 0.02, True)"]),
}

# What the callback does: (name, body lines). `{caller}` is the component whose pass calls the
# callback, `{self_off}` what stops this callback, `{again}` what installs it once more.
CALLBACK_ACTIONS = {
    "delete the unit": ["u0.delete()"],
    "delete every unit": ["[x.delete() for x in units.getElements()]"],
    "delete the unit manager": ["units.delete()"],
    "delete and drop the unit manager": ["units.delete()", "K.drop('units'); gc.collect()"],
    "delete the terrain": ["hm.delete()"],
    "delete every component": ["[c.delete() for c in win.getElements()]"],
    "delete the caller": ["{caller}.delete()"],
    "stop itself": ["{self_off}"],
    "close the window": ["win.close()"],
    "close and run again": ["win.close()", "win.run(1)"],
    "nested run": ["win.run(1)"],
    "run another window": ["win2.run(2)"],
    "delete the Context": ["K.drop('ctx'); gc.collect()"],
    "raise": ["raise K.Boom('from the callback')"],
    "raise KeyboardInterrupt": ["raise KeyboardInterrupt"],
    "raise SystemExit": ["raise SystemExit(0)"],
    "install itself again": ["{again}"],
    "unbind everything": ["u0.onStoppedMoving.unbindAll(); lis.onSetActive.unbindAll(); d.unbindAll()"],
    "create units": ["[units.create(q.Unit, asset, q.Vec2(2 + i % 5, 2)) for i in range(50)]"],
    "swap the camera": ["win.camera = q.HeightmapCamera(hm2)", "hm2.delete()"],
    "pause": ["win.paused = True"],
    "NaN speed factor": ["win.simulationSpeedFactor = math.nan"],
    "infinite speed factor": ["win.simulationSpeedFactor = -math.inf if win.simulationTime % 32 else math.inf"],
    "resize the terrain": ["hm.resize(q.iVec2(2, 2))"],
    "reload the asset": ["anim.assetPaths = [F['slp']]", "anim.load()"],
    "drop every name": ["K.drop('u0', 'units', 'hm', 'sel', 'tm', 'em', 'ui', 'el', 'lis', 'plot', 'v', 'anim', 'asset'); gc.collect()"],
    "shrink the window": ["win.windowSize = q.iVec2(1, 1)"],
    "set the font again and again": ["[ui.setDefaultFont(F['font'], 30) for _ in range(30)]"],
    "teleport the unit": ["u0.position = q.Vec2(-50, 1e9)", "u0.setTarget(u0)"],
    "select and delete": ["sel.select(q.iVec4(0, 0, 64, 48), True)", "sel.deleteOneInSelection()"],
    "plot many points": ["[plot.addPoints('s', i, i % 7) for i in range(2000)]"],
    "widgets outside their frame": ["ui.markdown('# x')", "q.image(q.Texture(F['png']), q.Vec2(4, 4))"],
    "push input": ["K.push('down', 5, 5); K.push('up', 5, 5); K.push('quit')"],
    "make a window": ["K.keep(q.Window_(q.iVec2(32, 32)))"],
    "make GL objects": ["K.keep(q.Texture(F['png']))", "hm.loadTexture(F['png2'])",
                        "units.create(q.Unit, q.UnitAsset(F['png']), q.Vec2(1, 1))"],
    "clear the vector": ["v.clear()"],
}

CALLERS = {"timer": "tm", "absolute timer": "tm", "Timer object": "tm", "buildFrame": "ui", "handleEvent_": "em",
           "_processEvent override": "em", "onStoppedMoving": "units", "onTargetOrDirectionSet": "tm",
           "onTeleported": "units", "onSetActive": "tm", "Delegate.broadcast": "tm", "getElements filter": "tm",
           "select filter": "sel", "animation end": "units", "subclass __init__": "tm", "finaliser": "ui",
           "__index__ of a slice": "tm", "generator of extend": "tm", "__eq__ in unbind": "tm",
           "__repr__ of a callback": "tm", "__len__ of a sequence": "tm"}
SELF_OFF = {"timer": "K.latest(q.Timer) and K.latest(q.Timer).cancel()", "Timer object": "timer.cancel()",
            "buildFrame": "self.delete()", "handleEvent_": "self.delete()", "onStoppedMoving": "u0.onStoppedMoving.unbind(cb)",
            "onTargetOrDirectionSet": "u0.onTargetOrDirectionSet.unbind(cb)", "onTeleported": "u0.onTeleported.unbind(cb)",
            "onSetActive": "lis.onSetActive.unbind(cb)", "Delegate.broadcast": "d.unbind(cb)",
            "animation end": "u0.startAnimation(1)", "finaliser": "self.enabled = False",
            "_processEvent override": "self.delete()"}
AGAIN = {"timer": "tm.addTimer(cb, 0.0, True)", "absolute timer": "tm.addAbsoluteTimer(cb, 0.0, True)",
         "Timer object": "tm.addTimer(q.Timer(cb, 0.0, True, False))", "buildFrame": "ui.create(Hook)",
         "handleEvent_": "em.create(Hook)", "onStoppedMoving": "u0.onStoppedMoving.bind(cb)",
         "onTargetOrDirectionSet": "u0.onTargetOrDirectionSet.bind(cb)", "onTeleported": "u0.onTeleported.bind(cb)",
         "onSetActive": "lis.onSetActive.bind(cb)", "Delegate.broadcast": "d.bind(cb)",
         "animation end": "u0.startAnimation(0, 50.0, cb)", "subclass __init__": "units.create(Hook, anim, q.Vec2(4, 4))",
         "_processEvent override": "win.create(Hook)", "finaliser": "ui.create(Hook)"}
HOOK_CLASSES = {"buildFrame": ("q.UIElement", "buildFrame"), "handleEvent_": ("q.EventListener_", "handleEvent_"),
                "_processEvent override": ("q.EventManager_", "_processEvent"), "subclass __init__": ("q.Unit", None),
                "finaliser": ("q.UIElement", None)}


def scenario_program(kind, action, units):
    """The steps of one callback scenario: a scene of `units` units, the callback of `kind` doing
    `action` during a run, then what a game does after (reads, a run of a fresh window), then an
    ending that depends on the scenario."""
    setup, triggers = CALLBACK_KINDS[kind]
    again = AGAIN.get(kind, "tm.addTimer(cb, 0.0, True)")
    body_lines = [line.format(caller=CALLERS[kind], self_off=SELF_OFF.get(kind, "None"), again=again)
                  for line in CALLBACK_ACTIONS[action]]
    body = [["bare", b, "raise"] if b.startswith("raise") else ["hush", b, action] for b in body_lines]
    ret = "True" if kind in ("getElements filter", "select filter") else "None"
    lines = [
        ("ctx = q.Context()", "Context()"),
        ("win = q.Window_(q.iVec2(64, 48))", "Window_()"),
        ("hm = win.create(q.Heightmap, q.iVec2(16, 16))", "Window_.create(Heightmap)"),
        ("cam = q.HeightmapCamera(hm); win.camera = cam", "HeightmapCamera()"),
        ("units = win.create(q.UnitManager, hm); units.baseUnitSizeFactor = 0.2", "Window_.create(UnitManager)"),
        ("asset = q.UnitAsset(q.Color(200, 40, 40), q.iVec2(4, 8))", "UnitAsset()"),
        ("anim = q.AnimatedUnitAsset([F['sheet']], [0.3], [0.0])", "AnimatedUnitAsset()"),
        ("u0 = units.create(q.Unit, anim, q.Vec2(8, 8)); u0.speed = 6.0; u0.setTarget(q.Vec2(8.5, 8.2))",
         "UnitManager.create(Unit)"),
        (f"[(units.create(q.Unit, asset, q.Vec2(0.5 + i % 15, 0.5 + i // 15 % 15)).setTarget(q.Vec2(i % 16, 3))) "
         f"for i in range({units - 1})]", f"UnitManager.create(Unit) x{units - 1}"),
        ("sel = win.create(q.UnitSelector, units); sel.select(q.iVec4(0, 0, 64, 48), False)", "Window_.create(UnitSelector)"),
        ("tm = win.create(q.TimerManager)", "Window_.create(TimerManager)"),
        ("em = win.create(q.EventManager_)", "Window_.create(EventManager_)"),
        ("lis = em.create(q.EventListener_)", "EventManager_.create(EventListener_)"),
        ("ui = win.create(q.UIManager_)", "Window_.create(UIManager_)"),
        ("el = ui.create(q.InGameText)", "UIManager_.create(InGameText)"),
        ("plot = ui.create(q.Plot, 'plot'); plot.addPoints('s', 0, 1)", "UIManager_.create(Plot)"),
        ("v = q.UnitVector(units.getElements())", "UnitVector()"),
        ("d = q.Delegate()", "Delegate()"),
        ("win2 = q.Window_(q.iVec2(32, 32)); hm2 = win2.create(q.Heightmap, q.iVec2(4, 4))", "Window_()"),
    ]
    gate = [1, 1000] if action == "install itself again" else [1, 1]
    if kind in HOOK_CLASSES:
        base, hook = HOOK_CLASSES[kind]
        d = {"kind": "class", "name": "Hook", "base": base, "hook": hook, "gate": gate,
             "init": "pre" if kind == "subclass __init__" else "plain",
             "init_body": body if kind == "subclass __init__" else [], "body": body if hook else [],
             "ret": "super()._processEvent(*a)" if hook == "_processEvent" else ret,
             "finaliser": body if kind == "finaliser" else []}
        if kind == "subclass __init__":
            d["init_body"] = body
        define = d
    else:
        define = {"kind": "func", "name": "cb", "gate": gate, "body": body, "ret": ret}
    steps = []
    label = [0]

    def add(src, what, **extra):
        steps.append({"label": f"s{label[0]}", "what": what, "src": src, **extra})
        label[0] += 1

    for src, what in lines:
        add(src, what)
    add("", f"def {define['name']}", define=define)
    if define["name"] == "Hook":
        add("cb = lambda *a: None", "callback placeholder")
    for src in setup:
        add(src, f"install: {kind}")
    for src in triggers:
        add(src, f"trigger: {kind}")
    add("win.run(60)", "Window_.run")
    for src, what in [("units.getElements()", "UnitManager.getElements"), ("sel.selection", "UnitSelector.selection"),
                      ("u0.position; u0.manager; u0.window", "Unit readbacks"), ("len(v); list(v)", "UnitVector readbacks"),
                      ("u0.manager.create(q.Unit, asset, q.Vec2(2, 2))", "a unit made through the manager read back"),
                      ("q.Unit(u0.manager, asset, q.Vec2(2, 2))", "a unit made on the manager read back"),
                      ("sel.select(q.iVec4(0, 0, 64, 48), True); sel.getSelectableUnit(q.iVec2(32, 24), 40.0)",
                       "UnitSelector after the scenario"),
                      ("lis.manager.getElements(); el.manager.getElements(); el.window.getElements(); cam.lockedOnUnit",
                       "owners read back"),
                      ("win.run(1)", "Window_.run after its run"),
                      ("win3 = q.Window_(q.iVec2(32, 32)); win3.create(q.Heightmap, q.iVec2(3, 3)); "
                       "win3.create(q.UnitManager, win3.getElements()[0]).create(q.Unit, asset, q.Vec2(1, 1)); win3.run(3)",
                       "a fresh window after the scenario")]:
        add(src, what)
    ending = ["tidy", "alive", "context first"][(len(kind) + len(action) + units) % 3]
    add({"tidy": "K.drop_all(); K.finish('tidy')", "alive": "K.finish('alive')",
         "context first": "K.drop('ctx'); gc.collect(); K.finish('context first')"}[ending], f"end: {ending}")
    return steps


def scenarios(units=(1, 10000)):
    """Every (kind, action, units) of the table."""
    return [(k, a, n) for n in units for k in CALLBACK_KINDS for a in CALLBACK_ACTIONS]


# --- Paths ---------------------------------------------------------------------------------------

# The path kinds that sweep_kit.fixtures() writes, each with the kind of known fault it reaches
# (None: none known), which a run may leave out.
PATH_KINDS = {
    "png": None, "png2": None, "sheet": None, "sheet1": None, "slp": None, "slp1": None,
    "font": None, "missing": None, "dir": None, "empty": None, "truncated": None, "garbage": None,
    "relative": None, "unicode": None, "long": None, "loop": None, "colon": None,
    "sheet_missing": None, "sheet_dir": None, "sheet_empty": None, "sheet_bad": None, "image_only": None,
    "huge_header": None, "slp_damaged": None, "slp_short": None, "font_png": None,
    "fifo": "fifo", "sheet_fifo": "fifo", "slp_fifo": "fifo",
    "zero": "endless", "zero_link": "endless", "urandom": "endless", "sheet_zero": "endless",
    "slp_zero": "endless",
    "sheet_huge": "huge sheet",
    "nul": "nul", "nul_sheet": "nul",
    "bytes": "bytes", "surrogates": "bytes",
    "path_object": None, "pathlike": None, "fspath_raises": None, "fspath_int": None,
    "huge_png": "huge picture", "huge_png_whole": "huge picture", "huge_tga": "huge picture",
    "huge_ppm": "huge picture", "wide_png": "huge picture",
    "xpm": None, "xpm_joined": "damaged xpm", "xpm_joined_twice": "damaged xpm", "xpm_short_row": "damaged xpm",
    "xpm_long_row": "damaged xpm", "xpm_undeclared": "damaged xpm", "xpm_missing_rows": "damaged xpm",
    "xpm_no_rows": "damaged xpm", "xpm_no_brace": "damaged xpm", "xpm_cut": "damaged xpm",
    "xpm_odd_rows": "damaged xpm", "xpm_cut_colours": "damaged xpm",
    "xpm_rows_two_long": None, "xpm_blank_line_apart": None, "xpm_indent_apart": None, "xpm_more_strings": None,
    "xpm_brace_missing": None, "xpm_symbolic_hash": None, "xpm_visual_after": None,
    "short_qoi": "short picture", "short_ppm": "short picture", "short_pbm": "short picture",
    "short_png": "short picture", "short_tga": "short picture", "short_tga_rle": "short picture",
    "short_bmp": "short picture", "short_bmp_rle": "short picture", "short_pcx": "short picture",
    "short_gif": "short picture", "short_lbm": "short picture", "short_xv": "short picture",
}

# XPMs that SDL_image's reader reads in step: every call that makes a unit's picture of one must
# load it (a Texture refuses their palette, as any picture's that is not true colour).
XPMS_IN_STEP = ["xpm", "xpm_rows_two_long", "xpm_blank_line_apart", "xpm_indent_apart", "xpm_more_strings",
                "xpm_brace_missing", "xpm_symbolic_hash", "xpm_visual_after"]
UNIT_PICTURE_CALLS = ["UnitAsset(path)", "UnitAsset(paths)", "UnitAsset.load", "AnimatedUnitAsset"]
# Pictures no texture can hold: every call that makes a picture of one must refuse it.
REFUSED_PICTURES = ["huge_png", "huge_png_whole", "huge_tga", "huge_ppm", "wide_png"]
# Files of a few hundred bytes that declare a picture of 16000 x 16000 (a gigabyte): every call that
# makes a picture of one must refuse it before it decodes, without the gigabyte.
SHORT_PICTURES = [k for k, category in PATH_KINDS.items() if category == "short picture"]
SHORT_PEAK_MB = 64



# Every call that opens a file, with P the path under test.
PATH_CALLS = {
    "Texture": "tex = q.Texture(P)",
    "Heightmap.loadTexture": "hm.loadTexture(P)",
    "UnitAsset(path)": "units.create(q.Unit, q.UnitAsset(P), q.Vec2(2, 2))",
    "UnitAsset(paths)": "units.create(q.Unit, q.UnitAsset([F['png'], P]), q.Vec2(2, 2))",
    "UnitAsset.load": "asset.assetPaths = [P]; asset.load()",
    "AnimatedUnitAsset": "units.create(q.Unit, q.AnimatedUnitAsset([P], [1.0], [0.5]), q.Vec2(2, 2))",
    "setDefaultFont": "ui.setDefaultFont(P, 20)",
    "setDefaultFont italic": "ui.setDefaultFont(F['font'], 20, P)",
    "setDefaultFont bold": "ui.setDefaultFont(F['font'], 20, F['font_italic'], P)",
    "setH1Font": "ui.setH1Font(P, 30)",
    "setH2Font": "ui.setH2Font(P, 26, False)",
    "setH3Font": "ui.setH3Font(P, 22)",
}
# The calls of PATH_CALLS that make a picture of the file.
PICTURE_CALLS = ["Texture", "Heightmap.loadTexture", "UnitAsset(path)", "UnitAsset(paths)", "UnitAsset.load",
                 "AnimatedUnitAsset"]


def path_program(kind, call):
    """One call that opens a file, given a path of `kind` (a key of sweep_kit.PATH_KINDS), in a
    live scene, then a run that draws what it loaded and a read of the paths it keeps."""
    src = re.sub(r"\bP\b", f"F[{kind!r}]", PATH_CALLS[call])
    lines = [
        ("ctx = q.Context()", "Context()"),
        ("win = q.Window_(q.iVec2(64, 48))", "Window_()"),
        ("hm = win.create(q.Heightmap, q.iVec2(8, 8))", "Window_.create(Heightmap)"),
        ("units = win.create(q.UnitManager, hm)", "Window_.create(UnitManager)"),
        ("ui = win.create(q.UIManager_)", "Window_.create(UIManager_)"),
        ("asset = q.UnitAsset([F['png']]); units.create(q.Unit, asset, q.Vec2(1, 1))", "UnitAsset()"),
        (src, f"{call} with a path of kind {kind}"),
        ("win.run(3)", "Window_.run"),
        ("tex.filePath; asset.assetPaths; [u.asset.assetPaths for u in units.getElements()]", "paths read back"),
        ("K.drop_all(); K.finish('tidy')", "end: everything dropped"),
    ]
    steps = [{"label": f"s{i}", "what": what, "src": s} for i, (s, what) in enumerate(lines)]
    if kind in REFUSED_PICTURES + SHORT_PICTURES and call in PICTURE_CALLS:
        steps[6]["must_raise"] = "Exception"
    if kind in SHORT_PICTURES and call in PICTURE_CALLS:
        steps[6]["peak_mb"] = SHORT_PEAK_MB
    if kind in XPMS_IN_STEP and call in UNIT_PICTURE_CALLS:
        steps[6]["must_pass"] = True
    return steps


def path_cases(kinds):
    """Every (path kind, call) of the table, for the kinds given."""
    return [(k, c) for k in kinds for c in PATH_CALLS]


# --- Oracles -------------------------------------------------------------------------------------

# Calls that make GL objects: from a thread that holds no GL context each must raise RuntimeError.
THREAD_GL_CALLS = {
    "Texture": "q.Texture(F['png'])",
    "a unit of a new asset": "units.create(q.Unit, q.UnitAsset(F['png2']), q.Vec2(1, 1))",
    "Window_.create(Heightmap)": "win.create(q.Heightmap, q.iVec2(4, 4))",
    "Window_": "q.Window_(q.iVec2(32, 32))",
    "Heightmap.loadTexture": "hm.loadTexture(F['png2'])",
}

# Terrain sizes whose resize needs from 100 MB to gigabytes, each given 256 MB more address space:
# one allocation or another of the resize fails.
RESIZES = ["q.iVec2(4000, 4000)", "q.iVec2(6000, 6000)", "q.iVec4(-2500, -2500, 2500, 2500)"]

# numpy values of float and complex dtypes given where ints or floats go, each a call that must raise
# TypeError as a Python float (where an int goes) or complex does, and leave its object as it was:
# (what, source), in the oracles' scene, with `anim` an animated asset of one animation, `c` a Color.
NUMPY_REFUSALS = [
    ("Heightmap.setTextureIDs(float32 array)",
     "K.unchanged_if_raises(hm, lambda: hm.setTextureIDs(np.array([1.7, 0.9, 2.99, -0.5] * 64, dtype=np.float32)))"),
    ("Heightmap.setTextureIDs(float16 array)",
     "K.unchanged_if_raises(hm, lambda: hm.setTextureIDs(np.full(256, 1.0, dtype=np.float16)))"),
    ("Heightmap.setTextureIDs(longdouble items)", "hm.setTextureIDs([np.longdouble(1.5)] * 256)"),
    ("iVec2(float32, float32)", "q.iVec2(np.float32(2.9), np.float32(3.9))"),
    ("iVec2(float16)", "q.iVec2(np.float16(2.5))"),
    ("iVec3(longdouble, 1, 1)", "q.iVec3(np.longdouble(1.5), 1, 1)"),
    ("iVec2(float64, 1)", "q.iVec2(np.float64(2.0), 1)"),
    ("iVec2(0-d float32 array, 1)", "q.iVec2(np.array(2.5, dtype=np.float32), 1)"),
    ("UnitManager.setVisibleTypes(float32 type)", "units.setVisibleTypes(np.float32(1.5), [0], 1.0)"),
    ("UnitManager.setVisibleTypes(float16 array of types)",
     "units.setVisibleTypes(0, np.array([0.5, 1.5], dtype=np.float16), 1.0)"),
    ("AnimatedUnitAsset.replayDelays = float32 array",
     "K.unchanged_if_raises(anim, lambda: setattr(anim, 'replayDelays', np.array([1.5], dtype=np.float32)))"),
    ("Color.rgba = float32 items", "K.unchanged_if_raises(c, lambda: setattr(c, 'rgba', (np.float32(1.5), 2, 3, 4)))"),
    ("Color.r = longdouble", "K.unchanged_if_raises(c, lambda: setattr(c, 'r', np.longdouble(7.9)))"),
    ("Heightmap.setHeights(complex128 array)", "K.unchanged_if_raises(hm, lambda: hm.setHeights(np.full(289, 2 + 5j)))"),
    ("Heightmap.setHeights(complex64 array)",
     "K.unchanged_if_raises(hm, lambda: hm.setHeights(np.full(289, 2 + 5j, dtype=np.complex64)))"),
    ("Heightmap.setHeights(complex items)", "hm.setHeights([np.complex64(1 + 1j)] * 289)"),
    ("Vec2(complex64, 0)", "q.Vec2(np.complex64(1 + 2j), 0)"),
    ("Window_.simulationSpeedFactor = complex128",
     "K.unchanged_if_raises(win, lambda: setattr(win, 'simulationSpeedFactor', np.complex128(2 + 0j)))"),
    ("UnitManager.setVisibleTypes(..., clongdouble distance)", "units.setVisibleTypes(0, [0], np.clongdouble(1 + 1j))"),
]

# Programs whose processes live but whose results must hold: (name, [(source, what, step extras)]),
# after a scene of ctx, win (64 x 48), hm, units, ui, plot, tm. A wrong result is the finding.
ORACLES = {
    "clock past 2**31 ms": [
        ("times, fires = [], []; tm.addTimer(lambda: times.append(win.simulationTime), 0.0, True); "
         "tm.addTimer(lambda: fires.append(len(times)), 60.0, True)", "timers that count", {}),
        ("win.simulationStepTime = 2**28; win.simulationSpeedFactor = 2.0**30; win.minFPSForAcceleratedSim = 30.0",
         "Window_.simulationStepTime = 2**28", {}),
        ("win.run(16)", "Window_.run past 2**31 ms", {}),
        ("K.expect(all(b > a for a, b in zip(times, times[1:])), f'simulationTime went back: {times}'); "
         "K.expect(len(set(fires)) >= len(times) - 1, f'a 60 s timer fired in {len(set(fires))} of {len(times)} steps')",
         "the clock grows and the timer fires at each step", {}),
    ],
    # Dear ImGui keeps a window for each plot title it was ever given.
    "plot titles retitled every frame": [
        ("plots = [ui.create(q.Plot, f'p{i}') for i in range(200)]; frames = []", "UIManager_.create(Plot) x200", {}),
        ("tm.addAbsoluteTimer(lambda: (frames.append(1), K.beat(), [setattr(p, 'title', f'{len(frames)}.{i}') "
         "for i, p in enumerate(plots)], len(frames) > 200 and win.close()), 0.0, True)", "retitle every plot", {}),
        ("win.run(-1)", "Window_.run: 40,000 plot titles", {"guard": 60}),
        ("K.expect(len(frames) > 200, f'the run ended after {len(frames)} frames')", "every frame ran", {}),
    ],
    "plots made and deleted": [
        ("plots = []; frames = []", "no plots", {}),
        ("tm.addAbsoluteTimer(lambda: (frames.append(1), K.beat(), [p.delete() for p in plots], "
         "plots.__setitem__(slice(None), [ui.create(q.Plot, f'{len(frames)}.{i}') for i in range(200)]), "
         "len(frames) > 200 and win.close()), 0.0, True)", "replace every plot", {}),
        ("win.run(-1)", "Window_.run: 40,000 plots", {"guard": 60}),
        ("K.expect(len(frames) > 200, f'the run ended after {len(frames)} frames')", "every frame ran", {}),
    ],
    "one plot retitled for 33,000 frames": [
        ("frames = []; win.windowSize = q.iVec2(16, 16)", "a small window", {}),
        ("tm.addAbsoluteTimer(lambda: (frames.append(1), K.beat(), setattr(plot, 'title', f't{len(frames)}'), "
         "len(frames) > 33000 and win.close()), 0.0, True)", "retitle the plot", {}),
        ("win.run(-1)", "Window_.run: 33,000 frames", {"guard": 300}),
        ("K.expect(len(frames) > 33000, f'the run ended after {len(frames)} frames')", "every frame ran", {}),
    ],
    "a raising resize leaves the terrain": [
        ("hm.setHeights([i % 3 * 0.4 for i in range(17 * 17)])", "Heightmap.setHeights", {}),
    ] + [step for size in RESIZES for step in [
        (f"K.unchanged_if_raises(hm, lambda: hm.resize({size}), headroom_mb=256)", f"Heightmap.resize({size})",
         {"guard": 10}),
        ("hm.resize(q.iVec2(16, 16)); gc.collect()", "Heightmap.resize back", {})]],
    "GL calls from a thread": [
        (f"K.in_thread(lambda: {src})", f"{name} from a thread", {"must_raise": "RuntimeError"})
        for name, src in THREAD_GL_CALLS.items()] + [
        ("frames = []; tm.addTimer(lambda: frames.append(1), 0.0, True); win.run(3); "
         "K.expect(len(frames) == 3, f'the window ran {len(frames)} of 3 steps')", "the window runs after them", {}),
    ],
    "the first of two Contexts dropped": [
        ("ctx2 = q.Context()", "a second Context()", {}),
        ("K.drop('win', 'hm', 'units', 'ui', 'plot', 'tm', 'ctx'); gc.collect()", "the first Context dropped", {}),
        ("win = q.Window_(q.iVec2(32, 32)); frames = []; "
         "win.create(q.TimerManager).addTimer(lambda: frames.append(1), 0.0, True); win.run(3)",
         "a window of the Context left", {}),
        ("K.expect('ctx2' not in K.ns or K.ns.get('frames') == [1, 1, 1], "
         "'with a Context alive, no window runs: ' + str(K.ns.get('frames')))", "the window ran", {}),
    ],
    "numpy floats where ints go, complex where floats go": [
        ("anim = q.AnimatedUnitAsset([F['sheet']], [1.0], [0.5]); c = q.Color(10, 20, 30, 40); "
         "hm.setHeights([0.25] * 289); ids = hm.getTextureIDs()", "an animated asset and a Color", {}),
    ] + [(src, what, {"must_raise": "TypeError"}) for what, src in NUMPY_REFUSALS] + [
        ("K.expect(hm.getTextureIDs() == ids and c.rgba == (10, 20, 30, 40), "
         "f'refused values were stored: {c.rgba}, {sorted(set(hm.getTextureIDs()))}')", "nothing refused was stored",
         {}),
    ],
    # Dear ImGui reads the layout file on the first frame, writes it when the interface goes: a FIFO
    # of that name must be neither waited on nor written into.
    "a layout file that is a FIFO": [
        ("K.layout_fifo()", "a working folder whose imgui.ini is a FIFO", {}),
        ("win2 = q.Window_(q.iVec2(48, 32)); ui2 = win2.create(q.UIManager_); ui2.create(q.Plot, 'p'); "
         "frames2 = []; win2.create(q.TimerManager).addTimer(lambda: frames2.append(1), 0.0, True)",
         "a window with a UIManager_ made there", {}),
        ("win2.run(3)", "Window_.run: the first frames read the layout", {"guard": 10}),
        ("K.expect(frames2 == [1] * 3, f'the window ran {len(frames2)} of 3 steps')", "every frame ran", {}),
        ("K.drop('ui2', 'win2'); gc.collect()", "the interface dropped: the layout written", {"guard": 10}),
    ],
    # Dear ImGui reads an entry's type up to a NUL and finds its handler by the hash of that name:
    # an entry it would give its table handler, of -5 columns, would make it write out of bounds.
    **{f"a layout file with a table entry {what}": [
        (f"K.layout_file(b'[Window][p]\\nPos=5,6\\n' + {table!r} + b'[0x00000001,-5]\\nColumn 0 Width=10\\n')",
         f"a working folder whose imgui.ini holds a table entry {what}", {}),
        ("win2 = q.Window_(q.iVec2(48, 32)); ui2 = win2.create(q.UIManager_); ui2.create(q.Plot, 'p')",
         "a window with a UIManager_ made there", {}),
        ("win2.run(3)", "Window_.run: the first frames read the layout", {"guard": 10}),
        ("K.drop('ui2', 'win2'); gc.collect(); saved = open('imgui.ini', 'rb').read()",
         "the interface dropped: the layout written", {"guard": 10}),
        ("K.expect(b'[Window][p]\\nPos=5,6\\n' in saved and b'[0x00000001,' not in saved, "
         "f'the layout saved: {saved!r}')", "the window's place kept, the table left out", {}),
    ] for what, table in [("behind a NUL", b"[Table\0]"), ("of a type name of the hash of Table", b"[eWKQ4w]")]},
    # Frames 3 to 12 at factors that are not numbers, infinite or too large for a frame's time: the
    # simulation goes on at the finite factor after them.
    "non-finite speed factors for a frame": [
        ("frames = []; factors = {3: math.nan, 6: math.inf, 9: -math.inf, 12: 3.4e38}", "the factors of frames", {}),
        ("tm.addAbsoluteTimer(lambda: (frames.append(win.simulationTime), K.beat(), "
         "setattr(win, 'simulationSpeedFactor', factors.get(len(frames), 1e4)), "
         "(len(frames) > 2000 or len(frames) > 13 and frames[-1] > frames[13]) and win.close()), 0.0, True)",
         "a factor set in each frame", {}),
        ("win.run(-1)", "Window_.run through the factors", {"guard": 60}),
        ("K.expect(frames[-1] > frames[13], f'no step ran after the factors, in {len(frames)} frames: "
         "{frames[:20]}')", "steps ran after them", {}),
    ],
    "the second of two Contexts dropped": [
        ("ctx2 = q.Context()", "a second Context()", {}),
        ("K.drop('ctx2'); gc.collect()", "the second Context dropped", {}),
        ("frames = []; tm.addTimer(lambda: frames.append(1), 0.0, True); win.run(3)", "the window runs", {}),
        ("K.expect(K.ns.get('frames') == [1, 1, 1], 'with its Context alive, the window ran: ' + "
         "str(K.ns.get('frames')))", "the window ran", {}),
    ],
}
# Oracles that take a minute: the runner's whole table runs them, the suite's sample does not.
LONG_ORACLES = ["one plot retitled for 33,000 frames"]
# Oracles that need an allocation to fail: AddressSanitizer aborts the process there instead.
ALLOCATION_ORACLES = ["a raising resize leaves the terrain"]


def oracle_program(name):
    """The steps of one oracle: a small scene, the oracle's own steps, and a tidy ending."""
    lines = [
        ("ctx = q.Context()", "Context()", {}),
        ("win = q.Window_(q.iVec2(64, 48))", "Window_()", {}),
        ("hm = win.create(q.Heightmap, q.iVec2(16, 16))", "Window_.create(Heightmap)", {}),
        ("units = win.create(q.UnitManager, hm)", "Window_.create(UnitManager)", {}),
        ("ui = win.create(q.UIManager_); plot = ui.create(q.Plot, 'plot')", "Window_.create(UIManager_)", {}),
        ("tm = win.create(q.TimerManager)", "Window_.create(TimerManager)", {}),
    ] + ORACLES[name] + [("K.drop_all(); K.finish('tidy')", "end: everything dropped", {})]
    return [dict({"label": f"s{i}", "what": what, "src": src}, **extra) for i, (src, what, extra) in enumerate(lines)]


# --- Texts ---------------------------------------------------------------------------------------

# Texts of every length up to what memory bounds, and texts that the markdown and Dear ImGui's
# text layout take apart, as Python expressions.
TEXT_KINDS = {
    "a million characters": "'x' * 10**6",
    "ten million characters": "'x' * 10**7",
    "fifty million characters": "'x' * (5 * 10**7)",
    "a million wide characters": "'\\u4e2d' * 10**6",
    "a million lines": "'x\\n' * 10**6",
    "a million markdown marks": "'# *[`' * 250000",
    "a NUL inside": "'before\\x00after'",
    "a lone surrogate": "'\\ud800'",
}

# Every call that takes a text, with T the text under test; each draws it in the run after.
TEXT_CALLS = {
    "Plot()": "plot2 = ui.create(q.Plot, T)",
    "Plot.title": "plot.title = T",
    "Plot.xAxisTitle": "plot.xAxisTitle = T",
    "Plot.addPoints": "plot.addPoints(T, 1, 2); plot.addPoints(T, 2, 3)",
    "UIManager_.markdown": "ui.create(K.Markdown, T)",
    "Unit.displayableText": "u.displayableText = T",
    "Color(text)": "c = q.Color(T)",
}


def text_program(kind, call):
    """One call given a text of `kind`, in a live scene, then a run that draws it."""
    src = re.sub(r"\bT\b", lambda m: TEXT_KINDS[kind], TEXT_CALLS[call])
    lines = [
        ("ctx = q.Context()", "Context()"),
        ("win = q.Window_(q.iVec2(64, 48))", "Window_()"),
        ("hm = win.create(q.Heightmap, q.iVec2(8, 8))", "Window_.create(Heightmap)"),
        ("units = win.create(q.UnitManager, hm); u = units.create(q.Unit, q.UnitAsset(F['png']), q.Vec2(2, 2))",
         "UnitManager.create(Unit)"),
        ("ui = win.create(q.UIManager_); plot = ui.create(q.Plot, 'plot')", "Window_.create(UIManager_)"),
        (src, f"{call} with a text of {kind}"),
        ("win.run(3)", "Window_.run"),
        ("K.drop_all(); K.finish('tidy')", "end: everything dropped"),
    ]
    return [{"label": f"s{i}", "what": what, "src": s} for i, (s, what) in enumerate(lines)]


def text_cases(kinds):
    """Every (text kind, call) of the table, for the kinds given."""
    return [(k, c) for k in kinds for c in TEXT_CALLS]
