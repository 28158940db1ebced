#!/usr/bin/env python3
"""Writes the type stubs quarnengine.pyi beside the built module, for editors and type checkers.

Usage: make_stubs.py BUILD_FOLDER. The stubs are what mypy's stubgen makes of the module (importing
it creates nothing), with three changes:
- stubgen 1.0 takes the static methods of a compiled class for instance methods of unknown
  signature; those are written again from their own docstrings, with stubgen's docstring parser;
- a manager's create and createAt return what the given class or factory returns, so the stubs
  say so, and `units = window.create(UnitManager, terrain)` is known to be a UnitManager;
- the operators keep their exact signatures (`__eq__` takes a vector, not any object), which mypy
  would report as errors inside the stubs; the stubs switch those reports off for themselves.
"""
import os
import re
import sys
import tempfile


def static_methods(module):
    """{class name: {method name: docstring}} for the static methods of the module's classes."""
    found = {}
    for class_name, cls in vars(module).items():
        if isinstance(cls, type):
            for name, value in vars(cls).items():
                if isinstance(value, staticmethod):
                    found.setdefault(class_name, {})[name] = value.__func__.__doc__ or ""
    return found


def static_stub(name, doc, indent):
    from mypy.stubdoc import infer_sig_from_docstring

    def typed(text):
        return re.sub(r"\bquarnengine\.", "", text)

    lines = []
    signatures = infer_sig_from_docstring(doc, name) or []
    for sig in signatures:
        args = ", ".join(
            arg.name + (": " + typed(arg.type) if arg.type else "") + (" = ..." if arg.default else "")
            for arg in sig.args)
        if len(signatures) > 1:
            lines.append(indent + "@overload")
        lines.append(indent + "@staticmethod")
        lines.append(f"{indent}def {name}({args}) -> {typed(sig.ret_type)}: ...")
    return lines


def fix_static_methods(text, module):
    lines = text.splitlines()
    for class_name, methods in static_methods(module).items():
        start = next(i for i, line in enumerate(lines) if re.match(rf"class {class_name}\b", line))
        end = next((i for i in range(start + 1, len(lines)) if lines[i] and not lines[i].startswith(" ")), len(lines))
        for name, doc in methods.items():
            for i in range(start, end):
                m = re.match(rf"(\s+)def {name}\(self, \*args, \*\*kwargs\) -> Any: \.\.\.$", lines[i])
                if m:
                    replacement = static_stub(name, doc, m.group(1))
                    if replacement:
                        lines[i:i + 1] = replacement
                        end += len(replacement) - 1
                    break
    return "\n".join(lines) + "\n"


HEADER = '# mypy: disable-error-code="override, assignment, misc"\n'

ELEMENT_TYPE = 'from typing import TypeVar\n\n_Element = TypeVar("_Element", bound=ManagedElement)\n'

# The manager methods as stubgen writes them, and as the stubs give them.
CREATION = {
    "    def create(self, arg0: object, *args) -> ManagedElement: ...":
        "    def create(self, arg0: Callable[..., _Element], *args: Any) -> _Element: ...",
    "    def createAt(self, arg0: object, arg1: int, *args) -> ManagedElement: ...":
        "    def createAt(self, arg0: Callable[..., _Element], arg1: int, *args: Any) -> _Element: ...",
}


def typed_creation(text):
    for written, typed in CREATION.items():
        if text.count(written + "\n") != 1:
            raise SystemExit(f"make_stubs.py: stubgen no longer writes {written.strip()!r}")
        text = text.replace(written + "\n", typed + "\n")
    if not text.startswith("from typing import Any,"):
        raise SystemExit("make_stubs.py: stubgen no longer starts with the typing import")
    first, rest = text.split("\n", 1)
    return HEADER + first + "\n" + ELEMENT_TYPE + rest


def main(folder):
    folder = os.path.abspath(folder)
    sys.path.insert(0, folder)
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [folder, os.environ.get("PYTHONPATH")]))
    target = os.path.join(folder, "quarnengine.pyi")
    try:
        from mypy.stubgen import main as stubgen
    except ImportError:
        # Set-up installs it (python3-mypy); a build without it only goes without stubs.
        print("make_stubs.py: mypy's stubgen is not installed, no type stubs written", file=sys.stderr)
        if os.path.exists(target):
            os.remove(target)
        return
    import quarnengine

    with tempfile.TemporaryDirectory() as out:
        stubgen(["--quiet", "-m", "quarnengine", "-o", out])
        with open(os.path.join(out, "quarnengine.pyi")) as f:
            text = typed_creation(fix_static_methods(f.read(), quarnengine))
    with open(target + ".tmp", "w") as f:
        f.write(text)
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main(sys.argv[1])
