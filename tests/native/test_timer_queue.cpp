/*
 * Tests Timer's conversion of seconds to whole milliseconds, and TimerQueue's scheduling.
 * add(timer, now) takes only timers with a callback and makes each due one period after now.
 * process(now) calls what is due, catches a late looping timer up once per missed period, and
 * drops once timers after their call as well as cancelled timers. Period-0 timers run once a pass,
 * a negative period never runs, and timers added during a pass wait for the next pass. Callbacks
 * that cancel, replace themselves, switch off loop, add timers or throw are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Timer.h"
#include "engine/TimerQueue.h"

namespace {

struct FunctionCallback : TimerCallback {
    // Adapts a std::function to TimerCallback, so each test can pass a lambda.
    explicit FunctionCallback(std::function<void()> f) : f(std::move(f)) {}
    void call() override { f(); }
    std::function<void()> f;
};

std::shared_ptr<TimerCallback> callback(std::function<void()> f) {
    return std::make_shared<FunctionCallback>(std::move(f));
}

std::shared_ptr<Timer> makeTimer(float seconds, bool loop, std::function<void()> f) {
    return std::make_shared<Timer>(callback(std::move(f)), seconds, loop, false);
}

TEST(TimerTickRate, ConvertsSecondsInSinglePrecision) {
    struct Case {
        float seconds;
        int ms;
    };
    // The cases show truncation toward zero: 0.0019 s gives 1 ms, -0.0004 and -0.0009 give 0
    // rather than a negative period, and 1e6 s gives 1,000,000,000 ms.
    for (const Case& c : {Case{0.032f, 32}, Case{0.1f, 100}, Case{1.0f, 1000}, Case{0.0f, 0},
                          Case{-0.0004f, 0}, Case{-0.0009f, 0}, Case{0.0019f, 1}, Case{1e6f, 1000000000}})
        EXPECT_EQ(Timer::tickRateFromSeconds(c.seconds), c.ms) << c.seconds;
}

TEST(TimerTickRate, RefusesNegativeAndUnrepresentablePeriods) {
    const float inf = std::numeric_limits<float>::infinity();
    // -0.001 s converts to -1 ms and is refused, while -0.0009 was accepted as 0. NaN, infinity
    // and periods past int32 milliseconds throw too: 2147483.75 s is 2,147,483,750 ms.
    for (float s : {-0.002f, -0.001f, -1.0f, -inf, -1e10f}) {
        try {
            Timer t(callback([] {}), s, false, false);
            FAIL() << s;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "The timer tick rate cannot be negative");
        }
    }
    for (float s : {std::numeric_limits<float>::quiet_NaN(), inf, 1e10f, 2147483.75f})
        EXPECT_THROW(Timer::tickRateFromSeconds(s), std::invalid_argument) << s;
}

TEST(TimerDefaults, DefaultTimerHasNoCallbackAndPeriodMinusOne) {
    Timer t;
    EXPECT_FALSE(t.isActive());
    // With a period of -1, a default timer never fires, even if it is given a callback later.
    EXPECT_EQ(t.tickRate, -1);
    EXPECT_FALSE(t.loop);
    EXPECT_FALSE(t.absolute);
}

// Drives the queue like the run loop: one pass per 16 ms step.
std::vector<std::int64_t> fireTimesOverSteps(TimerQueue& q, std::int64_t& now, int steps,
                                             const std::vector<std::int64_t>& fired) {
    // Each step moves the clock 16 ms and runs one pass. fired is bound by reference, so the
    // returned copy holds every call.
    for (int i = 0; i < steps; ++i) {
        now += 16;
        q.process(now);
    }
    return fired;
}

TEST(TimerQueue, LoopingTimerFiresOnFirstPassPastItsDueTime) {
    TimerQueue q;
    std::int64_t now = 0;
    std::vector<std::int64_t> fired;
    q.add(makeTimer(0.032f, true, [&] { fired.push_back(now); }), now);
    // Due at 32, the timer is not yet past due at 32, so it fires at 48. Its later due times 64,
    // 96 and 128 keep the phase and fire one step after they are reached, and 160 is never passed.
    EXPECT_EQ(fireTimesOverSteps(q, now, 10, fired), (std::vector<std::int64_t>{48, 80, 112, 144}));
}

TEST(TimerQueue, LateLoopingTimerCatchesUpOncePerMissedPeriodAndKeepsPhase) {
    TimerQueue q;
    int calls = 0;
    q.add(makeTimer(0.1f, true, [&] { ++calls; }), 1000);  // due 1100
    // Due times 1100, 1200, 1300 and 1400 have passed, so there are four calls. The next due time
    // stays on the grid at 1500, not 1550.
    q.process(1450);
    EXPECT_EQ(calls, 4);
    q.process(1500);  // next due 1500: not yet past
    EXPECT_EQ(calls, 4);
    q.process(1501);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(q.size(), 1u);
}

TEST(TimerQueue, LateOnceTimerIsCalledOnceAndDropped) {
    TimerQueue q;
    int calls = 0;
    auto t = makeTimer(0.1f, false, [&] { ++calls; });
    q.add(t, 1000);
    q.process(1450);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(q.size(), 0u);
    q.process(5000);
    EXPECT_EQ(calls, 1);
}

TEST(TimerQueue, TimerWithoutCallbackIsNotAdded) {
    TimerQueue q;
    q.add(std::make_shared<Timer>(), 0);
    q.add(nullptr, 0);
    EXPECT_EQ(q.size(), 0u);
}

TEST(TimerQueue, PeriodZeroFiresOnEveryPass) {
    TimerQueue q;
    int looping = 0, once = 0;
    q.add(makeTimer(0.0f, true, [&] { ++looping; }), 0);
    q.add(makeTimer(0.0f, false, [&] { ++once; }), 0);
    // A period of 0 needs no clock change. The looping timer runs every pass, while the once timer
    // runs in the first pass and is dropped.
    for (int i = 0; i < 5; ++i) q.process(0);  // the clock need not move
    EXPECT_EQ(looping, 5);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(q.size(), 1u);
}

TEST(TimerQueue, EqualDueTimesFireInInsertionOrder) {
    TimerQueue q;
    std::string order;
    for (char c : std::string("abcd")) q.add(makeTimer(0.01f, false, [&order, c] { order += c; }), 0);
    q.add(makeTimer(0.005f, false, [&] { order += 'e'; }), 0);
    q.process(11);
    EXPECT_EQ(order, "eabcd");
}

TEST(TimerQueue, CancelFromOwnCallbackStopsCatchUp) {
    TimerQueue q;
    int calls = 0;
    std::shared_ptr<Timer> t;
    t = makeTimer(0.01f, true, [&] {
        ++calls;
        t->cancel();  // destroys the callback that is running, unless the queue holds it
    });
    q.add(t, 0);
    q.process(1000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(q.size(), 0u);
}

TEST(TimerQueue, CancelOfAnotherTimerInTheSamePass) {
    for (float period : {0.0f, 0.01f}) {
        TimerQueue q;
        int victimCalls = 0;
        auto victim = makeTimer(period, true, [&] { ++victimCalls; });
        // The canceller is added first, so it runs first and cancels the victim before its turn,
        // for both periods.
        q.add(makeTimer(period, false, [&] { victim->cancel(); }), 0);
        q.add(victim, 0);
        q.process(100);
        q.process(200);
        EXPECT_EQ(victimCalls, 0) << period;
        EXPECT_EQ(q.size(), 0u) << period;
    }
}

TEST(TimerQueue, CallbackReplacingItselfIsNotDestroyedWhileRunning) {
    TimerQueue q;
    std::vector<std::string> log;
    std::shared_ptr<Timer> t;
    const std::string first = "first callback, captured by value";
    // The running callback replaces itself and then reads its own capture, so it must survive
    // until it returns. The next pass runs the new callback.
    t = makeTimer(0.0f, true, [&, first] {
        t->callback = callback([&] { log.push_back("second"); });
        log.push_back(first);  // reads a capture of the replaced callback
    });
    q.add(t, 0);
    q.process(0);
    q.process(0);
    EXPECT_EQ(log, (std::vector<std::string>{first, "second"}));
}

TEST(TimerQueue, SettingCallbackOnCancelledTimerKeepsItRunning) {
    TimerQueue q;
    int calls = 0;
    auto t = makeTimer(0.01f, true, [] {});
    q.add(t, 0);
    t->cancel();
    // A new callback after cancel keeps the timer queued, and at 11 it is past due at 10.
    t->callback = callback([&] { ++calls; });
    q.process(11);
    EXPECT_EQ(calls, 1);
}

TEST(TimerQueue, TurningLoopOffDuringCatchUpStopsAfterThatCall) {
    TimerQueue q;
    int calls = 0;
    std::shared_ptr<Timer> t;
    t = makeTimer(0.01f, true, [&] {
        // Setting loop to false in the second catch-up call ends the catch-up there. The timer
        // becomes inactive and leaves the queue.
        if (++calls == 2) t->loop = false;
    });
    q.add(t, 0);
    q.process(1000);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(q.size(), 0u);
}

TEST(TimerQueue, TickCallbackThatKeepsAddingTimersEndsThePass) {
    TimerQueue q;
    int calls = 0;
    std::function<void()> again = [&] {
        ++calls;
        // A timer added during a pass waits for the next one, so each pass calls again once and
        // then ends.
        q.add(makeTimer(0.0f, false, again), 0);  // "run me next pass"
    };
    q.add(makeTimer(0.0f, false, again), 0);
    q.process(0);
    EXPECT_EQ(calls, 1);
    q.process(0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(q.size(), 1u);
}

TEST(TimerQueue, TimedCallbackAddingTimersKeepsTheQueueConsistent) {
    TimerQueue q;
    std::int64_t now = 0;
    std::vector<std::string> log;
    // a and b are due at 10. At 20, a adds a child due at 30, a period-0 timer and a period -1
    // timer, none of which runs in that pass. At 31, the period-0 timer and the child run, and the
    // period -1 timer remains.
    q.add(makeTimer(0.01f, false, [&] {
              log.push_back("a");
              q.add(makeTimer(0.01f, false, [&] { log.push_back("a-child"); }), now);
              q.add(makeTimer(0.0f, false, [&] { log.push_back("a-tick"); }), now);
              auto dormant = std::make_shared<Timer>();
              dormant->callback = callback([&] { log.push_back("never"); });
              q.add(dormant, now);
          }),
          now);
    q.add(makeTimer(0.01f, false, [&] { log.push_back("b"); }), now);
    now = 20;
    q.process(now);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    now = 31;
    q.process(now);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a-tick", "a-child"}));
    EXPECT_EQ(q.size(), 1u);  // the never-firing one
}

TEST(TimerQueue, TimerWithNegativePeriodNeverFiresAndLeavesWhenCancelled) {
    TimerQueue q;
    int never = 0, looping = 0;
    std::vector<std::shared_ptr<Timer>> dormant;
    for (bool loop : {false, true}) {
        auto t = std::make_shared<Timer>();
        t->loop = loop;
        t->callback = callback([&] { ++never; });
        q.add(t, 0);
        dormant.push_back(t);
    }
    q.add(makeTimer(0.016f, true, [&] { ++looping; }), 0);
    // Due 16 is not past at 16. At 32 it fires for 16 and again for 32, and 48 is not past at 48,
    // so at 64 it fires twice again: five double steps up to 160.
    for (std::int64_t now = 16; now <= 160; now += 16) q.process(now);
    EXPECT_EQ(never, 0);
    // Period = step: at 32 one period has been missed, so two calls every other step.
    EXPECT_EQ(looping, 10);
    EXPECT_TRUE(dormant[0]->isActive());
    EXPECT_TRUE(dormant[1]->isActive());
    EXPECT_EQ(q.size(), 3u);
    // Cancelled, the first dormant timer leaves at the next pass.
    dormant[0]->cancel();
    q.process(161);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(never, 0);
}

TEST(TimerQueue, RaisingTimedCallbackDropsOnlyThatTimerAndStopsReportingActive) {
    for (bool loop : {true, false}) {
        TimerQueue q;
        int before = 0, after = 0;
        // before runs first and catches up all 20 due times up to 100 before bad, due at 10,
        // throws. The exception leaves process, and bad is dropped whether it loops or not.
        q.add(makeTimer(0.005f, true, [&] { ++before; }), 0);
        auto bad = makeTimer(0.01f, loop, [] { throw std::runtime_error("boom"); });
        q.add(bad, 0);
        q.add(makeTimer(0.01f, true, [&] { ++after; }), 0);
        EXPECT_THROW(q.process(100), std::runtime_error);
        EXPECT_FALSE(bad->isActive()) << loop;
        EXPECT_EQ(before, 20);  // due 5, 95 ms late: 19 missed periods + 1
        EXPECT_EQ(after, 0);
        EXPECT_EQ(q.size(), 2u);
        q.process(100);  // the pass goes on where it stopped: the later timer catches up
        EXPECT_EQ(after, 10);
        EXPECT_EQ(before, 20);  // due 5, 95 ms late: 19 missed periods + 1
    }
}

TEST(TimerQueue, RaisingTickCallbackStaysInItsList) {
    TimerQueue q;
    int calls = 0, other = 0;
    // A period-0 timer that throws stays queued and runs again in the next pass. It leaves after
    // its second call, which does not throw.
    q.add(makeTimer(0.0f, false, [&] {
              if (++calls == 1) throw std::runtime_error("first time");
          }),
          0);
    q.add(makeTimer(0.0f, true, [&] { ++other; }), 0);
    EXPECT_THROW(q.process(0), std::runtime_error);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(q.size(), 2u);
    q.process(0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(q.size(), 1u);
}

TEST(TimerQueue, DueTimesPastThe32BitRangeDoNotWrap) {
    TimerQueue q;
    int calls = 0;
    const std::int64_t now = 2147483000;
    // The due time is 2,148,483,000 ms, past int32. Nothing fires at 2,147,483,647, and one
    // millisecond past the due time the timer fires once.
    q.add(makeTimer(1000.0f, true, [&] { ++calls; }), now);
    q.process(2147483647);
    EXPECT_EQ(calls, 0);
    q.process(now + 1000001);
    EXPECT_EQ(calls, 1);
}

TEST(TimerQueue, ClearReleasesEveryTimer) {
    TimerQueue q;
    auto t = makeTimer(0.01f, true, [] {});
    q.add(t, 0);
    q.add(makeTimer(0.0f, true, [] {}), 0);
    q.clear();
    EXPECT_EQ(q.size(), 0u);
    // After clear, the test's pointer is the only owner left.
    EXPECT_EQ(t.use_count(), 1);
    EXPECT_TRUE(t->isActive());  // timers live on where they are still held
}

} // namespace
