#!/usr/bin/env python3
"""Writes the type stubs quarnengine.pyi beside the built module, for editors and type checkers.

Usage: make_stubs.py BUILD_FOLDER. The stubs are what mypy's stubgen makes of the module (importing
it creates nothing), read from the signatures in the docstrings, with what the docstrings cannot say
or stubgen 1.0 cannot read put right here:
- the static methods of a compiled class, which stubgen takes for instance methods of unknown
  signature, are written again from their own docstrings;
- a class without constructor gets an abstract __init__, so that calling it is an error;
- parameters that pybind11 names arg0, arg1... take no keywords: they are positional-only;
- a number parameter takes what the engine converts: an int anything with __index__, a float anything
  with __float__ or __index__ (numpy's numbers) but a complex number (numpy's have a __float__, so the
  stubs can't refuse them); results stay int and float;
- a list parameter takes any sequence (pybind11's list conversion), but not a str or bytes (which
  are sequences to a type checker, and which pybind11 refuses), and a list of numbers or bools an
  array of them (numpy's, by its dtype); a list of bools takes anything with a truth, as pybind11
  reads each item; a tuple parameter takes a tuple, a list or an array of its items; a property is
  set from what such a parameter takes; a bare Callable takes any arguments;
- each manager's create, createAt and getElements name the kind of element it holds, and create
  and createAt check the further arguments against the class's or factory's parameters;
- the buffer that an SDL_Event is gets declared;
- the operators keep their exact signatures (`__eq__` takes a vector, not any object), which mypy
  would report as errors inside the stubs; the stubs switch those reports off for themselves.
"""
import os
import re
import sys
import tempfile

HEADER = '# mypy: disable-error-code="override, assignment, misc"\n'


def split_params(text):
    """The parameters of a signature, split at the commas outside brackets."""
    parts, depth, current = [], 0, ""
    for ch in text:
        depth += (ch in "[(") - (ch in "])")
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    return [p for p in parts + [current.strip()] if p]


DEF = re.compile(r"^(\s*)def (\w+)\((.*)\) -> (.*): \.\.\.$")


def rewrite_defs(text, change):
    """Applies change(name, [parameter], result) -> ([parameter], result) to every one-line def."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        m = DEF.match(line)
        if m:
            indent, name, params, result = m.groups()
            params, result = change(name, split_params(params), result)
            lines[i] = f"{indent}def {name}({', '.join(params)}) -> {result}: ..."
    return "\n".join(lines) + "\n"


def class_block(lines, class_name):
    """(first, end) line indexes of a class's body."""
    start = next(i for i, line in enumerate(lines) if re.match(rf"class {class_name}\b", line))
    end = next((i for i in range(start + 1, len(lines)) if lines[i] and not lines[i].startswith(" ")), len(lines))
    while not lines[end - 1].strip():
        end -= 1
    return start + 1, end


def typed(text):
    return re.sub(r"\bquarnengine\.", "", text)


def docstring_stub(name, doc, indent, decorators=()):
    """The overloads of a function as its docstring gives them, read with stubgen's own parser."""
    from mypy.stubdoc import infer_sig_from_docstring

    lines = []
    # The first line of an overloaded function's docstring, "f(*args, **kwargs)", is no overload.
    signatures = [sig for sig in infer_sig_from_docstring(doc, name) or []
                  if [arg.name for arg in sig.args] != ["*args", "**kwargs"]]
    for sig in signatures:
        args = ", ".join(
            arg.name + (": " + typed(arg.type) if arg.type else "") + (" = ..." if arg.default else "")
            for arg in sig.args)
        if len(signatures) > 1:
            lines.append(indent + "@overload")
        lines += [indent + d for d in decorators]
        lines.append(f"{indent}def {name}({args}) -> {typed(sig.ret_type)}: ...")
    return lines


# --- what stubgen does not see ------------------------------------------------------------------


def static_methods(module):
    """{class name: {method name: docstring}} for the static methods of the module's classes."""
    found = {}
    for class_name, cls in vars(module).items():
        if isinstance(cls, type):
            for name, value in vars(cls).items():
                if isinstance(value, staticmethod):
                    found.setdefault(class_name, {})[name] = value.__func__.__doc__ or ""
    return found


def fix_static_methods(text, module):
    lines = text.splitlines()
    for class_name, methods in static_methods(module).items():
        start, end = class_block(lines, class_name)
        for name, doc in methods.items():
            for i in range(start, end):
                m = re.match(rf"(\s+)def {name}\(self, \*args, \*\*kwargs\) -> Any: \.\.\.$", lines[i])
                if m:
                    replacement = docstring_stub(name, doc, m.group(1), ["@staticmethod"])
                    if replacement:
                        lines[i:i + 1] = replacement
                        end += len(replacement) - 1
                    break
    return "\n".join(lines) + "\n"


def fix_constructors(text, module):
    """A class without constructor keeps pybind11's __init__, which raises "No constructor defined!"."""
    lines = text.splitlines()
    for name, cls in vars(module).items():
        if isinstance(cls, type) and type(vars(cls).get("__init__")).__name__ == "wrapper_descriptor":
            start, end = class_block(lines, name)
            i = lines.index("    def __init__(self, *args, **kwargs) -> None: ...", start, end)
            lines[i:i + 1] = ["    @abstractmethod", "    def __init__(self) -> None: ..."]
    return "\n".join(lines) + "\n"


def positional_only(name, params, result):
    """pybind11 names the parameters it has no name for arg0, arg1...: they take no keywords."""
    unnamed = [i for i, p in enumerate(params) if re.match(r"arg\d+\b", p)]
    if unnamed and "/" not in params:
        params = params[:unnamed[-1] + 1] + ["/"] + params[unnamed[-1] + 1:]
    return params, result


NUMBER = re.compile(r"\b(int|float)\b")
NUMBER_TAKEN = {"int": "SupportsIndex", "float": "_SupportsFloatOrIndex"}


def numbers_taken(annotation):
    """What a parameter of a number takes: the engine reads an int from any object with __index__ (never
    from a float) and a float from any object with __float__ or __index__ (numpy's numbers among
    them) that is no complex number. A Callable's own types are what the engine passes and returns to it, so they stay."""
    out, i = [], 0
    for m in re.finditer(r"\bCallable\[", annotation):
        if m.start() < i:
            continue  # inside a Callable already copied
        out.append(NUMBER.sub(lambda n: NUMBER_TAKEN[n.group(1)], annotation[i:m.start()]))
        i, level = m.end(), 1
        while level:
            level += (annotation[i] == "[") - (annotation[i] == "]")
            i += 1
        out.append(annotation[m.start():i])
    out.append(NUMBER.sub(lambda n: NUMBER_TAKEN[n.group(1)], annotation[i:]))
    return "".join(out)


def list_parameter(annotation):
    """What a parameter of pybind11's list conversion takes: any sequence but a str or bytes, of items
    that the item's conversion takes; a list of numbers or bools also takes an array of them
    (numpy's). pybind11 reads a bool item from anything with a truth (numpy's bools, ints, None)."""
    m = re.fullmatch(r"List\[(.*)\]", annotation)
    if not m:
        return annotation
    if m.group(1) == "str" or m.group(1).startswith("Union[str,"):
        # A str is a sequence of str to a type checker: _Sequence is one that is no str. A tuple of
        # paths of several types is a sequence of objects to it: a tuple is read item by item.
        return f"Union[Tuple[{m.group(1)}, ...], _Sequence[{m.group(1)}]]"
    if m.group(1) in ("int", "float"):
        return f"_Numbers[{numbers_taken(m.group(1))}]"
    if m.group(1) == "bool":
        return "_Numbers[_SupportsBool]"
    return f"Sequence[{m.group(1)}]"


def tuple_parameter(annotation):
    """What a parameter of pybind11's tuple conversion takes: any sequence of as many items, which a
    type checker tells by length only in a tuple; so a tuple of them, or a list or an array of the
    items of any length."""
    m = re.fullmatch(r"Tuple\[(.*)\]", annotation)
    if not m or "..." in m.group(1):
        return annotation
    items = [numbers_taken(item) for item in split_params(m.group(1))]
    item = items[0] if len(set(items)) == 1 else f"Union[{', '.join(dict.fromkeys(items))}]"
    return f"Union[Tuple[{', '.join(items)}], List[{item}], _Array[{item}]]"


def parameter_type(annotation):
    """What a parameter whose help() says annotation takes."""
    taken = tuple_parameter(annotation)
    return numbers_taken(list_parameter(annotation)) if taken == annotation else taken


def taken_parameters(name, params, result):
    out = []
    for p in params:
        head, sep, annotation = p.partition(": ")
        if sep:
            annotation, eq, default = annotation.partition(" = ")
            p = head + sep + parameter_type(annotation) + eq + default
        out.append(p)
    return out, result


def untyped_arguments(name, params, result):
    """A bare Callable takes any arguments (stubgen reads no "..." in a docstring, so help() says
    Callable); *args without a type takes any objects."""
    params = [re.sub(r"\bCallable\b(?!\[)", "Callable[..., object]", p) for p in params]
    params = ["*args: object" if p == "*args" else p for p in params]
    return params, re.sub(r"\bCallable\b(?!\[)", "Callable[..., object]", result)


def settable_properties(text, module):
    """A read-write property is set from what a parameter of its type takes (a list from any
    sequence, a number from numpy's): the descriptor _Settable says so, as Debian's mypy reads a
    property's type from its getter only."""
    lines = text.splitlines()
    for class_name, cls in vars(module).items():
        if not isinstance(cls, type):
            continue
        for name, prop in vars(cls).items():
            if not (isinstance(prop, property) and prop.fset is not None):
                continue
            start, end = class_block(lines, class_name)
            # What the setter takes, which may be more than the getter gives (paths of any kind).
            written = re.search(r"\(\w+: [\w.]+, \w+: (List\[.*\])\) -> None", prop.fset.__doc__ or "")
            for i in range(start, end):
                m = re.fullmatch(rf"    {name}: (.*)", lines[i])
                if not m:
                    continue
                taken = typed(written.group(1)).replace(" ", "") if written else m.group(1)
                if parameter_type(taken) != m.group(1):
                    lines[i] = f"    {name}: _Settable[{m.group(1)}, {parameter_type(taken)}]"
    return "\n".join(lines) + "\n"


SETTABLE = '''
_Read = TypeVar("_Read")
_Written = TypeVar("_Written")


class _Settable(Generic[_Read, _Written]):
    """A property read as _Read and written from _Written (not a runtime class)."""
    @overload
    def __get__(self, instance: None, owner: object, /) -> property: ...
    @overload
    def __get__(self, instance: object, owner: object, /) -> _Read: ...
    def __set__(self, instance: object, value: _Written, /) -> None: ...
'''


# Numbers as pybind11 takes them, and the arrays that its list conversion reads as lists of numbers
# (numpy's, told by their dtype without naming numpy).
NUMBERS = '''
_SupportsFloatOrIndex = Union[SupportsFloat, SupportsIndex]
_Item = TypeVar("_Item", covariant=True)


class _ScalarType(Protocol[_Item]):
    """An array's dtype as far as it names the class of the items (not a runtime class)."""
    @property
    def type(self) -> Type[_Item]: ...


class _Array(Protocol[_Item]):
    """An array of _Item, read by length and index (numpy's ndarray; not a runtime class)."""
    @property
    def dtype(self) -> _ScalarType[_Item]: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> object: ...


_Numbers = Union[Sequence[_Item], _Array[_Item]]


class _SupportsBool(Protocol):
    """What has a truth of its own (not a runtime class)."""
    def __bool__(self) -> bool: ...


class _Sequence(Protocol[_Item]):
    """A sequence of _Item that is no str or bytes, whose `in` takes only a str or bytes (a list, a
    tuple, any Sequence...; not a runtime class)."""
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> _Item: ...
    def __contains__(self, value: object, /) -> bool: ...
'''


def list_items(text):
    """A list class of pybind11 (UnitVector) is made from, extended with and iterated as its items."""
    lines = text.splitlines()
    for name in re.findall(r"^class (\w+)", text, flags=re.M):
        start, end = class_block(lines, name)
        item = next((m.group(1) for line in lines[start:end]
                     for m in [re.match(r"    def append\(self, x: (\w+)\) -> None: \.\.\.$", line)] if m), None)
        if item:
            for i in range(start, end):
                lines[i] = re.sub(r"\b(Iterable|Iterator)\b(?!\[)", rf"\1[{item}]", lines[i])
    return "\n".join(lines) + "\n"


# The kind of element each manager holds: create and createAt refuse a result of another kind.
ELEMENTS = {
    "Manager": "ManagedElement",
    "TestManager": "TestManagedElement",
    "Window_": "Component",
    "EventManager_": "EventListener_",
    "UnitManager": "Unit",
    "UIManager_": "UIElement",
}

# The manager methods as stubgen writes them.
MANAGER_METHODS = [
    "    def create(self, arg0: object, *args) -> ManagedElement: ...",
    "    def createAt(self, arg0: object, arg1: int, *args) -> ManagedElement: ...",
    "    def getElements(self, filter: Callable[[ManagedElement],object] = ...) -> List[ManagedElement]: ...",
]


def kind(element):
    """The name of the type variable of a manager's elements."""
    return "_" + element.rstrip("_")


# create and createAt call their class or factory with the manager and the further arguments, by
# position only. Each number of arguments up to ARITY has an overload of its own: a ParamSpec alone
# would let keywords through (Debian's mypy requires **kwargs beside *args) and read only the first
# overload of an overloaded constructor. Longer calls take the rest through one.
ARITY = 6
CREATE_TYPES = "".join(f'_A{i} = TypeVar("_A{i}")\n' for i in range(1, ARITY + 1)) + '_P = ParamSpec("_P")\n'

# The arguments a manager reads itself before it makes the element: a unit manager loads the asset.
LEADING = {"UnitManager": ["UnitAsset"]}


def element_methods(manager, element):
    kind_ = kind(element)
    leading = LEADING.get(manager, [])
    lines = []
    for name, before in (("create", []), ("createAt", ["arg1: int"])):
        first = len(before) + 1
        for n in range(len(leading), ARITY + 2):
            types = leading + [f"_A{i}" for i in range(1, min(n, ARITY) - len(leading) + 1)]
            params = before + [f"arg{first + i}: {t}" for i, t in enumerate(types)] + ["/"]
            if n <= ARITY:
                factory = f"Callable[[{', '.join([manager] + types)}], {kind_}]"
            else:
                factory = f"Callable[Concatenate[{', '.join([manager] + types)}, _P], {kind_}]"
                params += ["*args: _P.args", "**kwargs: _P.kwargs"]
            lines += ["    @overload", f"    def {name}(self, arg0: {factory}, {', '.join(params)}) -> {kind_}: ..."]
    lines.append(f"    def getElements(self, filter: Optional[Callable[[{element}], object]] = ...) -> List[{element}]: ...")
    return lines


def typed_elements(text):
    for written in MANAGER_METHODS:
        if text.count(written + "\n") != 1:
            raise SystemExit(f"make_stubs.py: stubgen no longer writes {written.strip()!r}")
    lines = text.splitlines()
    start, end = class_block(lines, "Manager")
    lines[start:end] = [line for line in lines[start:end] if line not in MANAGER_METHODS]
    for manager, element in ELEMENTS.items():
        start, end = class_block(lines, manager)
        lines[end:end] = element_methods(manager, element)
    kinds = [f'{kind(e)} = TypeVar("{kind(e)}", bound={e})' for e in dict.fromkeys(ELEMENTS.values())]
    return "\n".join(lines) + "\n", "\n".join(kinds) + "\n" + CREATE_TYPES


# What the classes do not have as attributes but a type checker must know: the buffer protocol of
# the event record (declared as PEP 688 does; Debian's mypy reads buffers as a fixed list of
# built-in classes).
DECLARED = {
    "SDL_Event": "    def __buffer__(self, flags: int, /) -> memoryview: ...",
}


def declared_members(text):
    lines = text.splitlines()
    for class_name, member in DECLARED.items():
        start, end = class_block(lines, class_name)
        lines[end:end] = member.splitlines()
    return "\n".join(lines) + "\n"


TYPING = ["Any", "Callable", "ClassVar", "Concatenate", "Generic", "Iterable", "Iterator", "List", "Optional",
          "ParamSpec", "Protocol", "Sequence", "SupportsFloat", "SupportsIndex", "Tuple", "Type", "TypeVar", "Union",
          "overload"]


def with_imports(text, kinds):
    """The header, the imports the stubs use, the element kinds and _Settable."""
    lines = text.splitlines()
    modules = [line for line in lines if line.startswith("import ")]
    body = "\n".join(line for line in lines if not line.startswith(("from typing import ", "import ")))
    text = kinds + SETTABLE + NUMBERS + "\n" + body.lstrip("\n")
    used = [name for name in TYPING if re.search(rf"\b{name}\b", text)]
    imports = "".join(line + "\n" for line in modules)
    imports += "from abc import abstractmethod\n" if "@abstractmethod" in text else ""
    return HEADER + imports + f"from typing import {', '.join(used)}\n\n" + text


def stubs(text, module):
    text = fix_static_methods(text, module)
    text = fix_constructors(text, module)
    text = settable_properties(text, module)
    text = list_items(text)
    text, kinds = typed_elements(text)
    for change in (positional_only, taken_parameters, untyped_arguments):
        text = rewrite_defs(text, change)
    text = declared_members(text)
    return with_imports(text, kinds)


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
            text = stubs(f.read(), quarnengine)
    with open(target + ".tmp", "w") as f:
        f.write(text)
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main(sys.argv[1])
