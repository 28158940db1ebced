"""Python bases of the element model's classes, and signatures that name classes registered
before them (a class registered too late shows up under its native name)."""
import pytest

import quarnengine as q


@pytest.mark.parametrize("name, bases", [
    ("ManagedElement", ("pybind11_object",)),
    ("Manager", ("pybind11_object",)),
    ("TestManagedElement", ("ManagedElement",)),
    ("TestManager", ("Manager",)),
    ("Component", ("ManagedElement",)),
    ("Delegate", ("pybind11_object",)),
    ("SDL_Event", ("pybind11_object",)),
    ("EventListener_", ("ManagedElement",)),
])
def test_python_bases(name, bases):
    cls = getattr(q, name)
    assert tuple(b.__name__ for b in cls.__bases__) == bases


@pytest.mark.parametrize("doc, text", [
    (lambda: q.Manager.create.__doc__, "-> quarnengine.ManagedElement"),
    (lambda: q.Manager.getElements.__doc__, "Callable[[quarnengine.ManagedElement], object] = None"),
    (lambda: q.TestManagedElement.__init__.__doc__, "arg0: quarnengine.Manager"),
    (lambda: q.EventListener_.onSetActive.fget.__doc__, "-> quarnengine.Delegate"),
])
def test_signatures_name_earlier_classes(doc, text):
    assert text in doc()

