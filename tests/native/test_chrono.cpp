#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/Chrono.h"
#include "core/Clock.h"

namespace {

Chrono startedAt(int duration, std::uint32_t ticks) {
    Chrono c(0);
    c.resetAt(duration, ticks);
    return c;
}

TEST(ChronoMath, SignedReadingOfCounts) {
    EXPECT_EQ(clockmath::toSigned(0u), 0);
    EXPECT_EQ(clockmath::toSigned(0x7FFFFFFFu), 2147483647);
    EXPECT_EQ(clockmath::toSigned(0x80000000u), -2147483647 - 1);
    EXPECT_EQ(clockmath::toSigned(0xFFFFFFFFu), -1);
}

TEST(ChronoMath, CountdownOfOneSecond) {
    const Chrono c = startedAt(1000, 5000);
    EXPECT_EQ(c.getTotalTime(), 1000);
    EXPECT_EQ(c.elapsedAt(5000), 0);
    EXPECT_EQ(c.remainingAt(5000), 1000);
    EXPECT_TRUE(c.isStillRunningAt(5000));
    EXPECT_EQ(c.percentageElapsedAt(5000), 0.0f);

    EXPECT_TRUE(c.isStillRunningAt(5999));
    // At the very millisecond the duration is reached the chrono stops.
    EXPECT_FALSE(c.isStillRunningAt(6000));
    EXPECT_EQ(c.remainingAt(6000), 0);
    EXPECT_EQ(c.percentageElapsedAt(6000), 1.0f);
    EXPECT_EQ(c.elapsedAt(9000), 4000);
    EXPECT_EQ(c.remainingAt(9000), 0);
    EXPECT_EQ(c.percentageElapsedAt(9000), 1.0f);
}

TEST(ChronoMath, PercentageIsSinglePrecision) {
    const Chrono c = startedAt(3, 0);
    EXPECT_EQ(static_cast<double>(c.percentageElapsedAt(1)), 0.3333333432674408);
}

TEST(ChronoMath, ZeroDuration) {
    const Chrono c = startedAt(0, 100);
    EXPECT_FALSE(c.isStillRunningAt(100));
    EXPECT_EQ(c.remainingAt(100), 0);
    EXPECT_TRUE(std::isnan(c.percentageElapsedAt(100)));
    EXPECT_EQ(c.percentageElapsedAt(101), 1.0f);
    // Started 2^31 ms ago or more: negative elapsed over zero is minus infinity.
    EXPECT_EQ(c.percentageElapsedAt(100 + 0x80000000u), -INFINITY);
}

TEST(ChronoMath, NegativeDuration) {
    const Chrono c = startedAt(-100, 0);
    EXPECT_EQ(c.getTotalTime(), -100);
    EXPECT_EQ(c.remainingAt(0), 0);
    EXPECT_FALSE(c.isStillRunningAt(0));
    const float atStart = c.percentageElapsedAt(0);
    EXPECT_EQ(atStart, 0.0f);
    EXPECT_TRUE(std::signbit(atStart));
    EXPECT_EQ(c.percentageElapsedAt(50), -0.5f);
    EXPECT_EQ(c.percentageElapsedAt(200), -2.0f);
}

TEST(ChronoMath, CounterWrapDoesNotDisturb) {
    const Chrono c = startedAt(1000, 0xFFFFFF00u);
    EXPECT_EQ(c.elapsedAt(0xFFFFFF00u + 0x200u), 0x200);  // wrapped past zero
    EXPECT_EQ(c.remainingAt(0x100u), 1000 - 0x200);
    EXPECT_TRUE(c.isStillRunningAt(0x100u));
}

TEST(ChronoMath, StartedHalfTheCounterRangeAgo) {
    const Chrono c = startedAt(1000, 10);
    EXPECT_EQ(c.elapsedAt(10 + 0x7FFFFFFFu), 2147483647);
    EXPECT_EQ(c.elapsedAt(10 + 0x80000000u), -2147483647 - 1);
    // 1000 - (-2^31) wraps to a negative remaining time: not running.
    EXPECT_EQ(c.remainingAt(10 + 0x80000000u), 0);
    EXPECT_FALSE(c.isStillRunningAt(10 + 0x80000000u));
    // A little later the elapsed time is slightly negative and the remaining time large.
    EXPECT_EQ(c.elapsedAt(10 + 0xFFFFFFF0u), -16);
    EXPECT_EQ(c.remainingAt(10 + 0xFFFFFFF0u), 1016);
}

TEST(ChronoMath, ExtremeDurations) {
    const Chrono longest = startedAt(2147483647, 0);
    EXPECT_EQ(longest.remainingAt(0), 2147483647);
    const Chrono shortest = startedAt(-2147483647 - 1, 0);
    EXPECT_EQ(shortest.remainingAt(0), 0);
    EXPECT_FALSE(shortest.isStillRunningAt(0));
    // -2^31 - 5 wraps to 2^31 - 5: running again, as the wrapped arithmetic says.
    EXPECT_EQ(shortest.remainingAt(5), 2147483643);
    EXPECT_TRUE(shortest.isStillRunningAt(5));
}

TEST(ChronoMath, ResetRestartsFromTheGivenReading) {
    Chrono c = startedAt(10, 0);
    EXPECT_FALSE(c.isStillRunningAt(100));
    c.resetAt(500, 100);
    EXPECT_EQ(c.getTotalTime(), 500);
    EXPECT_EQ(c.remainingAt(100), 500);
    EXPECT_EQ(c.remainingAt(350), 250);
}

} // namespace
