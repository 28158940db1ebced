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
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
}

struct FakeInput : GestureInput {
    uint32_t now = 10000;
    uint32_t buttons = 0;
    std::vector<SDL_Event> pushed;
    uint32_t ticks() override { return now; }
    uint32_t mouseState(int* x, int* y) override {
        if (x) *x = 0;
        if (y) *y = 0;
        return buttons;
    }
    bool push(SDL_Event& e) override {
        pushed.push_back(e);
        return true;
    }
};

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
        manager->input = input;
    }
    void TearDown() override {
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    }
    std::shared_ptr<Recorder> add(std::vector<std::string>* log, std::string name, bool consume) {
        auto r = std::make_shared<Recorder>(manager, log, std::move(name), consume);
        manager->enrol(r);
        return r;
    }
    bool offer(SDL_Event e) {
        SDL_Event copy = e;
        return manager->processEvent(window, copy);
    }
};

} // namespace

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

TEST_F(EventManagerTest, InactiveListenersAreSkippedAsTheWalkReachesThem) {
    auto a = add(&log, "a", false);
    auto b = add(&log, "b", true);
    auto c = add(&log, "c", false);
    c->onEvent = [&] { b->setActive(false); };
    EXPECT_FALSE(offer(make(SDL_KEYDOWN)));
    EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
}

TEST_F(EventManagerTest, UnconsumedEventsFeedTheRecognition) {
    add(&log, "a", false);
    EXPECT_FALSE(offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5)));
    EXPECT_FALSE(offer(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 6, 5)));
    ASSERT_EQ(input->pushed.size(), 1u);
    EXPECT_EQ(input->pushed[0].type, EVENT_CLICK);
    EXPECT_EQ(input->pushed[0].button.x, 6);
}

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

TEST_F(EventManagerTest, ImGuiCapturesMouseButNotEndEvents) {
    add(&log, "a", false);
    createImGuiContext();
    ImGui::GetIO().WantCaptureMouse = true;
    for (Uint32 t : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEWHEEL), EVENT_CLICK,
                     EVENT_LONG_CLICK_BEGIN, EVENT_LONG_CLICK_MOTION, EVENT_DRAG_BEGIN, EVENT_DRAG_MOTION})
        EXPECT_TRUE(offer(make(t))) << t;
    EXPECT_TRUE(log.empty());
    for (Uint32 t : {EVENT_LONG_CLICK_END, EVENT_DRAG_END, Uint32(SDL_KEYDOWN), Uint32(SDL_TEXTINPUT), Uint32(SDL_QUIT)})
        EXPECT_FALSE(offer(make(t))) << t;
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(EventManagerTest, CapturedLeftReleaseResetsTheGesture) {
    createImGuiContext();
    input->buttons = SDL_BUTTON_LMASK;
    offer(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0));
    input->now += 600;
    manager->gestures.endOfPump(*input);
    ASSERT_TRUE(manager->gestures.longClickInProgress);
    ImGui::GetIO().WantCaptureMouse = true;
    EXPECT_TRUE(offer(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0)));
    EXPECT_FALSE(manager->gestures.longClickInProgress);
    EXPECT_EQ(input->pushed.size(), 1u) << "no end event";
}

TEST_F(EventManagerTest, KeyboardCaptureKeepsTextInput) {
    add(&log, "a", false);
    createImGuiContext();
    ImGuiIO& io = ImGui::GetIO();
    io.WantCaptureKeyboard = true;
    SDL_Event key = make(SDL_KEYDOWN);
    key.key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_TRUE(offer(key));
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]);
    SDL_Event up = key;
    up.type = SDL_KEYUP;
    EXPECT_TRUE(offer(up));
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_A]);

    SDL_Event text = make(SDL_TEXTINPUT);
    std::memset(text.text.text, 'x', sizeof text.text.text);  // unterminated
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
    EXPECT_EQ(io.MouseWheelH, -1.0f);
    EXPECT_EQ(io.MouseWheel, 1.0f);
    SDL_Event key = make(SDL_KEYDOWN);
    for (int raw : {100000, -4}) {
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
    EXPECT_FALSE(frame(false));
}
