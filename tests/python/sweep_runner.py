"""Runs the random sweep's programs (random_sweep.py) in child processes, under a memory limit and
timeouts, names the call that killed, aborted or hung each one (or whose result an oracle of the
program found wrong), shrinks a failing program to a short
reproduction and prints totals. For long runs:

    /usr/bin/python3 tests/python/sweep_runner.py --seeds 1-300 --calls 3000 --jobs 3 --out sweep-out
    /usr/bin/python3 tests/python/sweep_runner.py --scenarios --units 1,10000 --jobs 3
    /usr/bin/python3 tests/python/sweep_runner.py --paths all --texts all --oracles --jobs 3
    /usr/bin/python3 tests/python/sweep_runner.py --replay sweep-out/seed-17.json      (one program again)
    /usr/bin/python3 tests/python/sweep_runner.py --shrink sweep-out/seed-17.json      (and shrink it)

It prints the calls, seeds, scenarios, crashes and hangs, and for each distinct failure the shortest
reproduction found: a Python script over sweep_kit, written to --out. Without --no-shrink, failures
are shrunk (one program per distinct failure) by removing steps and body lines while the program
still fails the same way."""
import argparse
import ast
import concurrent.futures
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SWEEP = os.path.join(HERE, "random_sweep.py")
sys.path.insert(0, HERE)
from sweep_render import render  # noqa: E402
from sweep_scenarios import PATH_KINDS  # noqa: E402

# What --avoid known leaves out: the calls that reach a fault already known.
KNOWN = ["fifo", "endless", "huge sheet", "nul", "bytes", "slice", "extend", "long plot", "font loop",
         "manager readback", "damaged xpm", "short picture", "numpy"]
MEMORY = 4_000_000_000     # bytes of address space for a child
HANG = 30                  # seconds a step may take before the child names it and ends
SILENCE = 5                # seconds past HANG without progress before the parent kills a child
EXTRA_ENV = {}             # what every child gets besides this process's environment (--sanitize)


def sanitized(env):
    return "libasan" in env.get("LD_PRELOAD", "") or "ASAN_OPTIONS" in env and "build-asan" in env.get("PYTHONPATH", "")


def sanitizer_env():
    """What runs the children on the sanitizer build (build-asan/), as scripts/test.sh --sanitize
    runs the suite: the sanitizer runtimes preloaded into the uninstrumented interpreter."""
    preload = ":".join(subprocess.run(["gcc", f"-print-file-name={lib}"], capture_output=True, text=True).stdout.strip()
                       for lib in ("libasan.so", "libubsan.so"))
    return {"PYTHONPATH": os.path.join(ROOT, "build-asan"), "LD_PRELOAD": preload,
            "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=1", "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}


def child_env(extra=None):
    env = dict(os.environ)
    env.update(EXTRA_ENV)
    env.setdefault("QUARN_SOURCE_PATH", ROOT)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    env.setdefault("PYTHONPATH", os.path.join(ROOT, "build"))
    # Mesa rasterises on the calling thread: a child takes one core.
    env.setdefault("LP_NUM_THREADS", "0")
    env["PYTHONFAULTHANDLER"] = "1"
    env.pop("QUARN_SWEEP_PROGRESS", None)
    if sanitized(env):
        # Huge requests must fail as allocation errors, not as sanitizer aborts; no address space
        # limit works beside the sanitizer's shadow memory, so resident memory is bounded instead.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1:soft_rss_limit_mb=3500"
    env.update(extra or {})
    return env


SIGNALS = {s.value: s.name for s in signal.Signals}
SIGNALS[signal.SIGABRT] = "SIGABRT"


@dataclass
class Outcome:
    target: str
    status: str = "clean"     # clean, crash, abort, hang, exit, timeout, wrong (an oracle's)
    rc: int = 0
    last: str = ""            # label of the last step or callback line started
    what: str = ""            # what that step or line does
    detail: str = ""          # the assertion, sanitizer or Python error text that names the fault
    stderr: str = ""
    steps: list = field(default_factory=list)
    findings: list = field(default_factory=list)   # memory and time findings: (kind, label, what, text)
    calls: int = 0
    seconds: float = 0.0
    native: str = ""          # gdb's stack of a hung child
    callbacks: int = 0        # callback lines run
    wrong: list = field(default_factory=list)      # wrong results of the program's oracles: (label, text)

    @property
    def failed(self):
        return self.status != "clean"

    @property
    def signature(self):
        """What makes two failures the same fault: how the process ended, the fault's text, what
        the last call was, and for a hang the kinds of path that call was given."""
        kinds = ""
        if self.status in ("hang", "timeout"):
            step = next((s for s in self.steps if s["label"] == self.last), {})
            found = sorted(set(re.findall(r"F\['(\w+)'\]", step.get("src", ""))))
            kinds = f" (paths: {', '.join(found)})" if found else ""
        # The program's own class names (El0, Lis3) are numbered by the program: not part of the fault.
        what = re.sub(r"\b([A-Z][a-z]{1,2})\d+\b", r"\1", self.what)
        return f"{self.status} {self.detail} in {what}{kinds}".strip()

    def record(self):
        """The outcome without its program and output, as a line of outcomes.jsonl."""
        d = dict(vars(self))
        d.pop("steps")
        d.pop("stderr")
        return d


def find_what(steps, label):
    """What the step or callback line of `label` does."""
    if label.startswith("interpreter exit") or label.startswith("E "):
        return label
    for step in steps:
        if step["label"] == label:
            return step["what"]
    m = re.fullmatch(r"(\w+)\.(i\.|d\.)?(\d+)", label)
    if m:
        name, part, i = m.group(1), m.group(2), int(m.group(3))
        for step in steps:
            d = step.get("define")
            if d and d["name"] == name:
                body = {"i.": d.get("init_body"), "d.": d.get("finaliser")}.get(part, d.get("body")) or []
                hook = {"i.": "__init__", "d.": "__del__"}.get(part, d.get("hook") or "call")
                if i < len(body):
                    return f"{body[i][2]} (in {hook} of {name})"
    return label


def read_progress(path):
    try:
        with open(path, errors="replace") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def parse(outcome, lines):
    steps, last, calls, callbacks = [], "(before the first step)", 0, 0
    for line in lines:
        tag, _, rest = line.partition(" ")
        if tag == "S":
            try:
                step = json.loads(rest)
            except ValueError:
                continue
            steps.append(step)
            last = step["label"]
            calls += 1
        elif tag in ("C", ">"):
            last = rest
            calls += tag == "C"
            callbacks += tag == "C"
        elif tag == "Z":
            last = "interpreter exit"
        elif tag in ("M", "T"):
            label, _, text = rest.partition(" ")
            outcome.findings.append(("memory" if tag == "M" else "time", label, text))
        elif tag == "X":
            # a fault of the sweep's own generator
            outcome.findings.append(("sweep", last, rest))
        elif tag == "W":
            label, _, text = rest.partition(" ")
            outcome.wrong.append((label, text))
    outcome.steps, outcome.last, outcome.calls, outcome.callbacks = steps, last, calls, callbacks
    outcome.what = find_what(steps, last)
    outcome.findings = [(k, label, find_what(steps, label), text) for k, label, text in outcome.findings]


DETAILS = [
    (re.compile(r"Assertion [`'](.*?)' failed"), "assertion {}"),
    (re.compile(r"ERROR: AddressSanitizer: ([\w-]+)"), "AddressSanitizer {}"),
    (re.compile(r"runtime error: (.*)"), "UBSan {}"),
    (re.compile(r"terminate called after throwing an instance of '([^']+)'"), "terminate: {}"),
    (re.compile(r"Fatal Python error: (\w[^\n]*)"), "{}"),
]


def classify(outcome, proc_rc, stderr, killed, hang=HANG):
    outcome.rc = proc_rc
    outcome.stderr = stderr[-6000:]
    if killed:
        outcome.status = "hang"
        names = frames(outcome.native)
        outcome.detail = f"blocked in {' < '.join(names[:3])}" if names else "no progress"
        return
    for pattern, text in DETAILS:
        m = pattern.search(stderr)
        if m and proc_rc != 0:
            outcome.detail = text.format(m.group(1)[:120])
            break
    if proc_rc == 0 and outcome.wrong:
        # The process lived, but an oracle saw a wrong result: the first one is the finding, named
        # at its step.
        label, text = outcome.wrong[0]
        outcome.status, outcome.last = "wrong", label
        outcome.what = find_what(outcome.steps, label)
        outcome.detail = re.sub(r"\d+", "N", text)[:120]
    elif proc_rc == 0:
        outcome.status = "clean"
        outcome.detail = ""
    elif proc_rc < 0:
        sig = SIGNALS.get(-proc_rc, str(-proc_rc))
        outcome.status = "abort" if sig == "SIGABRT" else "crash"
        if not outcome.detail or outcome.detail.startswith(("Segmentation", "Aborted", "Bus error")):
            outcome.detail = sig
        elif sig not in outcome.detail:
            outcome.detail = f"{sig} {outcome.detail}"
        if outcome.detail.endswith("AddressSanitizer SEGV"):
            # The sanitizer catches a segmentation fault, reports it and aborts: still a crash.
            outcome.status, outcome.detail = "crash", "SIGSEGV"
    else:
        outcome.status = "exit"
        outcome.detail = outcome.detail or f"exit {proc_rc}: " + (stderr.strip().splitlines() or [""])[-1][:150]


def native_stack(pid):
    """The native stack of the main thread of a running process, by gdb, or ''."""
    if not shutil.which("gdb"):
        return ""
    try:
        proc = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread 1", "-ex", "bt 30"],
                              capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return ""
    return "\n".join(line for line in proc.stdout.splitlines() if line.startswith("#"))


FRAME = re.compile(r"^#\d+\s+(?:0x[0-9a-f]+ in )?([^\s(]+)", re.M)
NOISE = ("??", "pybind11::", "std::", "_Py", "Py", "method_vectorcall", "cfunction", "builtin_exec", "cpp_function",
         "__pthread", "__GI_", "_Unwind", "__gxx", "__cxa", "raise", "abort", "__libc", "_start", "main", "__assert",
         "__restore_rt", "subtype_dealloc", "slot_tp", "object_vacall", "vectorcall", "call_", "_start_")


def frames(stack):
    """The function names of a gdb backtrace, innermost first, without the interpreter's and
    pybind11's own frames."""
    return [f for f in FRAME.findall(stack) if not f.startswith(NOISE)]


def run_child(target, args, timeout=900, memory=MEMORY, hang=HANG, guard=None, cwd=None):
    """Runs random_sweep.py with `args` (its mode and operands, without the progress file); gives
    the Outcome."""
    outcome = Outcome(target)
    with tempfile.TemporaryDirectory(prefix="quarn-sweep-run-") as folder:
        progress = os.path.join(folder, "progress")
        env = child_env({"QUARN_SWEEP_HANG": str(hang), "TMPDIR": folder})
        if guard:
            env["QUARN_SWEEP_GUARD"] = str(guard)
        limit = None if sanitized(env) else memory

        def limits():
            os.setsid()
            if limit:
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        start = time.monotonic()
        with open(os.path.join(folder, "stderr"), "w+b") as err:
            proc = subprocess.Popen([sys.executable, SWEEP] + list(args) + [progress], env=env, cwd=cwd or folder, stdout=subprocess.DEVNULL, stderr=err,
                                    preexec_fn=limits)
            killed = False
            last_size, last_change = -1, time.monotonic()
            while proc.poll() is None:
                time.sleep(0.2)
                size = os.path.getsize(progress) if os.path.exists(progress) else 0
                now = time.monotonic()
                if size != last_size:
                    last_size, last_change = size, now
                if now - last_change > hang + SILENCE or now - start > timeout:
                    outcome.native = native_stack(proc.pid)
                    try:
                        os.killpg(proc.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    proc.wait()
                    killed = True
            outcome.seconds = time.monotonic() - start
            err.seek(0)
            stderr = err.read().decode(errors="replace")
        lines = read_progress(progress)
    parse(outcome, lines)
    classify(outcome, proc.returncode, stderr, killed, hang)
    if killed and time.monotonic() - start > timeout:
        outcome.status, outcome.detail = "timeout", f"past {timeout} s"
    return outcome


def run_seed(seed, calls, avoid=(), **kw):
    args = ["seed", str(seed), "--calls", str(calls)]
    if avoid:
        args += ["--avoid", ",".join(avoid)]
    return run_child(f"seed {seed}", args, **kw)


def run_scenario(kind, action, units, **kw):
    return run_child(f"scenario {kind} / {action} / {units} units", ["scenario", kind, action, str(units)], **kw)


def run_path(kind, call, **kw):
    return run_child(f"path {kind} / {call}", ["path", kind, call], **kw)


def run_text(kind, call, **kw):
    return run_child(f"text {kind} / {call}", ["text", kind, call], **kw)


def run_oracle(name, **kw):
    return run_child(f"oracle {name}", ["oracle", name], **kw)


def run_program(steps, target="replay", **kw):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(steps, f)
    try:
        return run_child(target, ["replay", f.name], **kw)
    finally:
        os.unlink(f.name)


# --- Shrinking -----------------------------------------------------------------------------------

def same_failure(outcome, reference):
    if not outcome.failed:
        return False
    if outcome.status != reference.status:
        return False
    if reference.status == "hang":
        return outcome.what == reference.what
    return outcome.signature == reference.signature


def split_source(step):
    """The statements of a step's source joined by '; ' at the top level, as separate steps."""
    src = step.get("src", "")
    if "define" in step or "; " not in src:
        return None
    parts, depth, cur, quote = [], 0, "", None
    i = 0
    while i < len(src):
        ch = src[i]
        if quote:
            cur += ch
            if ch == "\\":
                cur += src[i + 1]
                i += 1
            elif ch == quote:
                quote = None
        elif ch in "'\"":
            quote = ch
            cur += ch
        elif ch in "([{":
            depth += 1
            cur += ch
        elif ch in ")]}":
            depth -= 1
            cur += ch
        elif ch == ";" and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
        i += 1
    parts.append(cur.strip())
    parts = [p for p in parts if p]
    if len(parts) < 2:
        return None
    return [dict(step, label=f"{step['label']}.{k}" if k else step["label"], src=p) for k, p in enumerate(parts)]


HELPER_NAMES = {"q", "K", "gc", "math", "sys", "F", "pickle", "copy", "a", "self", "args", "super", "i", "x", "u",
                "c", "len", "list", "range", "setattr", "getattr", "delattr", "slice", "object", "print",
                "lambda", "True", "False", "None", "float", "KeyboardInterrupt", "SystemExit", "TypeError",
                "bool"}


def step_names(step):
    """(names a step makes, names it reads or drops) among the program's names."""
    try:
        tree = ast.parse(render(step))
    except SyntaxError:
        return set(), set()
    made, used = set(), set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Name):
            (made if isinstance(node.ctx, ast.Store) else used).add(node.id)
        elif isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            made.add(node.name)
        elif isinstance(node, ast.Call) and getattr(node.func, "attr", "") == "drop":
            used |= {a.value for a in node.args if isinstance(a, ast.Constant) and isinstance(a.value, str)}
    return made - HELPER_NAMES, used - HELPER_NAMES


def dependency_slice(steps, extra=(), mutations=False):
    """The last step, the steps that make the names it reads (and theirs, and so on), and those that
    make or drop a Context; with `mutations`, also every step that reads such a name."""
    names = [step_names(s) for s in steps]
    keep = {len(steps) - 1}
    relevant = names[-1][0] | names[-1][1] | set(extra)
    changed = True
    while changed:
        changed = False
        for i in range(len(steps) - 1, -1, -1):
            if i in keep:
                continue
            made, used = names[i]
            if made & relevant or (mutations and used & relevant) or "Context" in steps[i].get("src", ""):
                keep.add(i)
                relevant |= made | used
                changed = True
    return [s for i, s in enumerate(steps) if i in keep]


class Shrinker:
    def __init__(self, reference, budget=400, seconds=1800, log=None, **kw):
        self.reference = reference
        self.budget = budget
        self.deadline = time.monotonic() + seconds
        self.kw = kw
        self.tries = 0
        self.log = log or (lambda text: None)
        self.best = reference

    def fails(self, steps):
        if self.tries >= self.budget or time.monotonic() > self.deadline:
            return False
        self.tries += 1
        outcome = run_program(steps, self.reference.target + " (shrinking)", **self.kw)
        self.log(f"    try {self.tries}: {len(steps)} steps: {outcome.status} {outcome.signature}")
        if same_failure(outcome, self.reference):
            if len(outcome.steps) <= len(self.best.steps):
                self.best = outcome
            return True
        return False

    def ddmin(self, steps):
        """Removes runs of steps, halving their length each pass that removes none; a removal that
        keeps the failure is kept, and the pass goes on from there."""
        chunk = max(1, len(steps) // 2)
        while steps:
            removed = False
            start = 0
            while start < len(steps) and len(steps) > 1:
                candidate = steps[:start] + steps[start + chunk:]
                if candidate and self.fails(candidate):
                    steps = candidate
                    removed = True
                    self.log(f"  {len(steps)} steps ({self.tries} tries)")
                else:
                    start += chunk
            if chunk == 1 and not removed:
                break
            if not removed:
                chunk = max(1, chunk // 2)
        return steps

    def shrink_bodies(self, steps):
        for i, step in enumerate(steps):
            d = step.get("define")
            if not d:
                continue
            for part in ("body", "init_body", "finaliser"):
                k = 0
                while k < len(d.get(part) or []):
                    lines = d[part][:k] + d[part][k + 1:]
                    candidate = dict(step, define=dict(d, **{part: lines}))
                    trial = steps[:i] + [candidate] + steps[i + 1:]
                    if self.fails(trial):
                        steps, step, d = trial, candidate, candidate["define"]
                    else:
                        k += 1
            if d.get("init") not in (None, "plain"):
                candidate = dict(step, define=dict(d, init="plain"))
                trial = steps[:i] + [candidate] + steps[i + 1:]
                if self.fails(trial):
                    steps = trial
        return steps

    def split_steps(self, steps):
        i = 0
        while i < len(steps):
            parts = split_source(steps[i])
            if parts:
                for k in range(len(parts)):
                    trial = steps[:i] + parts[:k] + parts[k + 1:] + steps[i + 1:]
                    if self.fails(trial):
                        steps = trial
                        break
                else:
                    i += 1
                continue
            i += 1
        return steps

    def run(self):
        steps = list(self.reference.steps)
        # A failure in a callback's line names the callback's definition, not the last step.
        callback = re.match(r"(\w+)\.", self.reference.last)
        for mutations in (False, True):
            sliced = dependency_slice(steps, [callback.group(1)] if callback else [], mutations)
            if len(sliced) < len(steps) and self.fails(sliced):
                steps = sliced
                self.log(f"  {len(steps)} steps that the last one depends on ({self.tries} tries)")
                break
        steps = self.ddmin(steps)
        steps = self.split_steps(steps)
        steps = self.ddmin(steps)
        steps = self.shrink_bodies(steps)
        return steps


# --- Reproductions -------------------------------------------------------------------------------

REPRO_HEAD = 17  # lines of a reproduction before its steps


def reproduction(steps, outcome, note=""):
    head = [
        f"# Reproduction from the random sweep: {outcome.target}{note}.",
        f"# It ends: {outcome.signature}",
        "# Run from the repository root after a build:",
        "#   QUARN_SOURCE_PATH=$PWD SDL_VIDEODRIVER=offscreen PYTHONPATH=$PWD/build /usr/bin/python3 THIS_FILE",
        "import copy",
        "import gc",
        "import math",
        "import os",
        "import pickle",
        "import sys",
        "",
        "import numpy as np",
        f"sys.path.insert(0, os.path.join(os.environ.get('QUARN_SOURCE_PATH', {ROOT!r}), 'tests', 'python'))",
        "import quarnengine as q  # noqa: E402",
        "import sweep_kit as K  # noqa: E402",
        "",
        "F = K.begin(globals())",
    ]
    return "\n".join(head + [render(s) for s in steps]) + "\n"


def run_script(text, timeout=300, memory=MEMORY, gdb=False):
    """Runs a reproduction script as it is, or under gdb; gives (returncode, output): with gdb, the
    native stack where the process stopped."""
    with tempfile.TemporaryDirectory(prefix="quarn-sweep-repro-") as folder:
        path = os.path.join(folder, "repro.py")
        with open(path, "w") as f:
            f.write(text)
        env = child_env({"TMPDIR": folder})
        limit = None if sanitized(env) or gdb else memory
        command = [sys.executable, path]
        if gdb:
            command = ["gdb", "-batch", "-nx", "-ex", "set startup-with-shell off", "-ex",
                       "handle SIGALRM SIGPIPE nostop noprint pass", "-ex", "run", "-ex", "bt 40", "--args"] + command

        def limits():
            if limit:
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        try:
            proc = subprocess.run(command, env=env, cwd=folder, capture_output=True, text=True,
                                  timeout=timeout, preexec_fn=limits)
        except subprocess.TimeoutExpired:
            return "hang", ""
        if gdb:
            return proc.returncode, "\n".join(line for line in proc.stdout.splitlines() if line.startswith("#"))
        return proc.returncode, proc.stderr


# --- Long runs -----------------------------------------------------------------------------------

def parse_range(text):
    out = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            out += list(range(int(a), int(b) + 1))
        elif part:
            out.append(int(part))
    return out


def summarise(outcomes):
    totals = {"calls": sum(o.calls for o in outcomes), "callback lines": sum(o.callbacks for o in outcomes),
              "seeds": sum(o.target.startswith("seed") for o in outcomes),
              "scenarios": sum(o.target.startswith("scenario") for o in outcomes),
              "path cases": sum(o.target.startswith("path") for o in outcomes),
              "text cases": sum(o.target.startswith("text") for o in outcomes),
              "oracles": sum(o.target.startswith("oracle") for o in outcomes),
              "crashes": sum(o.status in ("crash", "abort") for o in outcomes),
              "hangs": sum(o.status in ("hang", "timeout") for o in outcomes),
              "other exits": sum(o.status == "exit" for o in outcomes),
              "wrong results": sum(o.status == "wrong" for o in outcomes),
              "memory findings": sum(any(k == "memory" for k, *_ in o.findings) for o in outcomes),
              "time findings": sum(any(k == "time" for k, *_ in o.findings) for o in outcomes),
              "sweep faults": sum(any(k == "sweep" for k, *_ in o.findings) for o in outcomes),
              "seconds": round(sum(o.seconds for o in outcomes))}
    groups = {}
    for o in outcomes:
        if o.failed:
            groups.setdefault(o.signature, []).append(o)
    findings = {}
    for o in outcomes:
        for kind, label, what, text in o.findings:
            text = re.sub(r"/\S*/quarn-sweep-[^/\s]+/", "", text)
            key = f"{kind}: {what}: " + re.sub(r"\d+(\.\d+)?", "N", text)[:100]
            findings.setdefault(key, []).append((o, label, text))
    return totals, groups, findings


def file_name(target):
    return re.sub(r"\W+", "-", target).strip("-")


def save(outcome, folder):
    """Adds the outcome to the folder's outcomes.jsonl; keeps a failing one's program and output."""
    if outcome.failed:
        with open(os.path.join(folder, file_name(outcome.target) + ".json"), "w") as f:
            json.dump(outcome.steps, f)
        with open(os.path.join(folder, file_name(outcome.target) + ".stderr"), "w") as f:
            f.write(outcome.stderr)
    with open(os.path.join(folder, "outcomes.jsonl"), "a") as f:
        f.write(json.dumps(outcome.record()) + "\n")


def load(folder):
    """The outcomes saved in a folder, failing ones with their programs."""
    outcomes = []
    with open(os.path.join(folder, "outcomes.jsonl")) as f:
        for line in f:
            d = json.loads(line)
            d["findings"] = [tuple(x) for x in d["findings"]]
            outcome = Outcome(**d)
            if outcome.failed:
                with open(os.path.join(folder, file_name(outcome.target) + ".json")) as g:
                    outcome.steps = json.load(g)
            outcomes.append(outcome)
    return outcomes


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", default="", help="seeds, as 1-100,200")
    parser.add_argument("--calls", type=int, default=3000, help="calls per seed")
    parser.add_argument("--avoid", default="", help="known faults to leave out, to find others: path kinds (fifo, "
                        "endless, huge sheet, nul, bytes, huge picture, damaged xpm, short picture) and calls (slice, extend, long plot, font loop, "
                        "manager readback), 'numpy' the numpy scalars and arrays of float and complex dtypes; 'known' for all of them; 'finaliser' leaves out the subclasses' __del__, "
                        "'protocol' the pickles and bare bases, 'thread' the calls from threads, 'long text' the "
                        "texts of a million characters and more")
    parser.add_argument("--scenarios", action="store_true", help="run the table of callback scenarios")
    parser.add_argument("--units", default="1,10000", help="unit counts of the scenarios")
    parser.add_argument("--only", default="", help="scenarios whose kind or action holds this text, oracles "
                                                   "whose name holds it")
    parser.add_argument("--paths", default="", help="run the table of path kinds (all, or kinds as png,fifo) "
                                                    "against every call that opens a file")
    parser.add_argument("--texts", default="", help="run the table of long and hostile texts (all, or kinds) "
                                                    "against every call that takes a text")
    parser.add_argument("--oracles", action="store_true", help="run the table of oracles: programs that live, "
                                                               "whose results must hold (the long ones too)")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--memory", type=float, default=MEMORY / 1e9, help="GB of address space a child may take")
    parser.add_argument("--hang", type=float, default=HANG, help="seconds a step may take")
    parser.add_argument("--out", default="sweep-out")
    parser.add_argument("--no-shrink", action="store_true")
    parser.add_argument("--shrink-tries", type=int, default=300)
    parser.add_argument("--verbose", action="store_true", help="print each try of the shrinking")
    parser.add_argument("--shrink-match", action="append", default=[],
                        help="shrink only the failures whose signature holds this text (again for more)")
    parser.add_argument("--sanitize", action="store_true", help="run the children on the sanitizer build (build-asan/)")
    parser.add_argument("--replay", help="a program (JSON list of steps) to run again")
    parser.add_argument("--summary", help="a folder of an earlier run (its outcomes.jsonl): totals and shrinking "
                                          "again, without running anything else")
    parser.add_argument("--shrink", help="a program to run and shrink")
    args = parser.parse_args(argv)
    if args.sanitize:
        EXTRA_ENV.update(sanitizer_env())
    kw = {"memory": int(args.memory * 1e9), "hang": args.hang}
    os.makedirs(args.out, exist_ok=True)

    if args.replay or args.shrink:
        with open(args.replay or args.shrink) as f:
            steps = json.load(f)
        outcome = run_program(steps, args.replay or args.shrink, **kw)
        print(f"{outcome.target}: {outcome.status} {outcome.signature} at {outcome.last}, {len(outcome.steps)} steps")
        if args.shrink and outcome.failed:
            steps, path, text, note = shrink_one(outcome, args, kw)
            print(f"{len(steps)} steps ({note}): {path}\n" + "\n".join(text.splitlines()[REPRO_HEAD:]))
        return 0

    jobs = []
    for seed in parse_range(args.seeds):
        jobs.append(("seed", seed))
    if args.scenarios:
        from sweep_scenarios import scenarios
        for kind, action, units in scenarios([int(u) for u in args.units.split(",")]):
            if args.only and args.only not in kind and args.only not in action:
                continue
            jobs.append(("scenario", (kind, action, units)))
    avoid = [a for a in args.avoid.split(",") if a]
    if "known" in avoid:
        avoid = KNOWN + [a for a in avoid if a != "known"]
    if args.paths:
        from sweep_scenarios import path_cases
        kinds = PATH_KINDS if args.paths == "all" else args.paths.split(",")
        jobs += [("path", case) for case in path_cases([k for k in kinds if PATH_KINDS.get(k) not in avoid])]
    if args.texts:
        from sweep_scenarios import TEXT_KINDS, text_cases
        jobs += [("text", case) for case in text_cases(list(TEXT_KINDS) if args.texts == "all" else args.texts.split(","))]
    if args.oracles:
        from sweep_scenarios import ORACLES
        jobs += [("oracle", name) for name in ORACLES if not args.only or args.only in name]
    outcomes = []
    start = time.monotonic()

    def one(job):
        kind, value = job
        if kind == "seed":
            return run_seed(value, args.calls, avoid, **kw)
        if kind == "path":
            return run_path(*value, **kw)
        if kind == "text":
            return run_text(*value, **kw)
        if kind == "oracle":
            return run_oracle(value, **kw)
        return run_scenario(*value, **kw)

    if args.summary:
        outcomes = load(args.summary)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for n, outcome in enumerate(pool.map(one, jobs), 1):
            outcomes.append(outcome)
            save(outcome, args.out)
            mark = "" if not outcome.failed else f"  {outcome.signature} at {outcome.last}"
            print(f"[{n}/{len(jobs)} {time.monotonic() - start:.0f}s] {outcome.target}: {outcome.status}, "
                  f"{outcome.calls} calls, {outcome.seconds:.1f} s{mark}", flush=True)

    totals, groups, findings = summarise(outcomes)
    report = {"totals": totals, "failures": {}, "findings": {}}
    print("\nTotals: " + ", ".join(f"{k} {v}" for k, v in totals.items()))
    inert = [o.target for o in outcomes if o.target.startswith("scenario") and o.callbacks == 0 and not o.failed]
    if args.scenarios:
        print(f"Scenarios whose callback never ran: {len(inert)}")
        report["inert scenarios"] = inert
    ordered = sorted(groups.items(), key=lambda kv: -len(kv[1]))
    shrunk = {}
    if not args.no_shrink and ordered:
        # One program per distinct failure, the shortest, shrunk in parallel.
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            chosen = [(s, m) for s, m in ordered if not args.shrink_match or any(t in s for t in args.shrink_match)]
            shortest = [min(members, key=lambda o: len(o.steps)) for _, members in chosen]
            shrunk = dict(zip([s for s, _ in chosen], pool.map(lambda o: shrink_one(o, args, kw), shortest)))
    for signature, members in ordered:
        shortest = min(members, key=lambda o: len(o.steps))
        print(f"\n== {signature}: {len(members)} programs ({', '.join(o.target for o in members[:8])}"
              f"{', ...' if len(members) > 8 else ''}), the shortest: {shortest.target} at {shortest.last}")
        entry = {"count": len(members), "targets": [o.target for o in members], "shortest": shortest.target}
        if signature in shrunk:
            steps, path, text, note = shrunk[signature]
            print(f"   {len(steps)} steps ({note}): {path}")
            print("   " + "\n   ".join(text.splitlines()[REPRO_HEAD:]))
            entry.update(reproduction=path, steps=len(steps), verified=note)
        report["failures"][signature] = entry
    for key, items in sorted(findings.items(), key=lambda kv: -len(kv[1])):
        print(f"\n-- {key}: {len(items)} ({', '.join(f'{o.target} {label}' for o, label, _ in items[:4])})")
        report["findings"][key] = [(o.target, label, text) for o, label, text in items]
    with open(os.path.join(args.out, "report.json"), "w") as f:
        json.dump(report, f, indent=1)
    return 1 if groups else 0


def shrink_one(outcome, args, kw):
    """Runs a failing program again and shrinks it; writes its reproduction; gives (steps, path,
    text, a note of the tries, whether the script reproduces the failure and the native stack)."""
    log = (lambda t: print(f"   {outcome.target}: {t.strip()}", flush=True)) if args.verbose else None
    again = run_program(outcome.steps, outcome.target, **kw)
    if not same_failure(again, outcome):
        again = run_program(outcome.steps, outcome.target, **kw)
    if not same_failure(again, outcome):
        return outcome.steps, "", "", f"did not fail so again: {again.signature}"
    again.target = outcome.target
    outcome = again
    shrinker = Shrinker(outcome, budget=args.shrink_tries, log=log, **kw)
    steps = shrinker.run()
    text = reproduction(steps, outcome, f", {len(steps)} of {len(outcome.steps)} steps")
    rc, err = run_script(text)
    same = rc == outcome.rc or (rc == "hang" and outcome.status == "hang")
    if outcome.status == "wrong":
        same = rc == 0 and "wrong result at" in err
    note = f"{shrinker.tries} tries; the script " + ("reproduces it" if same else f"gave {rc}")
    stack = outcome.native
    if outcome.status in ("crash", "abort") and shutil.which("gdb") and not sanitized(child_env()):
        stack = run_script(text, gdb=True)[1]
    if stack:
        note += "; native stack: " + " < ".join(frames(stack)[:8])
    name = file_name(outcome.target)
    path = os.path.join(args.out, name + ".repro.py")
    with open(path, "w") as f:
        f.write(text)
    with open(os.path.join(args.out, name + ".min.json"), "w") as f:
        json.dump(steps, f)
    return steps, path, text, note


if __name__ == "__main__":
    sys.exit(main())
