"""Delegate: binding, unbinding and broadcasting Python callables."""
import sys
import traceback

import pytest

import quarnengine as q

PREFIX = "Invalid broadcast arguments when calling callback "


def recorder():
    calls = []

    def make(name):
        def callback(*args):
            calls.append((name, args))
        return callback

    return calls, make


def test_empty_broadcast_and_duplicates():
    d = q.Delegate()
    assert d.broadcast() is None
    calls, make = recorder()
    f = make("f")
    d.bind(f)
    d.bind(f)
    d.broadcast(1)
    assert calls == [("f", (1,)), ("f", (1,))]
    d.unbind(f)
    calls.clear()
    d.broadcast(2)
    assert calls == []


def test_unbind_by_equality():
    class Holder:
        def __init__(self):
            self.calls = 0

        def method(self):
            self.calls += 1

    h = Holder()
    calls, make = recorder()
    g, never = make("g"), make("never")
    d = q.Delegate()
    d.bind(h.method)
    d.bind(g)
    d.unbind(h.method)   # a different bound-method object, equal to the first
    d.unbind(never)      # nothing equal: no error
    d.broadcast()
    assert h.calls == 0 and calls == [("g", ())]
    d.unbindAll()
    d.broadcast()
    assert calls == [("g", ())]
    d.bind(g)            # a delegate made from Python accepts binds again
    d.broadcast()
    assert len(calls) == 2


@pytest.mark.parametrize("method", ["bind", "unbind"])
@pytest.mark.parametrize("value", [None, 5, "text"])
def test_non_callables_are_refused(method, value):
    calls, make = recorder()
    d = q.Delegate()
    d.bind(make("f"))
    with pytest.raises(TypeError, match="incompatible function arguments"):
        getattr(d, method)(value)
    d.broadcast()
    assert calls == [("f", ())]


def test_changes_during_a_broadcast_take_effect_at_once():
    calls, make = recorder()
    d = q.Delegate()
    b, c, late = make("b"), make("c"), make("late")

    def a():
        calls.append(("a", ()))
        d.unbind(a)

    d.bind(a)
    d.bind(b)
    d.bind(c)
    d.broadcast()
    assert [n for n, _ in calls] == ["a", "c"]
    calls.clear()
    d.broadcast()
    assert [n for n, _ in calls] == ["b", "c"]

    def binder():
        calls.append(("binder", ()))
        d2.bind(late)

    d2 = q.Delegate()
    d2.bind(binder)
    d2.bind(c)
    calls.clear()
    d2.broadcast()
    assert [n for n, _ in calls] == ["binder", "c", "late"]

    def clearer():
        calls.append(("clearer", ()))
        d3.unbindAll()

    d3 = q.Delegate()
    d3.bind(clearer)
    d3.bind(c)
    calls.clear()
    d3.broadcast()
    assert [n for n, _ in calls] == ["clearer"]


def test_nested_broadcast_runs_to_its_end_first():
    d = q.Delegate()
    order = []

    def outer(depth):
        order.append(("outer", depth))
        if depth == 0:
            d.broadcast(1)

    d.bind(outer)
    d.bind(lambda depth: order.append(("second", depth)))
    d.broadcast(0)
    assert order == [("outer", 0), ("outer", 1), ("second", 1), ("second", 0)]


def no_parameters():
    pass


def raises_type_error(*args):
    raise TypeError("x")


@pytest.mark.parametrize("callback, args, message", [
    (no_parameters, (1,), "no_parameters() takes 0 positional arguments but 1 was given"),
    (raises_type_error, (), "x"),
])
def test_type_errors_name_the_callback(callback, args, message):
    calls, make = recorder()
    d = q.Delegate()
    d.bind(make("before"))
    d.bind(callback)
    d.bind(make("after"))
    out, err = sys.stdout, sys.stderr
    with pytest.raises(TypeError) as info:
        d.broadcast(*args)
    assert sys.stdout is out and sys.stderr is err
    text = str(info.value)
    first, rest = text.split("\n", 1)
    assert first == PREFIX + str(callback)
    assert rest.startswith("TypeError: " + message)
    assert [n for n, _ in calls] == ["before"]


class OutOfAmmo(TypeError):
    pass


def fire():
    raise OutOfAmmo("no ammo left")  # the failing line


def broadcast_from_python(callback):
    d = q.Delegate()
    d.bind(callback)
    d.broadcast()


def broadcast_from_native_code(callback):
    listener = q.EventListener_(None)
    listener.onSetActive.bind(callback)
    listener.active = False


@pytest.mark.parametrize("broadcast", [broadcast_from_python, broadcast_from_native_code])
def test_the_callbacks_own_type_error_is_the_cause_with_its_traceback(broadcast):
    with pytest.raises(TypeError) as info:
        broadcast(fire)
    error = info.value
    assert type(error) is TypeError and str(error).startswith(PREFIX + str(fire) + "\n")
    assert type(error.__cause__) is OutOfAmmo and str(error.__cause__) == "no ammo left"
    shown = "".join(traceback.format_exception(error))
    assert "raise OutOfAmmo(\"no ammo left\")  # the failing line" in shown
    assert "The above exception was the direct cause of the following exception" in shown
    # A call that does not fit the callback has Python's own TypeError as its cause.
    with pytest.raises(TypeError) as info:
        broadcast(no_parameters.__get__(1))
    assert type(info.value.__cause__) is TypeError and "positional argument" in str(info.value.__cause__)


def test_the_callback_text_includes_what_its_conversion_prints():
    class Noisy:
        def __call__(self):
            pass

        def __str__(self):
            print("noise")
            return "noisy"

    d = q.Delegate()
    d.bind(Noisy())
    with pytest.raises(TypeError) as info:
        d.broadcast(1)
    assert str(info.value).startswith(PREFIX + "noise\nnoisy\nTypeError: ")


def test_failure_while_printing_restores_the_streams():
    class Unprintable:
        def __call__(self):
            pass

        def __str__(self):
            raise KeyError("unprintable")

    d = q.Delegate()
    d.bind(Unprintable())
    out, err = sys.stdout, sys.stderr
    with pytest.raises(KeyError, match="unprintable"):
        d.broadcast(1)
    assert sys.stdout is out and sys.stderr is err


def test_other_errors_pass_unchanged():
    calls, make = recorder()

    def failing():
        raise ValueError("bad")

    d = q.Delegate()
    d.bind(failing)
    d.bind(make("after"))
    with pytest.raises(ValueError, match="^bad$"):
        d.broadcast()
    assert calls == []


def test_keyword_arguments_call_nothing():
    calls, make = recorder()
    d = q.Delegate()
    d.bind(make("f"))
    with pytest.raises(TypeError, match="incompatible function arguments"):
        d.broadcast(1, key=2)
    assert calls == []


def test_a_raising_comparison_leaves_callables_only():
    class Odd:
        def __call__(self):
            calls.append(("odd", ()))

        def __eq__(self, other):
            raise ArithmeticError("compare")

        __hash__ = object.__hash__

    calls, make = recorder()
    odd, f = Odd(), make("f")
    d = q.Delegate()
    d.bind(odd)
    d.bind(f)
    with pytest.raises(ArithmeticError):
        d.unbind(f)
    d.broadcast()
    assert calls == [("odd", ()), ("f", ())]
    d.unbindAll()
    d.bind(odd)
    d.unbind(odd)   # the same object counts as equal without calling __eq__
    d.broadcast()
    assert len(calls) == 2
