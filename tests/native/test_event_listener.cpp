// The listener road: Python handlers behind PyEventListener, the event record, onSetActive.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>

#include "core/EventListener.h"
#include "element_bindings.h"
#include "engine/EventManager.h"
#include "engine/Window.h"

namespace {

// Zeroed first so padding and unused union bytes are fixed too, which lets the tests compare whole
// events with memcmp.
SDL_Event keyEvent() {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_a;
    return event;
}

// Each test gets its own scope with a window, an event manager and a Recorder class. Recorder logs
// the window, the first four bytes read as the little-endian type, and every byte it got. It then
// writes 12345 over the type in its view to expose any leak, and returns whatever the test puts in
// its answer attribute.
struct ListenerRoad : ::testing::Test {
    py::dict scope = elementScope();
    std::shared_ptr<Window> window;

    void SetUp() override {
        py::exec(R"(
w = q.TestWindow()
em = w.create(q.TestEventManager)
seen = []
class Recorder(q.EventListener_):
    def handleEvent_(self, window, event):
        data = memoryview(event)
        seen.append((window, int.from_bytes(data[0:4], "little"), bytes(data)))
        data[0:4] = (12345).to_bytes(4, "little")   # must reach no one else
        return self.answer
)", scope);
        // The native window shares its object with the Python w, which the tests compare against
        // by identity.
        window = scope["w"].cast<std::shared_ptr<Window>>();
    }

    // The created listener stays bound to made in the scope, so a test can change its answer
    // afterwards.
    std::shared_ptr<EventListener> listener(const char* code) {
        py::exec(std::string("made = ") + code, scope);
        return scope["made"].cast<std::shared_ptr<EventListener>>();
    }
};

} // namespace

TEST_F(ListenerRoad, HandlerGetsTheWindowAndItsOwnCopyOfTheEvent) {
    auto first = listener("em.create(Recorder)");
    auto second = listener("em.create(Recorder)");
    py::exec("for l in em.getElements(): l.answer = False", scope);
    SDL_Event event = keyEvent();
    const SDL_Event before = event;
    EXPECT_FALSE(first->handleEvent(window, event));
    EXPECT_FALSE(second->handleEvent(window, event));
    // Both Recorders wrote 12345 into their view, yet the caller's event is unchanged byte for
    // byte, so each handler got a copy.
    EXPECT_EQ(std::memcmp(&event, &before, sizeof event), 0);

    py::list seen = scope["seen"];
    py::object pyWindow = scope["w"];
    ASSERT_EQ(seen.size(), 2u);
    for (auto item : seen) {
        auto call = item.cast<py::tuple>();
        // is() checks identity: the handler must receive the existing Python window object, not a
        // new wrapper.
        EXPECT_TRUE(py::object(call[0]).is(pyWindow));
        EXPECT_EQ(call[1].cast<Uint32>(), static_cast<Uint32>(SDL_KEYDOWN));
        auto bytes = call[2].cast<std::string>();
        ASSERT_EQ(bytes.size(), sizeof(SDL_Event));
        EXPECT_EQ(std::memcmp(bytes.data(), &before, sizeof before), 0);
    }
    // Without a window the handler gets None.
    EXPECT_FALSE(first->handleEvent(nullptr, event));
    EXPECT_TRUE(py::eval("seen[-1][0] is None", scope).cast<bool>());
}

TEST_F(ListenerRoad, RecordHeldByAPythonEventIsCopiedToo) {
    // An event manager override that calls the base processing hands the listeners the record
    // inside its own Python SDL_Event: each listener must still get a new object of its own.
    auto first = listener("em.create(Recorder)");
    auto second = listener("em.create(Recorder)");
    py::exec("for l in em.getElements(): l.answer = False", scope);
    py::object outer = py::cast(keyEvent());
    SDL_Event& record = outer.cast<SDL_Event&>();
    EXPECT_FALSE(first->handleEvent(window, record));
    EXPECT_FALSE(second->handleEvent(window, record));
    EXPECT_EQ(record.type, static_cast<Uint32>(SDL_KEYDOWN));
    py::list seen = scope["seen"];
    ASSERT_EQ(seen.size(), 2u);
    // The second listener still read SDL_KEYDOWN, so the first one's write went to its own copy
    // and not to the record inside outer.
    EXPECT_EQ(seen[1].cast<py::tuple>()[1].cast<Uint32>(), static_cast<Uint32>(SDL_KEYDOWN));
}

// The answer passes through a bool conversion that takes True, False, None and objects whose type
// defines __bool__, such as numbers. Strings, lists, tuples and plain objects are refused with
// cast_error even when Python would find them true, as 'yes' shows.
TEST_F(ListenerRoad, HandlerResultsBecomeBools) {
    struct Case {
        const char* answer;
        bool consumed;
    };
    const Case cases[] = {{"True", true}, {"False", false}, {"None", false}, {"1", true},
                          {"0", false},   {"0.5", true},    {"type('B', (), {'__bool__': lambda s: True})()", true}};
    auto l = listener("em.create(Recorder)");
    for (const Case& c : cases) {
        py::exec(std::string("made.answer = ") + c.answer, scope);
        SDL_Event event = keyEvent();
        EXPECT_EQ(l->handleEvent(window, event), c.consumed) << c.answer;
    }
    for (const char* refused : {"'yes'", "[]", "(1,)", "object()"}) {
        py::exec(std::string("made.answer = ") + refused, scope);
        SDL_Event event = keyEvent();
        EXPECT_THROW(l->handleEvent(window, event), py::cast_error) << refused;
    }
}

// A Python exception from the handler reaches the caller as error_already_set with its type and
// message kept; a handler that is not callable only has to raise some std::exception.
TEST_F(ListenerRoad, HandlerErrorsPassUnchanged) {
    auto l = listener(R"(em.create(type("Raising", (q.EventListener_,), {
    "handleEvent_": lambda self, w, e: (_ for _ in ()).throw(ValueError("from handler"))})))");
    SDL_Event event = keyEvent();
    try {
        l->handleEvent(window, event);
        FAIL() << "no error";
    } catch (py::error_already_set& e) {
        EXPECT_TRUE(e.matches(PyExc_ValueError));
        EXPECT_NE(std::string(e.what()).find("from handler"), std::string::npos);
    }
    auto notCallable = listener(R"(em.create(type("NotCallable", (q.EventListener_,), {"handleEvent_": 5})))");
    EXPECT_THROW(notCallable->handleEvent(window, event), std::exception);
}

// A bare EventListener_ is made as the native EventListener, while a subclass becomes
// PyEventListener even without a handler; both consume nothing.
TEST_F(ListenerRoad, ListenersWithoutHandlerConsumeNothing) {
    auto plain = listener("em.create(q.EventListener_)");
    auto bare = listener("em.create(type('Bare', (q.EventListener_,), {}))");
    EXPECT_EQ(typeid(*plain), typeid(EventListener));
    EXPECT_EQ(typeid(*bare), typeid(PyEventListener));
    SDL_Event event = keyEvent();
    EXPECT_FALSE(plain->handleEvent(window, event));
    EXPECT_FALSE(bare->handleEvent(window, event));
}

TEST_F(ListenerRoad, DeletedListenerWhosePythonObjectIsGoneAnswersFalse) {
    auto l = listener("em.create(Recorder)");
    py::exec(R"(
made.answer = True
made.delete()
del made
import gc; gc.collect()
)", scope);
    // Only this snapshot-like reference keeps the native listener alive.
    SDL_Event event = keyEvent();
    // The Python side was deleted and collected, so no handler runs: the answer True is not
    // returned and seen stays empty.
    EXPECT_FALSE(l->handleEvent(window, event));
    EXPECT_EQ(py::len(scope["seen"]), 0u);
}

// create passes its extra arguments after the manager to the subclass __init__, and refuses a
// subclass whose __init__ skips the base one.
TEST_F(ListenerRoad, HandlerSubclassMustCallTheBaseInit) {
    py::exec(R"(
class NoInit(q.EventListener_):
    def __init__(self, manager):
        pass
try:
    em.create(NoInit)
except TypeError as e:
    assert "__init__() must be called when overriding __init__" in str(e), e
else:
    raise AssertionError("created")
class WithArgs(q.EventListener_):
    def __init__(self, manager, tag):
        super().__init__(manager)
        self.tag = tag
        self.got = manager
made = em.create(WithArgs, "t")
assert made.got is em and made.tag == "t" and em.getElements() == [made]
)", scope);
}

// The record is exposed through the buffer protocol as 56 writable unsigned bytes; each Python
// object owns its own copy, and the type has no Python constructor.
TEST(EventRecord, BufferIsTheObjectsOwnWritableRecord) {
    py::dict scope = elementScope();
    SDL_Event event = keyEvent();
    scope["ev"] = py::cast(event, py::return_value_policy::copy);
    scope["ev2"] = py::cast(event, py::return_value_policy::copy);
    py::exec(R"(
v = memoryview(ev)
assert (v.nbytes, v.format, v.itemsize, v.ndim, v.shape, v.strides, v.readonly) == (56, "B", 1, 1, (56,), (1,), False)
v[4] = 200
assert memoryview(ev)[4] == 200 and memoryview(ev2)[4] != 200
try:
    type(ev)()
except TypeError as e:
    assert "No constructor defined!" in str(e)
else:
    raise AssertionError("constructed")
)", scope);
    // Casting to a reference reaches the record held by the Python object, so the write made
    // through memoryview shows here.
    auto& held = scope["ev"].cast<SDL_Event&>();
    EXPECT_EQ(reinterpret_cast<const Uint8*>(&held)[4], 200);
}

// Every assignment to active fires onSetActive, even with an unchanged value, and converts through
// bool: None gives False and 2 gives True, while "no" is refused with no call. After deletion,
// setting active calls neither the old binding nor one bound later, and the delegate keeps the
// listener alive until it is released.
TEST(ListenerActivity, SetActiveBroadcastsAndDeletionDisablesTheDelegate) {
    py::dict scope = elementScope();
    py::exec(R"(
import gc, weakref
w = q.TestWindow()
em = w.create(q.TestEventManager)
l = em.create(q.EventListener_)
assert l.active is True
calls = []
l.onSetActive.bind(lambda *args: calls.append((args, l.active)))
l.active = True
l.active = False
l.active = None
l.active = 2
assert calls == [((), True), ((), False), ((), False), ((), True)], calls
try:
    l.active = "no"
except TypeError:
    pass
else:
    raise AssertionError("set")
assert l.active is True and len(calls) == 4

d = l.onSetActive
assert d is not None
l.active = False
ref = weakref.ref(l)
l.delete()
assert l.isDeleted() and l.active is False
d.bind(lambda: calls.append("late"))
l.active = True
assert len(calls) == 5
l.delete()
del l
gc.collect()
assert ref() is not None, "the delegate keeps its listener alive"
assert em.getElements() == []
del d
gc.collect()
assert ref() is None
)", scope);
}

// Releasing the bound callback during delete runs its __del__, which deletes the same listener
// again; that second call must leave the other listener listed. A listener made with no manager
// can be deleted as well.
TEST(ListenerActivity, CallbackReleaseThatDeletesTheListenerAgain) {
    py::dict scope = elementScope();
    py::exec(R"(
w = q.TestWindow()
em = w.create(q.TestEventManager)
keep = em.create(q.EventListener_)
l = em.create(q.EventListener_)
class Reentrant:
    def __call__(self):
        pass
    def __del__(self):
        l.delete()
l.onSetActive.bind(Reentrant())
l.delete()
assert l.isDeleted()
assert em.getElements() == [keep]
orphan = q.EventListener_(None)
assert orphan.manager is None
orphan.delete()
assert orphan.isDeleted()
)", scope);
}
