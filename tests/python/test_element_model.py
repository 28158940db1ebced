"""Managers and managed elements as scripts see them, driven through TestManager."""
import gc
import re
import weakref

import pytest

import quarnengine as q

NOT_MANAGED_BY_COMPONENT = "This element is not managed by a Component, can't get the associated Window"


def make(manager, n):
    return [manager.create(q.TestManagedElement) for _ in range(n)]


class Valued(q.TestManagedElement):
    def __init__(self, manager, x):
        super().__init__(manager)
        self.x = x


def test_create_returns_the_element_listed_from_the_next_listing():
    t = q.TestManager()
    before = t.getElements()
    e = t.create(q.TestManagedElement)
    assert type(e) is q.TestManagedElement
    assert e.manager is t and not e.isDeleted()
    assert before == []
    assert t.getElements() == [e]
    assert t.getElements()[0] is e


# Each step is ("c", None) for create, ("at", position) for createAt, or ("list", None).
# Elements are named by creation order; the expected listing holds those names.
@pytest.mark.parametrize("steps, expected", [
    ([("c", None), ("c", None), ("at", 0)], [2, 0, 1]),
    ([("at", -5)], [0]),
    ([("c", None), ("list", None), ("at", -5)], [0, 1]),
    ([("c", None), ("list", None), ("at", 100)], [0, 1]),
    ([("c", None), ("list", None), ("at", 1)], [0, 1]),          # at the live length: appends
    ([("at", 0), ("at", 0)], [1, 0]),
    ([("c", None), ("list", None), ("at", 0), ("at", 0)], [2, 1, 0]),
    ([("c", None), ("c", None), ("c", None), ("list", None), ("at", 1)], [0, 3, 1, 2]),
    # each position is read against the list as the earlier pending elements left it
    ([("c", None), ("list", None), ("at", 1), ("at", 1)], [0, 2, 1]),
    ([("at", 2), ("c", None), ("at", 1)], [0, 2, 1]),
])
def test_insertion_positions(steps, expected):
    t = q.TestManager()
    made = []
    for op, position in steps:
        if op == "c":
            made.append(t.create(q.TestManagedElement))
        elif op == "at":
            made.append(t.createAt(q.TestManagedElement, position))
        else:
            t.getElements()
    assert t.getElements() == [made[i] for i in expected]


def test_delete_live_and_pending_elements():
    t = q.TestManager()
    a, b, c = make(t, 3)
    t.getElements()
    d, e = make(t, 2)  # pending
    b.delete()
    d.delete()
    assert b.isDeleted() and d.isDeleted() and not a.isDeleted()
    assert t.getElements() == [a, c, e]
    b.delete()  # second delete does nothing
    assert b.isDeleted()
    assert t.getElements() == [a, c, e]
    # renumbered slots stay consistent for later deletions
    c.delete()
    assert t.getElements() == [a, e]
    e.delete()
    a.delete()
    assert t.getElements() == []


def test_deleted_element_stays_usable_and_is_released():
    t = q.TestManager()
    e = t.create(Valued, 3)
    ref = weakref.ref(e)
    e.delete()
    assert e.isDeleted() and e.manager is t and e.x == 3
    with pytest.raises(RuntimeError, match=NOT_MANAGED_BY_COMPONENT):
        e.window
    del e
    gc.collect()
    assert ref() is None
    assert t.getElements() == []


def test_managed_subclass_instance_lives_without_script_references():
    t = q.TestManager()
    e = t.create(Valued, 7)
    assert isinstance(e, Valued) and e.x == 7
    ref = weakref.ref(e)
    del e
    gc.collect()
    assert ref() is not None
    first = t.getElements()[0]
    assert first is ref() and first.x == 7
    assert t.getElements(lambda el: el is first) == [first]


def test_factory_functions():
    t = q.TestManager()
    seen = []

    def factory(manager, tag):
        seen.append((manager, tag))
        return q.TestManagedElement(manager)

    e = t.create(factory, "x")
    assert seen == [(t, "x")]
    assert t.getElements() == [e]


@pytest.mark.parametrize("factory, error, text", [
    (lambda m: 5, RuntimeError, "Unable to cast Python instance of type <class 'int'>"),
    (5, TypeError, "'int' object is not callable"),
    (lambda m: None, RuntimeError, "Unable to cast Python instance of type <class 'NoneType'>"),
    (lambda m: q.TestManagedElement(None), RuntimeError, "not built for this manager"),
    (lambda m: q.TestManagedElement(q.TestManager()), RuntimeError, "not built for this manager"),
    (q.ManagedElement, TypeError, "No constructor defined!"),
])
def test_refused_creations_add_nothing(factory, error, text):
    t = q.TestManager()
    a = t.create(q.TestManagedElement)
    t.getElements()
    p = t.create(q.TestManagedElement)  # pending
    with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)")):
        t.create(factory)
    with pytest.raises(error):
        t.createAt(factory, 0)
    assert t.getElements() == [a, p]


def test_a_constructor_error_propagates_unchanged():
    class Failing(q.TestManagedElement):
        def __init__(self, manager):
            raise KeyError("boom")

    t = q.TestManager()
    with pytest.raises(KeyError, match="boom"):
        t.create(Failing)
    assert t.getElements() == []


def test_an_element_already_managed_is_refused():
    t, other = q.TestManager(), q.TestManager()
    live = t.create(q.TestManagedElement)
    t.getElements()
    pending = t.create(q.TestManagedElement)
    foreign = other.create(q.TestManagedElement)
    deleted = t.create(q.TestManagedElement)
    deleted.delete()
    for element in (live, pending, deleted):
        with pytest.raises(RuntimeError):
            t.create(lambda m: element)
    with pytest.raises(RuntimeError):
        other.create(lambda m: foreign)
    assert t.getElements() == [live, pending]
    assert other.getElements() == [foreign]
    # their deletion still empties their own slots only
    pending.delete()
    assert t.getElements() == [live]
    assert other.getElements() == [foreign]


def test_deleting_an_element_that_was_never_listed_leaves_others_alone():
    t = q.TestManager()
    a = t.create(q.TestManagedElement)   # pending slot 0
    stray = q.TestManagedElement(t)      # also names pending slot 0, but sits in no list
    stray.delete()
    assert stray.isDeleted()
    assert t.getElements() == [a]         # now live slot 0
    b = t.create(q.TestManagedElement)   # pending slot 0 again
    q.TestManagedElement(t).delete()
    assert t.getElements() == [a, b]
    orphan = q.TestManagedElement(None)
    assert orphan.manager is None
    orphan.delete()
    assert orphan.isDeleted()


def test_elements_outlive_their_manager():
    t = q.TestManager()
    live = t.create(Valued, 1)
    t.getElements()
    pending = t.create(Valued, 2)
    del t
    gc.collect()
    for e in (live, pending):
        assert e.manager is None
        with pytest.raises(RuntimeError, match=NOT_MANAGED_BY_COMPONENT):
            e.window
        e.delete()
        assert e.isDeleted()


@pytest.mark.parametrize("filter_, expected", [
    (None, [0, 1, 2]),
    (lambda e: e.x == 1, [1]),
    (lambda e: e.x, [1, 2]),
    (lambda e: 0, []),
    (lambda e: None, []),
    (lambda e: 2.5, [0, 1, 2]),
    # Any answer counts by its truth, as for Python's filter.
    (lambda e: "yes" if e.x else "", [1, 2]),
    (lambda e: [e] * (e.x - 1), [2]),
    (lambda e: e, [0, 1, 2]),
    (lambda e: (), []),
])
def test_filters(filter_, expected):
    t = q.TestManager()
    made = [t.create(Valued, x) for x in range(3)]
    assert t.getElements(filter_) == [made[i] for i in expected]
    assert t.getElements(filter=filter_) == [made[i] for i in expected]


def test_unfiltered_listing_and_empty_manager():
    t = q.TestManager()
    calls = []
    assert t.getElements(lambda e: calls.append(e)) == []
    assert calls == []
    made = make(t, 2)
    assert t.getElements() == t.getElements(None) == made


def test_filter_failures():
    t = q.TestManager()
    a, b = make(t, 2)

    class Undecided:
        def __bool__(self):
            raise ArithmeticError("neither")

    with pytest.raises(ArithmeticError, match="neither"):
        t.getElements(lambda e: Undecided())
    calls = []

    def raising(e):
        calls.append(e)
        raise ValueError("no")

    c = t.create(q.TestManagedElement)
    with pytest.raises(ValueError, match="no"):
        t.getElements(raising)
    assert calls == [a]
    # the pending changes applied before the failure stay applied
    assert t.getElements(lambda e: e is c) == [c]
    with pytest.raises(TypeError):
        t.getElements(5)


def test_filter_that_changes_the_manager_keeps_its_listing():
    t = q.TestManager()
    a, b, c = make(t, 3)
    seen, created = [], []

    def meddling(e):
        seen.append(e)
        if e is a:
            b.delete()
            created.append(t.create(q.TestManagedElement))
            assert t.getElements() == [a, c, created[0]]  # a nested listing applies the changes
            created.append(t.createAt(q.TestManagedElement, 0))
        return True

    result = t.getElements(meddling)
    # the outer walk goes over the listing taken when it started
    assert seen == [a, b, c] and result == [a, b, c]
    assert t.getElements() == [created[1], a, c, created[0]]


@pytest.mark.parametrize("call", [
    lambda t: t.create(q.TestManagedElement, key=1),
    lambda t: t.create(type=q.TestManagedElement),
    lambda t: t.createAt(q.TestManagedElement, 1.0),
    lambda t: t.createAt(q.TestManagedElement, 2 ** 31),
    lambda t: t.createAt(q.TestManagedElement, -2 ** 31 - 1),
    lambda t: t.createAt(q.TestManagedElement, 0, key=1),
])
def test_incompatible_arguments_call_nothing(call):
    t = q.TestManager()
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(t)
    assert t.getElements() == []


def test_extra_arguments_are_passed_positionally():
    class Args(q.TestManagedElement):
        def __init__(self, manager, *args):
            super().__init__(manager)
            self.args = args

    t = q.TestManager()
    assert t.create(Args, 1, "two", None).args == (1, "two", None)
    assert t.createAt(Args, 0, 3).args == (3,)


@pytest.mark.parametrize("cls", [q.ManagedElement, q.Manager, q.Component])
def test_abstract_classes_have_no_constructor(cls):
    with pytest.raises(TypeError, match=cls.__name__ + ": No constructor defined!"):
        cls()

    class Sub(cls):
        pass

    with pytest.raises(TypeError, match="No constructor defined!"):
        Sub()

    class NoBaseInit(cls):
        def __init__(self):
            pass

    with pytest.raises(TypeError, match=r"__init__\(\) must be called when overriding __init__"):
        NoBaseInit()


def test_constructor_arguments_and_attributes():
    t = q.TestManager()
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        q.TestManagedElement(5)
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        q.TestManagedElement(manager=t)
    with pytest.raises(TypeError):
        q.TestManager(t)
    with pytest.raises(AttributeError):
        q.TestManagedElement(t).extra = 1
    with pytest.raises(AttributeError):
        t.extra = 1

    class Sub(q.TestManager):
        pass

    s = Sub()
    s.extra = 1
    e = s.create(q.TestManagedElement)
    assert e.manager is s and s.getElements() == [e]
    # a direct element names its manager but is never listed
    direct = q.TestManagedElement(t)
    assert direct.manager is t and t.getElements() == []


# In a real window: the event manager's Python object, also that of a script's subclass, is what
# its listeners name as manager; the window is reached through it.
class Events(q.EventManager_):
    pass


class Listener(q.EventListener_):
    def __init__(self, manager, x):
        super().__init__(manager)
        self.x = x


EVENT_MANAGERS = [q.EventManager_, Events]


@pytest.mark.forked
def test_listeners_name_the_event_manager_and_reach_the_window_through_it(window):
    for cls in EVENT_MANAGERS:
        em = window.create(cls)
        assert em.manager is window and em.window is window and window.getElements()[-1] is em
        plain = em.create(q.EventListener_)
        first = em.createAt(Listener, 0, 7)
        assert em.getElements() == [first, plain] and first.x == 7
        assert plain.manager is em and plain.window is window


@pytest.mark.forked
def test_a_window_and_an_event_manager_refuse_what_they_do_not_manage(window):
    for cls in (q.Component, q.EventListener_):
        with pytest.raises(TypeError):
            window.create(cls)
    for cls in EVENT_MANAGERS:
        with pytest.raises(RuntimeError, match=re.escape("to C++ type 'std::shared_ptr<EventListener>'")):
            window.create(cls).create(q.TestManagedElement)


@pytest.mark.forked
def test_listeners_of_a_deleted_event_manager_are_orphans(window):
    for cls in EVENT_MANAGERS:
        em = window.create(cls)
        plain = em.create(q.EventListener_)
        em.delete()
        del em
        gc.collect()
        assert plain.manager is None
        with pytest.raises(RuntimeError, match="^" + re.escape(NOT_MANAGED_BY_COMPONENT) + "$"):
            plain.window
        plain.delete()
        assert plain.isDeleted()


@pytest.mark.forked
def test_an_event_manager_outlives_its_window(context):
    w = q.Window_()
    em = w.create(Events)
    del w
    gc.collect()
    assert em.window is None and em.manager is None
