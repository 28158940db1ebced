"""Context: SDL start and stop, log lines, the DPI hint."""
import pytest

import quarnengine as q
from sdl_input import sdl

DPI_HINT = b"SDL_WINDOWS_DPI_AWARENESS"


@pytest.mark.forked
def test_context_starts_and_stops_sdl_with_its_log_lines(capfd):
    c = q.Context()
    assert sdl.SDL_WasInit(0x20) != 0  # video
    assert sdl.SDL_GetHint(DPI_HINT) == b"permonitorv2"
    del c
    assert sdl.SDL_WasInit(0) == 0
    lines = [line for line in capfd.readouterr().err.splitlines() if "Quarn Engine" in line]
    assert lines == ["INFO: Initializing Quarn Engine", "INFO: Shutting down Quarn Engine"]


@pytest.mark.forked
def test_context_keeps_a_dpi_hint_already_set():
    sdl.SDL_SetHint(DPI_HINT, b"unaware")
    c = q.Context()
    assert c is not None and sdl.SDL_GetHint(DPI_HINT) == b"unaware"


@pytest.mark.forked
def test_context_reports_a_failed_video_start(monkeypatch):
    monkeypatch.setenv("SDL_VIDEODRIVER", "no-such-driver")
    with pytest.raises(RuntimeError, match="^SDL could not initialize! "):
        q.Context()


@pytest.mark.forked
def test_display_rect_refuses_a_negative_index(context):
    with pytest.raises(TypeError):
        q.Context.getDisplayRect(-1)


@pytest.mark.forked
def test_display_rect_of_a_display_that_does_not_exist_is_refused(context):
    count = sdl.SDL_GetNumVideoDisplays()
    assert count >= 1
    rect = q.Context.getDisplayRect(count - 1)
    assert (rect.x, rect.y) == (0, 0) and rect.z > 0 and rect.w > 0
    there = "is 1 display" if count == 1 else f"are {count} displays"
    for index in (count, max(count, 7), 2**32 - 1):
        with pytest.raises(IndexError, match=f"^Display index {index} out of range: there {there}$"):
            q.Context.getDisplayRect(index)


@pytest.mark.forked
def test_display_rect_without_a_context_is_refused():
    with pytest.raises(RuntimeError, match="^Cannot read the displays without SDL video: create a Context first$"):
        q.Context.getDisplayRect()


@pytest.mark.forked
@pytest.mark.parametrize("first", ["older", "newer"])
def test_sdl_runs_until_the_last_of_two_contexts_goes(capfd, first):
    held = {"older": q.Context(), "newer": q.Context()}
    before = q.Window_(q.iVec2(32, 32))
    del held[first]
    assert sdl.SDL_WasInit(0x20) != 0
    # The window made before the drop is as it was, and new ones are made and run.
    assert before.windowSize == q.iVec2(32, 32)
    before.run(2)
    assert before.simulationTime == 32
    after = q.Window_(q.iVec2(24, 24))
    after.run(1)
    assert after.simulationTime == 16
    lines = [line for line in capfd.readouterr().err.splitlines() if "Quarn Engine" in line]
    assert lines == ["INFO: Initializing Quarn Engine"] * 2, "the engine was shut down with a Context left"
    bare = q.Window_(q.iVec2(16, 16))
    held.clear()
    assert sdl.SDL_WasInit(0) == 0
    assert [line for line in capfd.readouterr().err.splitlines() if "Quarn Engine" in line] == \
        ["INFO: Shutting down Quarn Engine"]
    with pytest.raises(RuntimeError, match="^This window is closed"):
        bare.run(1)
