// Click, long-click and drag recognition with a fake clock, mouse and queue.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "core/globals.h"
#include "engine/GestureRecognizer.h"

namespace {

struct FakeInput : GestureInput {
    // The Fixture builds its recognizer with this value, so 10000 is the construction time that
    // later timeouts count from (10000 + 501 in the no-press test).
    uint32_t now = 10000;
    uint32_t buttons = 0;
    int mouseX = 0, mouseY = 0;
    std::vector<SDL_Event> pushed;

    uint32_t ticks() override { return now; }
    // Either pointer may be null and is then skipped; the returned mask is whatever the test last
    // set, not what the events say.
    uint32_t mouseState(int* x, int* y) override {
        if (x) *x = mouseX;
        if (y) *y = mouseY;
        return buttons;
    }
    // While refuse is positive, each push uses up one refusal and fails without recording, as a
    // full queue would; after that, every push succeeds.
    bool push(SDL_Event& e) override {
        if (refuse > 0) {
            --refuse;
            return false;
        }
        pushed.push_back(e);
        return true;
    }
    int refuse = 0;  // the next pushes the queue refuses
};

// The whole union is zeroed first so that memcmp comparisons also cover padding and unused fields;
// the fixed timestamp and windowID let byte checks show a gesture event is a copy of its source
// with only the type changed.
SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.button.timestamp = 1234;
    e.button.windowID = 3;
    e.button.which = 0;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The event's own state claims the left button is held; the recognizer is expected to trust
// mouseState instead (see MotionNeedsTheLeftButtonHeldAsSDLReportsIt).
SDL_Event motionEvent(int x, int y, int xrel, int yrel) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = 99;
    e.motion.windowID = 3;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

SDL_Event retyped(SDL_Event e, Uint32 type) {
    e.type = type;
    return e;
}

// Compares every byte of the union, so any field the recognizer changed besides the expected ones
// fails here.
void expectSameBytes(const SDL_Event& actual, const SDL_Event& expected) {
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(SDL_Event)), 0) << "type " << actual.type;
}

std::vector<Uint32> types(const FakeInput& in) {
    std::vector<Uint32> t;
    for (const SDL_Event& e : in.pushed) t.push_back(e.type);
    return t;
}

struct Fixture : ::testing::Test {
    FakeInput in;
    // in is declared before g, so in.now is already set when g is constructed; reordering these
    // members would read an uninitialised clock.
    GestureRecognizer g{in.now};

    // The mask is set before recognise so that mouseState and the event agree while the press is
    // handled; other buttons leave the mask alone.
    void press(Uint8 button, int x, int y) {
        if (button == SDL_BUTTON_LEFT) in.buttons |= SDL_BUTTON_LMASK;
        g.recognise(buttonEvent(SDL_MOUSEBUTTONDOWN, button, x, y), in);
    }
    SDL_Event release(Uint8 button, int x, int y) {
        if (button == SDL_BUTTON_LEFT) in.buttons &= ~SDL_BUTTON_LMASK;
        SDL_Event up = buttonEvent(SDL_MOUSEBUTTONUP, button, x, y);
        g.recognise(up, in);
        return up;
    }
    // The position is stored before recognise, so a long-click begin read from mouseState sees the
    // new point; xrel 1 and yrel 2 differ from any press offset, so a drag begin carrying 1 and 2
    // would fail the checks.
    SDL_Event move(int x, int y) {
        SDL_Event m = motionEvent(x, y, 1, 2);
        in.mouseX = x;
        in.mouseY = y;
        g.recognise(m, in);
        return m;
    }
};

using Gestures = Fixture;

} // namespace

struct ClickCase {
    uint32_t heldMs;
    int releaseDx;
    float maxDistance;
    bool clicks;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << "held " << c.heldMs << " ms, released " << c.releaseDx << " px away, click distance " << c.maxDistance
        << (c.clicks ? ": click" : ": no click");
}

class ClickThresholds : public Fixture, public ::testing::WithParamInterface<ClickCase> {};

// Clicks need both a hold under 500 ms and a release strictly inside maxDistanceForClick: 499 ms
// clicks but 500 does not, 19 px clicks but 20 does not, and a distance of 0 allows no click even
// at 0 px.
TEST_P(ClickThresholds, ReleaseClicksOnlyWhenNearAndQuick) {
    const ClickCase& c = GetParam();
    g.maxDistanceForClick = c.maxDistance;
    press(SDL_BUTTON_LEFT, 100, 100);
    in.now += c.heldMs;
    SDL_Event up = release(SDL_BUTTON_LEFT, 100 + c.releaseDx, 100);
    if (c.clicks) {
        ASSERT_EQ(in.pushed.size(), 1u);
        expectSameBytes(in.pushed[0], retyped(up, EVENT_CLICK));
    } else {
        EXPECT_TRUE(in.pushed.empty());
    }
    // The press record is cleared on a left release whether or not a click was pushed.
    EXPECT_FALSE(g.hasPress());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClickThresholds,
                         ::testing::Values(ClickCase{100, 5, 20.0f, true}, ClickCase{499, 0, 20.0f, true},
                                           ClickCase{500, 0, 20.0f, false},  // strict test on time
                                           ClickCase{0, 19, 20.0f, true},
                                           ClickCase{0, 20, 20.0f, false},   // and on distance
                                           ClickCase{0, 0, 0.0f, false}));

// A press at (40, 50) with the mouse now at (41, 52): the begin event carries the mouse position
// and zeroes everywhere else, and it appears only once more than 500 ms have passed.
TEST_F(Gestures, LongClickBeginsAfterTheTimeoutAndEndsAtRelease) {
    press(SDL_BUTTON_LEFT, 40, 50);
    in.mouseX = 41;
    in.mouseY = 52;
    in.now += 500;
    g.endOfPump(in);  // not more than the timeout yet
    EXPECT_TRUE(in.pushed.empty());
    in.now += 1;
    g.endOfPump(in);
    ASSERT_EQ(in.pushed.size(), 1u);
    SDL_Event begin;
    std::memset(&begin, 0, sizeof begin);
    begin.type = EVENT_LONG_CLICK_BEGIN;
    begin.button.x = 41;
    begin.button.y = 52;
    expectSameBytes(in.pushed[0], begin);
    EXPECT_TRUE(g.longClickInProgress);
    // Already in progress, so a further pump pushes nothing.
    g.endOfPump(in);  // only once
    EXPECT_EQ(in.pushed.size(), 1u);

    // During a long click, motion is retyped as long-click motion even 360 px from the press; no
    // drag starts.
    SDL_Event far = move(400, 400);  // far away: still no drag
    SDL_Event up = release(SDL_BUTTON_LEFT, 400, 400);
    ASSERT_EQ(in.pushed.size(), 3u);
    expectSameBytes(in.pushed[1], retyped(far, EVENT_LONG_CLICK_MOTION));
    expectSameBytes(in.pushed[2], retyped(up, EVENT_LONG_CLICK_END));
    EXPECT_FALSE(g.longClickInProgress);
    EXPECT_FALSE(g.dragInProgress);
}

TEST_F(Gestures, EventsTheFullQueueRefusesArePushedAgainInOrder) {
    press(SDL_BUTTON_LEFT, 100, 100);
    // All three of the drag's events are refused; they wait in g.undelivered rather than being
    // lost.
    in.refuse = 3;  // the queue is full for the drag's begin, motion and end
    SDL_Event far = move(200, 100);
    SDL_Event further = move(220, 100);
    SDL_Event up = release(SDL_BUTTON_LEFT, 220, 100);
    EXPECT_TRUE(in.pushed.empty());
    EXPECT_EQ(g.undelivered.size(), 3u);
    g.endOfPump(in);  // the queue was drained: room again
    ASSERT_EQ(in.pushed.size(), 3u);
    EXPECT_EQ(in.pushed[0].type, EVENT_DRAG_BEGIN);
    // The begin's xrel is the offset from the press, 200 - 100 = 100, not the motion event's own
    // xrel of 1.
    EXPECT_EQ(in.pushed[0].motion.xrel, far.motion.x - 100);
    expectSameBytes(in.pushed[1], retyped(further, EVENT_DRAG_MOTION));
    expectSameBytes(in.pushed[2], retyped(up, EVENT_DRAG_END));
    EXPECT_TRUE(g.undelivered.empty());

    // A refused event also holds back the newer ones behind it.
    press(SDL_BUTTON_LEFT, 0, 0);
    // Only the first click is refused; at the second release the queued click is pushed ahead of
    // the new one, so order holds without an endOfPump.
    in.refuse = 1;
    SDL_Event click = release(SDL_BUTTON_LEFT, 0, 0);
    press(SDL_BUTTON_LEFT, 0, 0);
    SDL_Event second = release(SDL_BUTTON_LEFT, 1, 0);
    ASSERT_EQ(in.pushed.size(), 5u);
    expectSameBytes(in.pushed[3], retyped(click, EVENT_CLICK));
    expectSameBytes(in.pushed[4], retyped(second, EVENT_CLICK));
}

// Five thousand refused clicks stop growing the backlog at maxUndelivered.
TEST_F(Gestures, ABacklogThatNeverDrainsIsBounded) {
    in.refuse = 1 << 30;
    for (int i = 0; i < 5000; ++i) {
        press(SDL_BUTTON_LEFT, 0, 0);
        release(SDL_BUTTON_LEFT, 0, 0);
    }
    EXPECT_EQ(g.undelivered.size(), GestureRecognizer::maxUndelivered);
}

// A 10 px move stays within the click distance; 25 px starts the drag, with xrel 25 and yrel 0
// measured from the press at (100, 100).
TEST_F(Gestures, DragBeginsAtTheDistanceWithTheOffsetFromThePress) {
    press(SDL_BUTTON_LEFT, 100, 100);
    SDL_Event near = move(110, 100);
    EXPECT_TRUE(in.pushed.empty()) << "within click distance";
    SDL_Event start = move(125, 100);
    SDL_Event expectedBegin = retyped(start, EVENT_DRAG_BEGIN);
    expectedBegin.motion.xrel = 25;
    expectedBegin.motion.yrel = 0;
    ASSERT_EQ(in.pushed.size(), 1u);
    expectSameBytes(in.pushed[0], expectedBegin);
    (void)near;

    SDL_Event further = move(300, 100);
    SDL_Event back = move(101, 100);
    in.now += 200;
    // 200 ms into a drag: no long-click begin, since the drag owns the gesture.
    g.endOfPump(in);  // no long click during a drag
    in.now += 100;
    // 300 ms after the press and 1 px from it, so a click is pushed as well, just before the drag
    // end.
    SDL_Event up = release(SDL_BUTTON_LEFT, 101, 100);
    // Back near the press within the timeout: a click as well, before the end.
    ASSERT_EQ(types(in), (std::vector<Uint32>{EVENT_DRAG_BEGIN, EVENT_DRAG_MOTION, EVENT_DRAG_MOTION, EVENT_CLICK,
                                              EVENT_DRAG_END}));
    expectSameBytes(in.pushed[1], retyped(further, EVENT_DRAG_MOTION));
    expectSameBytes(in.pushed[2], retyped(back, EVENT_DRAG_MOTION));
    expectSameBytes(in.pushed[3], retyped(up, EVENT_CLICK));
    expectSameBytes(in.pushed[4], retyped(up, EVENT_DRAG_END));
    EXPECT_FALSE(g.dragInProgress);
}

// A right press still sets the origin; with left held only in the mask, a move to (80, 20) gives
// offsets 80 - 50 = 30 and 20 - 60 = -40.
TEST_F(Gestures, AnyButtonPressIsTheOriginOfALaterDrag) {
    press(SDL_BUTTON_RIGHT, 50, 60);
    release(SDL_BUTTON_RIGHT, 50, 60);  // not the left button: nothing, press kept
    EXPECT_TRUE(g.hasPress());
    in.buttons |= SDL_BUTTON_LMASK;  // left held without a press reaching recognition
    move(80, 20);
    ASSERT_EQ(in.pushed.size(), 1u);
    EXPECT_EQ(in.pushed[0].type, EVENT_DRAG_BEGIN);
    EXPECT_EQ(in.pushed[0].motion.xrel, 30);
    EXPECT_EQ(in.pushed[0].motion.yrel, -40);
}

TEST_F(Gestures, MotionNeedsTheLeftButtonHeldAsSDLReportsIt) {
    press(SDL_BUTTON_LEFT, 0, 0);
    in.buttons = 0;  // the event's own state says held; SDL says not
    move(100, 100);
    EXPECT_TRUE(in.pushed.empty());
}

// With no press there is no origin to measure a drag from, and isWithinClickDistance is false, but
// the long-click timeout still runs from the construction time.
TEST_F(Gestures, WithoutARecordedPressNoDragButALongClick) {
    // A release (or a consumed press) leaves no press position.
    in.buttons = SDL_BUTTON_LMASK;
    move(500, 500);
    EXPECT_TRUE(in.pushed.empty());
    EXPECT_FALSE(g.isWithinClickDistance(0, 0));
    in.now += 501;  // since the construction time
    g.endOfPump(in);
    ASSERT_EQ(in.pushed.size(), 1u);
    EXPECT_EQ(in.pushed[0].type, EVENT_LONG_CLICK_BEGIN);
}

// With a click distance of 0, a zero-pixel move already counts as a drag, and the release then
// ends the drag and pushes no click.
TEST_F(Gestures, ZeroClickDistanceMakesEveryHeldMotionADrag) {
    g.maxDistanceForClick = 0.0f;
    press(SDL_BUTTON_LEFT, 10, 10);
    move(10, 10);
    SDL_Event up = release(SDL_BUTTON_LEFT, 10, 10);
    EXPECT_EQ(types(in), (std::vector<Uint32>{EVENT_DRAG_BEGIN, EVENT_DRAG_END}));
    expectSameBytes(in.pushed[1], retyped(up, EVENT_DRAG_END));
}

// consumed only resets on a left release; it pushes no drag end and leaves pressTicks unchanged.
TEST_F(Gestures, ConsumedLeftReleaseResetsWithoutEndEvent) {
    press(SDL_BUTTON_LEFT, 0, 0);
    move(50, 0);
    ASSERT_TRUE(g.dragInProgress);
    const uint32_t pressedAt = g.pressTicks;
    in.buttons = 0;
    g.consumed(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0));
    EXPECT_TRUE(g.dragInProgress) << "other buttons keep the gesture";
    g.consumed(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0));
    EXPECT_FALSE(g.dragInProgress);
    EXPECT_FALSE(g.hasPress());
    EXPECT_EQ(g.pressTicks, pressedAt);
    EXPECT_EQ(in.pushed.size(), 1u);
}

// The x offset 2147483647 - (-2147483646) exceeds int range; the test expects a plain drag begin
// all the same.
TEST_F(Gestures, ExtremeCoordinatesDoNotOverflowTheOffset) {
    press(SDL_BUTTON_LEFT, -2147483647 + 1, 0);
    move(2147483647, 0);
    ASSERT_EQ(in.pushed.size(), 1u);
    EXPECT_EQ(in.pushed[0].type, EVENT_DRAG_BEGIN);
}

// Gesture event types fed back into recognise are ignored: nothing is pushed and the press is
// kept.
TEST_F(Gestures, GestureEventsThemselvesAreIgnored) {
    press(SDL_BUTTON_LEFT, 0, 0);
    SDL_Event click = retyped(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0), EVENT_CLICK);
    for (Uint32 t : {EVENT_CLICK, EVENT_LONG_CLICK_BEGIN, EVENT_DRAG_BEGIN, EVENT_DRAG_END})
        g.recognise(retyped(click, t), in);
    EXPECT_TRUE(in.pushed.empty());
    EXPECT_TRUE(g.hasPress());
}
