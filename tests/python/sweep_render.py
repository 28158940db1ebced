"""The Python source of the random sweep's steps (random_sweep.py), as its programs run them and
its reproductions show them; without the engine, for the parent process too."""


def render_body(name, lines, indent):
    pad = " " * indent
    out = []
    for i, (kind, src, _) in enumerate(lines):
        label = f"{name}.{i}"
        if kind == "bare":
            out.append(f"{pad}K.at({label!r}); {src}")
        else:
            out.append(f"{pad}with K.hush({label!r}): {src}")
    return out


def render_define(d):
    name = d["name"]
    if d["kind"] == "func":
        first, count = d["gate"]
        lines = [f"def {name}(*a):", f"    if K.turn({name!r}, {first}, {count}):"]
        lines += render_body(name, d["body"], 8) or ["        pass"]
        lines.append(f"    return {d['ret']}")
        return "\n".join(lines)
    lines = [f"class {name}({d['base']}):", "    def __init__(self, *args):"]
    init = d["init"]
    pre = render_body(name + ".i", d["init_body"], 8) if init in ("pre", "none") else []
    post = render_body(name + ".i", d["init_body"], 8) if init in ("post", "twice") else []
    lines += pre
    if init != "none":
        lines.append("        super().__init__(*args)")
    if init == "twice":
        lines.append("        super().__init__(*args)")
    lines += post
    if init == "none" and not pre:
        lines.append("        pass")
    if d.get("hook"):
        first, count = d["gate"]
        lines += [f"    def {d['hook']}(self, *a):", f"        if K.turn({name!r}, {first}, {count}):"]
        lines += render_body(name, d["body"], 12) or ["            pass"]
        lines.append(f"        return {d['ret']}")
    if d.get("finaliser"):
        lines.append("    def __del__(self):")
        lines += render_body(name + ".d", d["finaliser"], 8)
    return "\n".join(lines)


def render(step):
    """The Python source of a step, as a reproduction shows it."""
    if "define" in step:
        return render_define(step["define"])
    # A step that must raise names the exception class; a long one, the seconds its guard waits; one
    # that must stay small, the megabytes it may add to the peak; one that must not raise, so.
    must = f", must_raise={step['must_raise']}" if step.get("must_raise") else ""
    must += f", guard={step['guard']}" if step.get("guard") else ""
    must += f", peak_mb={step['peak_mb']}" if step.get("peak_mb") else ""
    must += ", must_pass=True" if step.get("must_pass") else ""
    return f"with K.step({step['label']!r}{must}): {step['src']}"
