"""The seeded random sweep (random_sweep.py, run by sweep_runner.py) for a bounded budget: a few
seeds of random calls over the whole API, a sample of the callback scenarios, of the path kinds
against the calls that open files and of the long texts against the calls that take them, and the
oracles, each program in a child process under a memory limit. No program may crash, abort or hang,
nor give a wrong result. Long runs (many seeds, the whole tables) are sweep_runner.py's command
line. The sweep's own machinery is checked first: a program that kills itself, hangs or keeps
Python busy is named at the right call, and shrunk to it."""
import os
import random
import sys

import pytest
import quarnengine as q

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_sweep as RS  # noqa: E402
import sweep_runner as R  # noqa: E402
from sweep_scenarios import (ALLOCATION_ORACLES, CALLBACK_ACTIONS, CALLBACK_KINDS, LONG_ORACLES, ORACLES,  # noqa: E402
                             PATH_CALLS, PATH_KINDS, PICTURE_CALLS, REFUSED_PICTURES, SHORT_PICTURES, TEXT_CALLS,
                             TEXT_KINDS)

SANITIZED = R.sanitized(R.child_env())
# Calls per seed: about 15 s of a child's time each, twice that under the sanitizers.
CALLS = 600 if SANITIZED else 1200
SEEDS = range(1, 7)
MEMORY = 2_500_000_000
HANG = 10


def explain(outcome):
    tail = "\n".join(outcome.stderr.splitlines()[-25:])
    return (f"{outcome.target}: {outcome.signature} at {outcome.last}, after {outcome.calls} calls\n"
            f"replay and shrink it: /usr/bin/python3 tests/python/sweep_runner.py "
            f"{'--seeds ' + outcome.target.split()[1] if outcome.target.startswith('seed') else '...'} "
            f"--calls {CALLS}\n{tail}")


def step(label, src, what=None):
    return {"label": label, "what": what or src, "src": src}


NOISE = [step(f"s{i}", f"n{i} = q.Vec2({i}, 1) + q.Vec2(1)") for i in range(12)]


def test_the_call_that_kills_the_process_is_named_and_shrunk_to():
    kill = "K.push('down', 1, 1); __import__('os').kill(__import__('os').getpid(), 11)"
    program = NOISE[:6] + [step("s90", kill, "the killing call")] + NOISE[6:]
    outcome = R.run_program(program, "killer", hang=HANG)
    assert (outcome.status, outcome.detail, outcome.last, outcome.what) == ("crash", "SIGSEGV", "s90", "the killing call")
    assert len(outcome.steps) == 7, "the steps after the killing one never ran"
    shrunk = R.Shrinker(outcome, budget=60, hang=HANG).run()
    assert [s["label"] for s in shrunk] == ["s90.1"]


def test_a_callback_line_that_kills_the_process_is_named():
    define = {"kind": "func", "name": "cb0", "gate": [2, 1], "ret": "None",
              "body": [["hush", "n = 1", "harmless"], ["hush", "__import__('os').abort()", "abort"]]}
    program = [step("s0", "ctx = q.Context()"), step("s1", "win = q.Window_(q.iVec2(32, 32))"),
               {"label": "s2", "what": "def cb0", "src": "", "define": define},
               step("s3", "win.create(q.TimerManager).addTimer(cb0, 0.0, True)"), step("s4", "win.run(10)", "run")]
    outcome = R.run_program(program, "abort in a timer", hang=HANG)
    assert (outcome.status, outcome.detail, outcome.last) == ("abort", "SIGABRT", "cb0.1")
    assert outcome.what == "abort (in call of cb0)"
    assert outcome.callbacks == 2, "the first call of cb0 runs nothing, the second both lines"


@pytest.mark.parametrize("src, status, finding", [
    # Blocked in native code, out of Python's reach: named as a hang.
    ("__import__('ctypes').CDLL(None).open(F['fifo'].encode(), 0)", "hang", None),
    # Python busy for good in a broadcast (a callback that binds itself again): the guard raises
    # into it, inside a run and outside one.
    ("f = lambda: d.bind(f); d = q.Delegate(); d.bind(f); d.broadcast()", "clean", "time"),
    ("f = lambda: d.bind(f); d = q.Delegate(); d.bind(f); win.create(q.TimerManager).addTimer(lambda: d.broadcast(), "
     "0.0, True); win.run(-1)", "clean", "time"),
    # A run that no one ends, and a Python sleep: the guard closes the window, then interrupts.
    ("win.run(-1)", "clean", None),
    ("__import__('time').sleep(600)", "clean", "time"),
], ids=["native block", "endless broadcast", "endless broadcast in a run", "endless run", "sleep"])
def test_the_guard_ends_what_python_keeps_busy_and_names_what_hangs(src, status, finding):
    program = [step("s0", "ctx = q.Context()"), step("s1", "win = q.Window_(q.iVec2(32, 32))"),
               step("s2", src, "the busy step"), step("s3", "K.finish('end')")]
    # The guard leaves the first frames time to draw, also on a loaded sanitizer build: closed before
    # its timer ever fired, a run would end without the endless broadcast.
    outcome = R.run_program(program, "busy", hang=6, guard=1.5)
    assert outcome.status == status, outcome.signature
    if status == "hang":
        assert (outcome.last, outcome.what) == ("s2", "the busy step")
    else:
        assert [f[:2] for f in outcome.findings] == ([(finding, "s2")] if finding else [])
        assert outcome.seconds < 30


@pytest.mark.parametrize("seed", SEEDS)
def test_random_calls_never_kill_the_process(seed):
    outcome = R.run_seed(seed, CALLS, memory=MEMORY, hang=HANG * 2)
    assert not outcome.failed, explain(outcome)
    assert outcome.calls >= CALLS


def scenario_sample():
    """Each place the engine calls Python once at one unit, with actions in turn so that every
    action comes up, and a few at 10,000 units where the engine iterates over many."""
    kinds, actions = list(CALLBACK_KINDS), list(CALLBACK_ACTIONS)
    sample = [(k, actions[(i * 13) % len(actions)], 1) for i, k in enumerate(kinds)]
    sample += [(k, actions[(i * 13 + 7) % len(actions)], 1) for i, k in enumerate(kinds[:14])]
    sample += [("onStoppedMoving", "delete every unit", 10000), ("select filter", "delete the unit manager", 10000),
               ("buildFrame", "drop every name", 10000), ("onTeleported", "delete the unit", 10000)]
    return sample


@pytest.mark.parametrize("kind, action, units", scenario_sample(), ids=lambda v: str(v).replace(" ", "-"))
def test_callback_scenarios_never_kill_the_process(kind, action, units):
    outcome = R.run_scenario(kind, action, units, memory=MEMORY, hang=HANG * 2)
    assert not outcome.failed, explain(outcome)
    assert outcome.callbacks > 0, f"{outcome.target}: the callback never ran"


def path_sample():
    """Each path kind against one call that opens a file, in turn; each picture no texture holds,
    each damaged XPM and each file short of its picture against the calls that make pictures, so
    that every such call comes up."""
    pictures = REFUSED_PICTURES + SHORT_PICTURES + [k for k in PATH_KINDS if k.startswith("xpm")]
    sample = [(k, list(PATH_CALLS)[i % len(PATH_CALLS)]) for i, k in enumerate(PATH_KINDS) if k not in pictures]
    sample += [(k, PICTURE_CALLS[i % len(PICTURE_CALLS)]) for i, k in enumerate(pictures)]
    return sample + [("wide_png", "Texture"), ("huge_tga", "Texture"), ("huge_ppm", "UnitAsset(path)")]


@pytest.mark.parametrize("kind, call", path_sample(), ids=lambda v: v.replace(" ", "-"))
def test_path_kinds_never_kill_or_block_the_process(kind, call):
    outcome = R.run_path(kind, call, memory=MEMORY, hang=HANG)
    assert not outcome.failed, explain(outcome)
    assert not [f for f in outcome.findings if f[0] == "memory"], outcome.findings


def text_sample():
    """Each text kind against one call that takes a text, in turn, and the longest as a plot's title."""
    calls = list(TEXT_CALLS)
    return [(k, calls[i % len(calls)]) for i, k in enumerate(TEXT_KINDS)] + [("fifty million characters", "Plot()")]


@pytest.mark.parametrize("kind, call", text_sample(), ids=lambda v: v.replace(" ", "-"))
def test_long_texts_never_kill_the_process(kind, call):
    outcome = R.run_text(kind, call, memory=MEMORY, hang=HANG * 2)
    assert not outcome.failed, explain(outcome)


@pytest.mark.parametrize("name", [n for n in ORACLES if n not in LONG_ORACLES])
def test_oracles_see_right_results(name):
    if SANITIZED and name in ALLOCATION_ORACLES:
        pytest.skip("AddressSanitizer aborts where an allocation fails")
    outcome = R.run_oracle(name, memory=MEMORY, hang=HANG * 2)
    assert not outcome.failed, explain(outcome)


def test_a_wrong_result_fails_its_program_at_its_step():
    program = NOISE[:3] + [step("s50", "K.expect(1 + 1 == 3, 'arithmetic')", "the oracle"),
                           {**step("s51", "n = 1", "a call that must raise"), "must_raise": "ValueError"}] + NOISE[3:5]
    outcome = R.run_program(program, "wrong", hang=HANG)
    assert (outcome.status, outcome.last, outcome.what, outcome.detail) == ("wrong", "s50", "the oracle", "arithmetic")
    assert outcome.wrong[1] == ("s51", "must raise ValueError, gave no error")
    assert len(outcome.steps) == len(program), "a wrong result ends nothing"


def test_a_raise_from_a_callback_the_call_ran_leaves_its_change_unjudged():
    # Setting active broadcasts onSetActive after the change; a raising callback is the program's
    # own error. A hostile value that raises is still judged.
    program = [step("s0", "ctx = q.Context(); w = q.Window_(q.iVec2(32, 32)); em = w.create(q.EventManager_); "
                          "lis = em.create(q.EventListener_)"),
               {**step("s1", "", "def cb0"), "define": {"kind": "func", "name": "cb0", "gate": [1, 1], "ret": "None",
                                                          "body": [["bare", "raise ValueError('cb0')", "raise"]]}},
               step("s2", "lis.onSetActive.bind(cb0)"),
               step("s3", "K.unchanged_if_raises(lis, lambda: setattr(lis, 'active', False))"),
               step("s4", "lis.onSetActive.unbindAll(); lis.active = True"),
               step("s5", "K.unchanged_if_raises(lis, lambda: (setattr(lis, 'active', False), 1 / 0))")]
    outcome = R.run_program(program, "callback", hang=HANG)
    assert outcome.status == "wrong" and [w[0] for w in outcome.wrong] == ["s5"], outcome.wrong


def test_the_generator_names_only_items_of_the_kind_asked_for():
    # A window's elements mix kinds: only the heightmap may stand for a heightmap.
    ns = {"q": q, "r0": [q.Heightmap.__new__(q.Heightmap)] + [q.Timer() for _ in range(3)]}
    for seed in range(20):
        assert RS.Gen(random.Random(seed), ns).of(q.Heightmap) == ["r0[0]"]


def test_the_generator_writes_steps_over_delegates_and_timers():
    # Delegates and timers take callables, whose actions may bind callables to delegates again:
    # each round must go deeper, or a namespace of them recurses without end.
    ns = {"q": q, **{f"d{i}": q.Delegate() for i in range(20)}, **{f"timer{i}": q.Timer() for i in range(20)}}
    for seed in range(30):
        gen = RS.Gen(random.Random(seed), ns)
        for _ in range(30):
            gen.next_step()


@pytest.mark.skipif(SANITIZED, reason="under AddressSanitizer the peak resident size is set by its own start")
def test_a_step_that_must_stay_small_is_wrong_past_its_peak():
    program = NOISE[:2] + [{**step("s60", "big = b'x' * (200 << 20)", "a 200 MB bytes"), "peak_mb": 64},
                           {**step("s61", "small = b'x' * (1 << 20)", "a 1 MB bytes"), "peak_mb": 64}]
    outcome = R.run_program(program, "peak", hang=HANG)
    assert (outcome.status, outcome.last, outcome.what) == ("wrong", "s60", "a 200 MB bytes"), outcome.signature
    assert [w[0] for w in outcome.wrong] == ["s60"], outcome.wrong


def test_the_generator_gives_numpy_values_only_where_every_overload_refuses_them():
    # Color takes three ints or three floats: a numpy float is a float there, only a complex is no
    # number it takes.
    ns = {"q": q, "c0": q.Color(1, 2, 3), "v0": q.iVec2(1, 2)}
    colours = []
    for seed in range(400):
        made = RS.Gen(random.Random(seed), ns).numpy_step()
        compile(made["src"], "numpy step", "exec")
        assert made.get("must_raise") == "TypeError", made
        if made["src"].startswith("q.Color("):
            colours.append(made["src"])
    assert colours and all("j)" in src for src in colours), colours
