"""What help() and an editor see of the module: a docstring on every class and member, signatures
that name exported classes and readable defaults, and type stubs beside the module that mypy
accepts, checks the example game and the README's against, and that say what the runtime does."""
import ast
import gc
import inspect
import os
import re
import subprocess
import sys

import pytest

import quarnengine as q

import sdl_input
import stub_calls
from test_readme import readme_game

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from make_stubs import split_params  # noqa: E402

STUBS = os.path.join(os.path.dirname(q.__file__), "quarnengine.pyi")

VECTORS = {"Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4", "uVec2", "uVec3", "uVec4"}
# Like the vector classes, they carry no documentation text of their own: only their signatures.
VECTOR_FUNCTIONS = {"length", "length2", "distance", "distance2", "dot", "orientedAngle"}
# The binding layer's standard list protocol, documented by the binding layer.
LIST_TYPES = {"UnitVector"}

SIGNATURE = re.compile(r"^(?:\d+\. )?(\w*)\((.*)\) -> (.+)$")
TYPING = {"None", "int", "float", "bool", "str", "object", "list", "tuple", "slice", "Callable", "List",
          "Tuple", "Iterable", "Iterator", "Optional"}


def module_classes():
    return [(name, cls) for name, cls in vars(q).items() if isinstance(cls, type)]


def members(cls):
    """(name, native function or property) the class defines itself: its public names and its
    constructor (classes without one have only the interpreter's slot)."""
    for name, value in vars(cls).items():
        if name.startswith("__") and name != "__init__" or type(value).__name__ == "wrapper_descriptor":
            continue
        if isinstance(value, staticmethod):
            yield name, value.__func__
        elif isinstance(value, property) or callable(value):
            yield name, value


def overloads(doc):
    """[(signature line, text)] of a pybind11 docstring, one entry per overload."""
    found, current = [], None
    for line in (doc or "").splitlines():
        if SIGNATURE.match(line) and "(*args, **kwargs)" not in line:
            current = [line, []]
            found.append(current)
        elif current is not None and line != "Overloaded function.":
            current[1].append(line)
    return [(sig, " ".join(text).strip()) for sig, text in found]


def every_function():
    """(label, native function, whether its own docstring tells what it does) of every class
    member and module function the engine documents; a property's getter and setter carry their
    signatures, the property its text."""
    for name, cls in module_classes():
        if name in VECTORS or name in LIST_TYPES:
            continue
        for member_name, member in members(cls):
            if isinstance(member, property):
                for fn in (member.fget, member.fset):
                    if fn is not None:
                        yield f"{name}.{member_name}", fn, False
            else:
                yield f"{name}.{member_name}", member, True
    for name, fn in vars(q).items():
        if callable(fn) and not isinstance(fn, type):
            yield name, fn, name not in VECTOR_FUNCTIONS


def test_every_class_and_member_has_a_docstring():
    undocumented = []
    for name, cls in module_classes():
        if name in VECTORS:
            assert cls.__doc__ is None, name
            continue
        if not (cls.__doc__ or "").strip():
            undocumented.append(name)
        if name in LIST_TYPES:
            continue
        for member_name, member in members(cls):
            if isinstance(member, property) and not (member.__doc__ or "").strip():
                undocumented.append(f"{name}.{member_name}")
    for label, fn, told in every_function():
        entries = overloads(fn.__doc__)
        if not entries or told and any(not text for _, text in entries):
            undocumented.append(label)
    assert undocumented == []


def mentioned(text):
    """The argN that a docstring text names, "arg0 to arg2" counting for the three."""
    names = set(re.findall(r"\barg\d+\b", text))
    for first, last in re.findall(r"\barg(\d+) to arg(\d+)\b", text):
        names |= {f"arg{i}" for i in range(int(first), int(last) + 1)}
    return names


def test_positional_arguments_are_named_in_their_docstrings():
    unnamed = []
    for label, fn, told in every_function():
        if not told:
            continue  # a property's accessor: the property's docstring tells its value
        for sig, text in overloads(fn.__doc__):
            params = set(re.findall(r"\b(arg\d+):", SIGNATURE.match(sig).group(2)))
            if params - mentioned(text):
                unnamed.append((label, sorted(params - mentioned(text))))
    assert unnamed == []


# Members whose arguments carry keyword names: their signatures show exactly those names.
NAMED = [
    (lambda: q.Window_.__init__, [["windowSize", "windowFlags"], ["windowScreenRect", "windowFlags"]]),
    (lambda: q.Window_.run, [["nbSteps"]]),
    (lambda: q.Context.getDisplayRect, [["index"]]),
    (lambda: q.Manager.getElements, [["filter"]]),
    (lambda: q.UIManager_.setDefaultFont, [["fontPath", "sizePx", "italicPath", "boldPath"]]),
    (lambda: q.UIManager_.setH1Font, [["fontPath", "sizePx", "showSeparator"]]),
    (lambda: q.UIManager_.setH2Font, [["fontPath", "sizePx", "showSeparator"]]),
    (lambda: q.UIManager_.setH3Font, [["fontPath", "sizePx", "showSeparator"]]),
    (lambda: q.image, [["texture", "size", "uv0", "uv1", "tint_col", "border_col"]]),
    (lambda: q.image_button, [["texture", "size", "uv0", "uv1", "frame_padding", "bg_col", "tint_col"]]),
    (lambda: q.image_button_fixed_ratio, [["texture", "size", "frame_padding", "bg_col", "tint_col"]]),
]


@pytest.mark.parametrize("fn, names", NAMED)
def test_keyword_arguments_show_their_names(fn, names):
    shown = []
    for sig, _ in overloads(fn().__doc__):
        params = [p.split(":")[0].strip() for p in re.split(r", (?=\w+:)", SIGNATURE.match(sig).group(2))]
        shown.append([p for p in params if p != "self"])
    assert shown == names


# File paths are taken as open() takes them, as a str, as bytes or as an os.PathLike of either.
PATH_TYPES = {"Union", "bytes", "os.PathLike"}


def test_signatures_name_exported_classes_and_readable_defaults():
    exported = {name for name, _ in module_classes()}
    wrong = []
    for label, fn, _ in every_function():
        for sig, _ in overloads(fn.__doc__):
            _, params, result = SIGNATURE.match(sig).groups()
            types = [result] + [p.partition(":")[2].partition(" = ")[0] for p in split_params(params) if ":" in p]
            defaults = [p.partition(" = ")[2] for p in split_params(params) if " = " in p]
            for name in re.findall(r"[A-Za-z_][\w.:<>]*", " ".join(types)):
                plain = name[len("quarnengine."):] if name.startswith("quarnengine.") else name
                if plain not in exported and (name != plain or plain not in TYPING | PATH_TYPES):
                    wrong.append((label, name))
            wrong += [(label, d) for d in defaults if " at 0x" in d or "<" in d]
    assert wrong == []


def test_defaults_read_as_values():
    assert "uv0: quarnengine.Vec2 = Vec2(0, 0)" in q.image.__doc__
    assert "tint_col: quarnengine.Color = Color(255, 255, 255, 255)" in q.image_button.__doc__
    assert "bg_col: quarnengine.Color = Color(0, 0, 0, 0)" in q.image_button_fixed_ratio.__doc__
    assert "windowScreenRect: quarnengine.iVec4 = iVec4(" in q.Window_.__init__.__doc__


def stub_tree():
    with open(STUBS) as f:
        return ast.parse(f.read(), STUBS)


def test_stubs_are_current_and_cover_the_module():
    assert os.path.getmtime(STUBS) >= os.path.getmtime(q.__file__)
    tree = stub_tree()
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    missing = []
    for name, cls in module_classes():
        if name not in classes:
            missing.append(name)
            continue
        stubbed = {n.name for n in classes[name].body if isinstance(n, ast.FunctionDef)}
        stubbed |= {n.target.id for n in classes[name].body if isinstance(n, ast.AnnAssign)}
        for member_name, _ in members(cls):
            if member_name not in stubbed:
                missing.append(f"{name}.{member_name}")
    for name, fn in vars(q).items():
        if callable(fn) and not isinstance(fn, type) and name not in functions:
            missing.append(name)
    assert missing == []


def test_stubs_give_types_where_the_module_does():
    """A docstring that stubgen misreads turns a member into Any: every parameter and result has a
    type, the vector functions' too, and a class without constructor has no __init__ to call. Only
    the create family's last overloads take **kwargs: a ParamSpec's, which mypy requires."""
    untyped = []
    for node in ast.walk(stub_tree()):
        if isinstance(node, ast.FunctionDef):
            args = node.args.posonlyargs + node.args.args + node.args.kwonlyargs + [node.args.vararg]
            annotations = [a.annotation for a in args if a is not None and a.arg not in ("self", "cls")]
            kwargs = node.args.kwarg
            if kwargs is not None and (kwargs.annotation is None or ast.unparse(kwargs.annotation) != "_P.kwargs") or \
                    any(a is None for a in annotations) or \
                    "Any" in ast.unparse(node.returns):
                untyped.append(node.name)
        elif isinstance(node, ast.AnnAssign) and ast.unparse(node.annotation) == "Any":
            untyped.append(ast.unparse(node.target))
    assert untyped == []
    static = [node for node in ast.walk(stub_tree())
              if isinstance(node, ast.FunctionDef) and node.name in ("getAbsoluteTime", "getDisplayRect")]
    assert [ast.unparse(n) for n in static] == [
        "@staticmethod\ndef getAbsoluteTime() -> int:\n    ...",
        "@staticmethod\ndef getDisplayRect(index: SupportsIndex=...) -> iVec4:\n    ...",
    ]


def mypy(*paths, cwd, options=("--check-untyped-defs",)):
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONPATH")}
    env["MYPYPATH"] = os.path.dirname(STUBS)
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--cache-dir", os.path.join(cwd, ".mypy_cache"), *options,
         "--no-error-summary", *paths],
        cwd=cwd, env=env, capture_output=True, text=True, timeout=300)


def test_the_stubs_pass_mypy_strict(tmp_path):
    result = mypy(STUBS, cwd=str(tmp_path), options=("--strict",))
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


def test_the_example_and_the_readme_game_type_check_against_the_stubs(tmp_path):
    walk = tmp_path / "walk.py"
    walk.write_text(readme_game())
    result = mypy(os.path.join(ROOT, "examples"), str(walk), cwd=str(tmp_path))
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


# Misuses that the stubs let mypy see, each in a file of its own: (code, what mypy says).
MISUSES = [
    ("w = q.Window_(q.iVec2(64, 48))\nw.run('long')\n", 'Argument 1 to "run" of "Window_" has incompatible type "str"'),
    ("w = q.Window_(q.iVec2(64, 48))\nunits = w.create(q.UnitManager, w.create(q.Heightmap, q.iVec2(4, 4)))\n"
     "units.walk()\n",
     '"UnitManager" has no attribute "walk"'),
    ("q.Color(1, 2)\n", 'No overload variant of "Color" matches'),
    ("q.image(q.Texture(), q.Vec2(8, 8), tint=q.Color())\n", 'Unexpected keyword argument "tint"'),
    ("def f(e: q.EventListener_) -> None:\n    e.onSetActive.bind(3)\n", 'Argument 1 to "bind" of "Delegate"'),
    ("x: str = q.Clock.getAbsoluteTime()\n", "Incompatible types in assignment"),
    # An element's owners are None once they are gone.
    ("def f(e: q.EventListener_) -> None:\n    e.manager.getElements()\n", 'Item "None" of "Optional[Manager]"'),
    ("def f(e: q.EventListener_) -> None:\n    e.window.close()\n", 'Item "None" of "Optional[Window_]"'),
]


def test_mypy_sees_misuses_through_the_stubs(tmp_path):
    paths = []
    for i, (code, _) in enumerate(MISUSES):
        path = tmp_path / f"misuse_{i}.py"
        path.write_text("import quarnengine as q\n" + code)
        paths.append(str(path))
    result = mypy(*paths, cwd=str(tmp_path))
    for path, (code, message) in zip(paths, MISUSES):
        said = [line for line in result.stdout.splitlines() if line.startswith(os.path.basename(path) + ":")]
        assert any(message in line for line in said), (code, said, result.stdout[-2000:])


def run_once(window):
    """Runs two steps with an event queued, so that listeners and interface elements are called."""
    sdl_input.push(sdl_input.record(sdl_input.QUIT))
    window.run(2)


def scene_event():
    """An SDL_Event as a listener gets it (the window it came through is done)."""
    window = q.Window_(q.iVec2(32, 32))
    got = []

    class Keeper(q.EventListener_):
        def handleEvent_(self, window, event):
            got.append(event)

    window.create(q.EventManager_).create(Keeper)
    run_once(window)
    return got[0]


# How the runtime makes each object a call may take, by its parameter's name, from the others.
SCENE = {
    "window": lambda s: q.Window_(q.iVec2(64, 48)),
    "hm": lambda s: s["window"].create(q.Heightmap, q.iVec2(4, 4)),
    "asset": lambda s: q.UnitAsset(q.Color("#c83228"), q.iVec2(4, 4)),
    "units": lambda s: s["window"].create(q.UnitManager, s["hm"]),
    "unit": lambda s: s["units"].create(q.Unit, s["asset"], q.Vec2(1, 1)),
    "camera": lambda s: q.HeightmapCamera(s["hm"]),
    "selector": lambda s: s["window"].create(q.UnitSelector, s["units"]),
    "timers": lambda s: s["window"].create(q.TimerManager),
    "events": lambda s: s["window"].create(q.EventManager_),
    "ui": lambda s: s["window"].create(q.UIManager_),
    "listener": lambda s: s["events"].create(q.EventListener_),
    "element": lambda s: s["ui"].create(q.UIElement),
    "event": lambda s: s.event,
    "run_once": lambda s: run_once,
}
# A manager of a scene is never empty: it holds a unit, a listener, an interface element.
HOLDS = {"units": "unit", "events": "listener", "ui": "element"}


class Scene(dict):
    """The objects of SCENE, each made when first asked for."""

    def __init__(self, event):
        super().__init__()
        self.event = event

    def __missing__(self, name):
        value = self[name] = SCENE[name](self)
        if name in HOLDS:
            self.__missing__(HOLDS[name])
        return value


def runtime_outcome(call, event):
    """None when the call runs in a scene of its own, else the class of the exception it raises."""
    scene = Scene(event)
    arguments = {}
    try:
        arguments.update((name, scene[name]) for name in inspect.signature(call).parameters)
        call(**arguments)
        return None
    except Exception as e:
        return type(e)
    finally:
        # Gone before the next call's scene: at most one interface manager may exist.
        arguments.clear()
        scene.clear()
        gc.collect()


def mypy_verdicts(folder):
    """{call name: [error]} of the calls that mypy flags in their module."""
    with open(stub_calls.__file__) as f:
        tree = ast.parse(f.read())
    owner = {line: node.name for node in tree.body if isinstance(node, ast.FunctionDef)
             for line in range(node.lineno, node.end_lineno + 1)}
    result = mypy(stub_calls.__file__, cwd=str(folder))
    flagged = {}
    errors = [re.match(r"(.*?):(\d+): error: (.*)", line) for line in result.stdout.splitlines()]
    for m in filter(None, errors):
        assert os.path.basename(m.group(1)) == "stub_calls.py" and int(m.group(2)) in owner, result.stdout
        flagged.setdefault(owner[int(m.group(2))], []).append(m.group(3))
    return flagged


@pytest.mark.forked
def test_mypy_passes_the_calls_the_runtime_takes_and_flags_the_others(context, tmp_path):
    event = scene_event()
    wrong = []
    flagged = mypy_verdicts(tmp_path)
    for call, expected, flags in stub_calls.CALLS:
        outcome = runtime_outcome(call, event)
        if outcome is not expected and not (expected and outcome and issubclass(outcome, expected)):
            wrong.append((call.__name__, "the runtime gives", outcome))
        if (call.__name__ in flagged) != flags:
            wrong.append((call.__name__, "mypy says", flagged.get(call.__name__, "nothing")))
    assert wrong == []
