// The event manager's road for one event: Dear ImGui, listeners newest first, recognition.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "embedded_python.h"
#include "enrolling.h"
#include "engine/EventManager.h"
#include "engine/Window.h"

namespace {

// A context that writes no imgui.ini into the working folder.
void createImGuiContext() {
    // Tests that offer events with no context here still run; processEvent is then called with no
    // current Dear ImGui context.
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
}

// One interface frame of the current context, on a 640 x 480 display, with mouse cursors as the
// SDL backend has them (windows are then resized from their edges).
void interfaceFrame(const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 480);
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    unsigned char* pixels;
    int w, h;
    // Dear ImGui needs a built font atlas before NewFrame, so its pixels are fetched here and then
    // ignored.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    body();
    ImGui::Render();
}

// A window of the interface at `pos` of `size`, drawn in the last frame (and the one before, so
// that it is laid out).
void panel(ImVec2 pos, ImVec2 size, ImGuiWindowFlags flags = 0, const char* name = "panel") {
    // The hover tests read the windows of the last frame, so the second frame finds the window
    // already placed and sized by the first.
    for (int i = 0; i < 2; ++i)
        interfaceFrame([&] {
            ImGui::SetNextWindowPos(pos);
            ImGui::SetNextWindowSize(size);
            ImGui::Begin(name, nullptr, flags);
            ImGui::End();
        });
}

// Stands in for the recognition's input: a clock the tests move by hand, held buttons set by the
// test, and a list that keeps each event the recognition would push.
struct FakeInput : GestureInput {
    uint32_t now = 10000;
    uint32_t buttons = 0;
    std::vector<SDL_Event> pushed;
    uint32_t ticks() override { return now; }
    uint32_t mouseState(int* x, int* y) override {
        // The polled position is always the origin; only the held buttons and the events' own
        // coordinates reach the recognition.
        if (x) *x = 0;
        if (y) *y = 0;
        return buttons;
    }
    bool push(SDL_Event& e) override {
        pushed.push_back(e);
        // Each push reports success, so the recognition never sees a failed queue.
        return true;
    }
};

// Logs its name for each event it is offered, then runs the optional hook so a test can change
// other listeners during the walk, and returns `consume` to stop or continue it.
struct Recorder : EventListener {
    std::vector<std::string>* log;
    std::string name;
    bool consume;
    std::function<void()> onEvent;
    Recorder(std::shared_ptr<EventManager> m, std::vector<std::string>* log, std::string name, bool consume)
        : EventListener(std::move(m)), log(log), name(std::move(name)), consume(consume) {}
    bool handleEvent(std::shared_ptr<Window>, SDL_Event&) override {
        log->push_back(name);
        if (onEvent) onEvent();
        return consume;
    }
};

// Listeners are put in place natively, as the manager's create would after the Python call.
using TestManager = Enrolling<EventManager>;

SDL_Event make(Uint32 type) {
    SDL_Event e;
    // Every byte is zeroed so the union members a test does not set hold no leftover values.
    std::memset(&e, 0, sizeof e);
    e.type = type;
    return e;
}

SDL_Event button(Uint32 type, Uint8 b, int x, int y) {
    SDL_Event e = make(type);
    e.button.button = b;
    e.button.x = x;
    e.button.y = y;
    return e;
}

struct EventManagerTest : ::testing::Test {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<TestManager> manager;
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    std::vector<std::string> log;

    void SetUp() override {
        ensurePythonInterpreter();
        manager = std::make_shared<TestManager>(window);
        // With this set, the recognition reads the fake clock and buttons, and the events it makes
        // land in `input->pushed` instead of SDL's queue.
        manager->input = input;
    }
    void TearDown() override {
        // A test that made a Dear ImGui context leaves it current, so it is destroyed here and the
        // next test starts without one.
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    }
    std::shared_ptr<Recorder> add(std::vector<std::string>* log, std::string name, bool consume) {
        auto r = std::make_shared<Recorder>(manager, log, std::move(name), consume);
        manager->enrol(r);
        return r;
    }
    bool offer(SDL_Event e) {
        // processEvent takes the event by non-const reference, so it gets a local copy to work on.
        SDL_Event copy = e;
        return manager->processEvent(window, copy);
    }
};

} // namespace

// Walk order is d, c, b: b consumes, so a is never offered the press. d marks b deleted before b's
// turn, yet b still runs and consumes.
TEST_F(EventManagerTest, ListenersNewestFirstUntilOneConsumes) {
    add(&log, "a", false);
    auto b = add(&log, "b", true);
    add(&log, "c", false);
    auto d = add(&log, "d", false);
    d->onEvent = [&] { b->deleted = true; };  // a deleted listener stays in the walk's snapshot
    EXPECT_TRUE(offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5)));
    EXPECT_EQ(log, (std::vector<std::string>{"d", "c", "b"}));
    EXPECT_FALSE(manager->gestures.hasPress()) << "a consumed press is not recorded";
}

// c turns b off before the walk reaches it. So b is skipped, a is offered the key, and with no
// consumer the result is false.
TEST_F(EventManagerTest, InactiveListenersAreSkippedAsTheWalkReachesThem) {
    auto a = add(&log, "a", false);
    auto b = add(&log, "b", true);
    auto c = add(&log, "c", false);
    c->onEvent = [&] { b->setActive(false); };
    EXPECT_FALSE(offer(make(SDL_KEYDOWN)));
    EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
}

// Down at (5,5) and up at (6,5), both unconsumed: the one-pixel move still makes one click, placed
// where the button was released.
TEST_F(EventManagerTest, UnconsumedEventsFeedTheRecognition) {
    add(&log, "a", false);
    EXPECT_FALSE(offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5)));
    EXPECT_FALSE(offer(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 6, 5)));
    ASSERT_EQ(input->pushed.size(), 1u);
    EXPECT_EQ(input->pushed[0].type, EVENT_CLICK);
    EXPECT_EQ(input->pushed[0].button.x, 6);
}

// The press and the 40-pixel motion pass unconsumed with the left button held, so a drag begins
// (one DRAG_BEGIN pushed). The consumed release then clears the drag but pushes no DRAG_END.
TEST_F(EventManagerTest, ConsumedLeftReleaseEndsTheGestureWithoutEndEvent) {
    auto eater = add(&log, "eater", false);
    input->buttons = SDL_BUTTON_LMASK;
    offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0));
    SDL_Event m = make(SDL_MOUSEMOTION);
    m.motion.x = 40;
    offer(m);
    ASSERT_TRUE(manager->gestures.dragInProgress);
    eater->consume = true;
    input->buttons = 0;
    offer(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 0));
    EXPECT_FALSE(manager->gestures.dragInProgress);
    ASSERT_EQ(input->pushed.size(), 1u);
    EXPECT_EQ(input->pushed[0].type, EVENT_DRAG_BEGIN);
}

// The press at (50,50) lands inside the 100 x 100 window, and no release follows. So every mouse
// and gesture event in the first list is taken while a never sees one. The five in the second list
// all reach a.
TEST_F(EventManagerTest, ImGuiCapturesMouseButNotEndEvents) {
    add(&log, "a", false);
    createImGuiContext();
    panel(ImVec2(0, 0), ImVec2(100, 100));
    // A press on the window: the mouse is the interface's until the button is released.
    ASSERT_TRUE(offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 50, 50)));
    for (Uint32 t : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEWHEEL), EVENT_CLICK,
                     EVENT_LONG_CLICK_BEGIN, EVENT_LONG_CLICK_MOTION, EVENT_DRAG_BEGIN, EVENT_DRAG_MOTION})
        EXPECT_TRUE(offer(make(t))) << t;
    EXPECT_TRUE(log.empty());
    for (Uint32 t : {EVENT_LONG_CLICK_END, EVENT_DRAG_END, Uint32(SDL_KEYDOWN), Uint32(SDL_TEXTINPUT), Uint32(SDL_QUIT)})
        EXPECT_FALSE(offer(make(t))) << t;
    EXPECT_EQ(log.size(), 5u);
}

// No listeners: the held press plus 600 ticks lets endOfPump start a long click, which is the one
// pushed event.
TEST_F(EventManagerTest, CapturedLeftReleaseResetsTheGesture) {
    createImGuiContext();
    input->buttons = SDL_BUTTON_LMASK;
    offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0));
    input->now += 600;
    manager->gestures.endOfPump(*input);
    ASSERT_TRUE(manager->gestures.longClickInProgress);
    // A popup opened meanwhile takes the release.
    interfaceFrame([] {
        ImGui::OpenPopup("popup");
        if (ImGui::BeginPopup("popup")) ImGui::EndPopup();
    });
    // The popup takes the release, and the long click is dropped with nothing more pushed.
    EXPECT_TRUE(offer(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0)));
    EXPECT_FALSE(manager->gestures.longClickInProgress);
    EXPECT_EQ(input->pushed.size(), 1u) << "no end event";
}

TEST_F(EventManagerTest, KeyboardCaptureKeepsTextInput) {
    add(&log, "a", false);
    createImGuiContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keyboard capture is forced by hand; no frame is needed for key events to be taken.
    io.WantCaptureKeyboard = true;
    SDL_Event key = make(SDL_KEYDOWN);
    key.key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_TRUE(offer(key));
    // A taken key is still handed to Dear ImGui, and the release clears it again.
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]);
    SDL_Event up = key;
    up.type = SDL_KEYUP;
    EXPECT_TRUE(offer(up));
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_A]);

    SDL_Event text = make(SDL_TEXTINPUT);
    std::memset(text.text.text, 'x', sizeof text.text.text);  // unterminated
    // Text input is not taken despite the capture: it reaches a. All bytes of the unterminated
    // array are queued, so reading stops at the array's end.
    EXPECT_FALSE(offer(text));
    EXPECT_EQ(io.InputQueueCharacters.Size, static_cast<int>(sizeof text.text.text));
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST_F(EventManagerTest, WheelAndOutOfRangeScancodesAreSafe) {
    createImGuiContext();
    ImGuiIO& io = ImGui::GetIO();
    SDL_Event wheel = make(SDL_MOUSEWHEEL);
    wheel.wheel.x = -3;
    wheel.wheel.y = 7;
    offer(wheel);
    // Each axis comes out as its sign: -3 gives -1 and 7 gives 1.
    EXPECT_EQ(io.MouseWheelH, -1.0f);
    EXPECT_EQ(io.MouseWheel, 1.0f);
    SDL_Event key = make(SDL_KEYDOWN);
    for (int raw : {100000, -4}) {
        // The scancode field is an enum, so the raw values, far above and below the scancode
        // range, are copied in byte-wise. Neither may be taken.
        std::memcpy(&key.key.keysym.scancode, &raw, sizeof raw);
        EXPECT_FALSE(offer(key));
    }
}

TEST_F(EventManagerTest, EscapeClosesTheTopMostModalPopup) {
    createImGuiContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 480);
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    auto frame = [&](bool open) {
        ImGui::NewFrame();
        if (open) ImGui::OpenPopup("modal");
        // The lambda sets no mouse cursor flag; only the popup's open state is under test.
        bool shown = ImGui::BeginPopupModal("modal");
        if (shown) ImGui::EndPopup();
        ImGui::Render();
        return shown;
    };
    EXPECT_TRUE(frame(true));
    EXPECT_TRUE(frame(false));
    SDL_Event esc = make(SDL_KEYDOWN);
    esc.key.keysym.sym = SDLK_ESCAPE;
    esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    offer(esc);
    // The Escape press closed the modal, so the frame after it no longer shows it.
    EXPECT_FALSE(frame(false));
}

namespace {

SDL_Event motion(int x, int y) {
    SDL_Event e = make(SDL_MOUSEMOTION);
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// One mouse event of a sequence, whether it is over an interface window, and what the
// interface should do with it.
struct Step {
    SDL_Event event;
    // `over` is whether the mouse is over an interface window, `taken` the expected answer,
    // `popup` whether a popup is open.
    bool over;
    bool taken;
    bool popup = false;
};

struct OwnershipCase {
    const char* name;
    std::vector<Step> steps;
};

} // namespace

TEST(MouseOwnership, AGestureBelongsToWhoeverTookItsFirstPress) {
    const SDL_Event leftDown = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0);
    const SDL_Event leftUp = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0);
    const SDL_Event rightDown = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0);
    const SDL_Event rightUp = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0);
    const SDL_Event move = motion(0, 0);
    const SDL_Event wheel = make(SDL_MOUSEWHEEL);
    // With no button held, position decides. The first press then fixes the owner until every held
    // button is released, and later buttons join that gesture. Gesture events follow the owner and
    // go to the game when none holds. An open popup takes every event. Buttons 0 and 200 are
    // judged by position and leave nothing held, so the press of 200 off the window goes to the
    // game.
    const OwnershipCase cases[] = {
        {"with no button held, by position", {{move, true, true}, {move, false, false}, {wheel, true, true}}},
        // The fault this replaces: a press just off a window went to the interface, whose last
        // frame still saw the mouse on it.
        {"a press off a window after hovering it", {{move, true, true}, {leftDown, false, false}}},
        {"a press onto a window", {{move, false, false}, {leftDown, true, true}}},
        {"a press on a window keeps the drag off it",
         {{leftDown, true, true}, {move, false, true}, {wheel, false, true}, {leftUp, false, true}, {move, false, false}}},
        {"a press off a window keeps the drag over one",
         {{leftDown, false, false}, {move, true, false}, {leftUp, true, false}, {move, true, true}}},
        {"a second button joins the gesture of the first",
         {{leftDown, true, true}, {rightDown, false, true}, {leftUp, false, true}, {move, false, true},
          {rightUp, false, true}, {move, false, false}}},
        {"a release with no press seen, by position", {{leftUp, true, true}, {leftUp, false, false}}},
        {"gesture events of the game's input", {{make(EVENT_CLICK), true, false}, {make(EVENT_DRAG_BEGIN), true, false}}},
        {"a long click while the interface holds the button",
         {{leftDown, true, true}, {make(EVENT_LONG_CLICK_BEGIN), false, true}, {leftUp, false, true},
          {make(EVENT_CLICK), false, false}}},
        {"an open popup takes everything",
         {{leftDown, false, true, true}, {move, false, true, false}, {make(EVENT_CLICK), false, true, true},
          {leftUp, false, true, false}}},
        {"buttons beyond the mask", {{button(SDL_MOUSEBUTTONDOWN, 0, 0, 0), true, true},
                                     {button(SDL_MOUSEBUTTONDOWN, 200, 0, 0), false, false}}},
    };
    for (const OwnershipCase& c : cases) {
        // A fresh MouseOwnership for each case, so held buttons never carry from one case to the
        // next.
        MouseOwnership mouse;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            EXPECT_EQ(mouse.interfaceTakes(step.event, step.over, step.popup), step.taken) << c.name << ", step " << i;
        }
    }
}

TEST(MouseOwnership, AReleaseNeverSeenEndsTheGestureAtTheEndOfThePump) {
    MouseOwnership mouse;
    EXPECT_TRUE(mouse.interfaceTakes(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0), true, false));
    EXPECT_TRUE(mouse.interfaceTakes(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0), true, false));
    // Both buttons were pressed, but the pump now sees only the right one held. The left is
    // dropped as if released, and the gesture lives on through the right.
    mouse.syncHeld(SDL_BUTTON_RMASK);
    EXPECT_EQ(mouse.heldButtons(), Uint32(SDL_BUTTON_RMASK));
    EXPECT_TRUE(mouse.interfaceTakes(motion(0, 0), false, false));
    // With nothing held, the gesture ends: motion and a new press off the window go to the game.
    mouse.syncHeld(0);
    EXPECT_FALSE(mouse.interfaceTakes(motion(0, 0), false, false));
    EXPECT_FALSE(mouse.interfaceTakes(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0), false, false));
}

// The windows of the interface's last frame, as Dear ImGui tells them hovered at its next one.
TEST_F(EventManagerTest, APressIsJudgedByTheWindowsOfTheLastFrame) {
    createImGuiContext();
    struct Case {
        const char* name;
        ImGuiWindowFlags flags;
        int x, y;
        bool taken;
    };
    // The window spans 100 to 200 on each axis, so x = 98 is two pixels left of its edge. Only a
    // resizable window, with the mouse cursors flag set, takes a press there, and a window without
    // mouse inputs takes none.
    const Case cases[] = {
        {"inside", 0, 150, 150, true},
        {"off it", 0, 300, 150, false},
        {"at the edge of a resizable window", 0, 98, 150, true},
        {"at the edge of one that is not", ImGuiWindowFlags_NoResize, 98, 150, false},
        {"inside a window that ignores the mouse", ImGuiWindowFlags_NoMouseInputs, 150, 150, false},
    };
    for (const Case& c : cases) {
        // Each its own window, so that none keeps a state of another case.
        panel(ImVec2(100, 100), ImVec2(100, 100), c.flags, c.name);
        EXPECT_EQ(offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, c.x, c.y)), c.taken) << c.name;
        // The release ends the gesture, so the next case's press is judged afresh.
        offer(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, c.x, c.y));
    }
    // A window the last frame did not draw takes nothing; nor does Dear ImGui's own "Debug"
    // window while nothing was drawn into it.
    interfaceFrame([] {});
    // The empty frame drew no window, so a press at (150,150) is not taken.
    EXPECT_FALSE(offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 150, 150)));
    offer(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 150, 150));
    // A collapsed window is its title bar.
    for (int i = 0; i < 3; ++i)
        interfaceFrame([] {
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            ImGui::SetNextWindowSize(ImVec2(100, 100));
            ImGui::SetNextWindowCollapsed(true);
            ImGui::Begin("collapsed");
            ImGui::End();
        });
    // (150,105) lies in the collapsed window's title bar and is taken.
    EXPECT_TRUE(offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 150, 105)));
    offer(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 150, 105));
    // (150,150) would be inside the window's body, which collapsing removes, so the press is not
    // taken.
    EXPECT_FALSE(offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 150, 150)));
}
