"""Processes that live long: windows made and run one after another, with one Context or a
Context each, must not use up what a process has a fixed number of (its thread-local keys:
glibc gives 1,024, and each load of the EGL library took one)."""
import ctypes
import os

import pytest
import quarnengine as q

WINDOWS = 50

libc = ctypes.CDLL(None)


def free_thread_keys():
    """How many more pthread keys this process can make now."""
    made, key = [], ctypes.c_uint()
    while libc.pthread_key_create(ctypes.byref(key), None) == 0:
        made.append(key.value)
    for k in made:
        libc.pthread_key_delete(k)
    return len(made)


def run_one_window():
    window = q.Window_(q.iVec2(32, 24))
    window.run(1)


def one_context(count):
    context = q.Context()
    for _ in range(count):
        run_one_window()
    del context


def a_context_each(count):
    for _ in range(count):
        context = q.Context()
        run_one_window()
        del context


@pytest.mark.forked
@pytest.mark.parametrize("lifetime", [one_context, a_context_each], ids=["one context", "a context each"])
def test_windows_run_one_after_another_keep_the_thread_keys(lifetime):
    os.environ["SDL_VIDEODRIVER"] = "offscreen"
    # The first window loads what every later one shares.
    lifetime(1)
    before = free_thread_keys()
    lifetime(WINDOWS)
    assert free_thread_keys() == before


# Each Context opens and closes a connection of its own to the private X server.
@pytest.mark.forked
@pytest.mark.parametrize("lifetime", [one_context, a_context_each], ids=["one context", "a context each"])
def test_windows_run_one_after_another_under_x11_keep_the_thread_keys(lifetime, x11):
    lifetime(1)
    before = free_thread_keys()
    lifetime(WINDOWS)
    assert free_thread_keys() == before


@pytest.mark.forked
def test_windows_that_share_a_run_and_bare_ones_keep_the_thread_keys():
    context = q.Context()
    run_one_window()
    before = free_thread_keys()
    for i in range(WINDOWS):
        bare = q.Window_(q.iVec2(16, 16))
        run_one_window()
        del bare
    assert free_thread_keys() == before
    del context
