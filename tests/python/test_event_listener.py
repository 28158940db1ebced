"""Python listeners on a running window: their own event copies, results and errors."""
import textwrap

from loop_snippets import PRELUDE


def run(isolated, code):
    return isolated(PRELUDE + textwrap.dedent(code)).check()


def test_each_listener_gets_its_own_event_also_under_an_overriding_event_manager(isolated):
    run(isolated, """
        c = q.Context()
        w = q.Window_(q.iVec2(64, 64))
        outer = []
        class Events(q.EventManager_):
            def _processEvent(self, window, event):
                taken = q.EventManager_._processEvent(self, window, event)
                outer.append(etype(event))
                return taken
        em = w.create(Events)
        got = []
        class Meddler(q.EventListener_):
            def handleEvent_(self, window, event):
                view = memoryview(event)
                assert (view.format, view.itemsize, view.ndim, view.shape, view.strides, view.readonly) == \\
                    ("B", 1, 1, (56,), (1,), False)
                got.append((self.name, etype(event), event))
                view[0:4] = (12345).to_bytes(4, "little")
                assert etype(event) == 12345
                return False
        for name in ("first", "last"):
            em.create(Meddler).name = name
        push(record(KEYDOWN))
        w.run(1)
        keys = [g for g in got if g[1] == KEYDOWN]
        # offered last to first, each with an object of its own and SDL's type
        assert [g[0] for g in keys] == ["last", "first"]
        assert keys[0][2] is not keys[1][2]
        assert KEYDOWN in outer and 12345 not in outer
    """)


def test_handler_results(isolated):
    run(isolated, """
        c = q.Context()
        seen = []
        class Below(q.EventListener_):
            def handleEvent_(self, window, event):
                if etype(event) == KEYDOWN:
                    seen.append(True)
        class Answer(q.EventListener_):
            def handleEvent_(self, window, event):
                if etype(event) == KEYDOWN:
                    return self.answer
        def run_with(answer):
            # a run ends its window: one window per run
            w = q.Window_(q.iVec2(64, 64))
            em = w.create(q.EventManager_)
            em.create(Below)
            em.create(Answer).answer = answer
            em.create(q.EventListener_)   # a plain listener consumes nothing
            seen.clear()
            push(record(KEYDOWN))
            w.run(1)
            return bool(seen)
        for answer, reaches_below in ((None, True), (0, True), (1, False), (True, False)):
            assert run_with(answer) == reaches_below, answer
        try:
            run_with("yes")
        except RuntimeError as e:
            assert "Unable to cast Python instance of type <class 'str'>" in str(e), e
        else:
            raise AssertionError("a string result was taken")
    """)
