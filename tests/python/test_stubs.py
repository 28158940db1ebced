"""What help() and an editor see of the module: a docstring on every class and member, signatures
that name exported classes and readable defaults, and type stubs beside the module that mypy
accepts and checks the example game against."""
import ast
import inspect
import os
import re
import subprocess
import sys

import pytest

import quarnengine as q

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STUBS = os.path.join(os.path.dirname(q.__file__), "quarnengine.pyi")

VECTORS = {"Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4", "uVec2", "uVec3", "uVec4"}
# Registered before the vector classes, they name glm's types, and like the vector classes they
# carry no documentation text of their own.
VECTOR_FUNCTIONS = {"length", "length2", "distance", "distance2", "dot", "orientedAngle"}
# The binding layer's standard list protocol, documented by the binding layer.
LIST_TYPES = {"UnitVector"}

SIGNATURE = re.compile(r"^(?:\d+\. )?(\w*)\((.*)\) -> (.+)$")
TYPING = {"None", "int", "float", "bool", "str", "object", "list", "tuple", "slice", "Callable", "List",
          "Tuple", "Iterable", "Iterator"}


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
        if callable(fn) and not isinstance(fn, type) and name not in VECTOR_FUNCTIONS:
            yield name, fn, True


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


def split_params(text):
    """The parameters of a signature, split at the commas outside brackets."""
    parts, depth, current = [], 0, ""
    for ch in text:
        depth += ch in "[(" and 1 or ch in "])" and -1 or 0
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    return [p for p in parts + [current.strip()] if p]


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
                if plain not in exported and (name != plain or plain not in TYPING):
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
    """A docstring that stubgen misreads turns a member into Any: only the functions whose
    signatures name glm's types may be untyped."""
    # Classes without constructor keep the interpreter's own __init__, of any arguments.
    unbuildable = {name for name, cls in module_classes() if type(vars(cls).get("__init__")).__name__ == "wrapper_descriptor"}
    untyped = []
    tree = stub_tree()
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef) and node.name in unbuildable:
            node.body = [n for n in node.body if not (isinstance(n, ast.FunctionDef) and n.name == "__init__")]
    for node in ast.walk(tree):
        if isinstance(node, ast.FunctionDef) and node.name not in VECTOR_FUNCTIONS:
            annotations = [a.annotation for a in node.args.args + node.args.kwonlyargs if a.arg not in ("self", "cls")]
            if node.args.kwarg is not None or any(a is None for a in annotations) or \
                    "Any" in ast.unparse(node.returns):
                untyped.append(node.name)
        elif isinstance(node, ast.AnnAssign) and ast.unparse(node.annotation) == "Any":
            untyped.append(ast.unparse(node.target))
    assert untyped == []
    static = [node for node in ast.walk(stub_tree())
              if isinstance(node, ast.FunctionDef) and node.name in ("getAbsoluteTime", "getDisplayRect")]
    assert [ast.unparse(n) for n in static] == [
        "@staticmethod\ndef getAbsoluteTime() -> int:\n    ...",
        "@staticmethod\ndef getDisplayRect(index: int=...) -> iVec4:\n    ...",
    ]


def mypy(*paths, cwd):
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONPATH")}
    env["MYPYPATH"] = os.path.dirname(STUBS)
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--cache-dir", os.path.join(cwd, ".mypy_cache"), "--check-untyped-defs",
         # The signatures never say Optional, though some results and properties may be None.
         "--no-strict-optional", "--no-error-summary", *paths],
        cwd=cwd, env=env, capture_output=True, text=True, timeout=300)


def test_the_example_type_checks_against_the_stubs(tmp_path):
    result = mypy(os.path.join(ROOT, "examples"), cwd=str(tmp_path))
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


# Misuses that the stubs let mypy see, each in a file of its own: (code, what mypy says).
MISUSES = [
    ("w = q.Window_(q.iVec2(64, 48))\nw.run('long')\n", 'Argument 1 to "run" of "Window_" has incompatible type "str"'),
    ("w = q.Window_(q.iVec2(64, 48))\nunits = w.create(q.UnitManager, None)\nunits.walk()\n",
     '"UnitManager" has no attribute "walk"'),
    ("q.Color(1, 2)\n", 'No overload variant of "Color" matches'),
    ("q.image(q.Texture(), q.Vec2(8, 8), tint=q.Color())\n", 'Unexpected keyword argument "tint"'),
    ("def f(e: q.EventListener_) -> None:\n    e.onSetActive.bind(3)\n", 'Argument 1 to "bind" of "Delegate"'),
    ("x: str = q.Clock.getAbsoluteTime()\n", "Incompatible types in assignment"),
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
