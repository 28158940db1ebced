#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/Chrono.h"
#include "core/Clock.h"

namespace {

Chrono startedAt(int duration, std::uint64_t ticks) {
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
    // Started 2^31 ms ago or more: the elapsed time stays at the largest int, and over zero is at most 1.
    EXPECT_EQ(c.percentageElapsedAt(100 + 0x80000000u), 1.0f);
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

TEST(ChronoMath, CountRunsOnPastTheOld32BitWrap) {
    // Started 256 ms before 2^32 ms (49.7 days), where a 32-bit counter wraps to zero.
    const Chrono c = startedAt(1000, 0xFFFFFF00u);
    EXPECT_EQ(c.elapsedAt(0xFFFFFF00ull + 0x200u), 0x200);
    EXPECT_EQ(c.remainingAt(0x100000100u), 1000 - 0x200);
    EXPECT_TRUE(c.isStillRunningAt(0x100000100u));
    const Chrono late = startedAt(1000, 0x4000000000ull);
    EXPECT_EQ(late.elapsedAt(0x4000000000ull + 999), 999);
    EXPECT_TRUE(late.isStillRunningAt(0x4000000000ull + 999));
}

TEST(ChronoMath, StartedHalfTheCounterRangeAgo) {
    const Chrono c = startedAt(1000, 10);
    EXPECT_EQ(c.elapsedAt(10 + 0x7FFFFFFFu), 2147483647);
    // From 2^31 ms on the elapsed time stays at the largest int: it never goes back.
    EXPECT_EQ(c.elapsedAt(10 + 0x80000000u), 2147483647);
    EXPECT_EQ(c.remainingAt(10 + 0x80000000u), 0);
    EXPECT_FALSE(c.isStillRunningAt(10 + 0x80000000u));
    EXPECT_EQ(c.elapsedAt(10 + 0xFFFFFFF0u), 2147483647);
    EXPECT_EQ(c.remainingAt(10 + 0xFFFFFFF0u), 0);
    EXPECT_FALSE(c.isStillRunningAt(10 + 0xFFFFFFF0u));
}

// Every chrono, at readings from just below 2^31 ms after its start to far beyond: the answers of
// the wrapped 32-bit arithmetic up to 2^31 - 1 ms, then ended for good, with nothing going back.
TEST(ChronoMath, AnswersNeverGoBackPastTheIntRange) {
    struct Case {
        const char* name;
        int duration;
    };
    const Case cases[] = {
        {"one second", 1000}, {"zero", 0}, {"negative", -1000},
        {"longest", 2147483647}, {"shortest", -2147483647 - 1},
    };
    const std::uint64_t start = 5000;
    const std::uint64_t offsets[] = {0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu,
                                     0x100000000ull, 0x100000005ull, 1ull << 40, ~0ull - start};
    for (const Case& k : cases) {
        const Chrono c = startedAt(k.duration, start);
        int previousElapsed = c.elapsedAt(start);
        float previousShare = c.percentageElapsedAt(start + 0x7FFFFFFEu);
        for (std::uint64_t offset : offsets) {
            const std::uint64_t at = start + offset;
            const int elapsed = c.elapsedAt(at);
            EXPECT_GE(elapsed, previousElapsed) << k.name << " at +" << offset;
            EXPECT_EQ(elapsed, offset >= 0x7FFFFFFFu ? 2147483647 : int(offset)) << k.name << " at +" << offset;
            previousElapsed = elapsed;
            const float share = c.percentageElapsedAt(at);
            if (k.duration > 0) {
                EXPECT_GE(share, previousShare) << k.name << " at +" << offset;
            } else if (k.duration < 0) {
                EXPECT_LE(share, previousShare) << k.name << " at +" << offset;
            }
            previousShare = share;
            if (offset >= 0x80000000u) {
                EXPECT_EQ(c.remainingAt(at), 0) << k.name << " at +" << offset;
                EXPECT_FALSE(c.isStillRunningAt(at)) << k.name << " at +" << offset;
            }
        }
    }
    // The wrapped arithmetic keeps the shortest duration running up to the last millisecond of the
    // int range, as below 2^31 ms it always has.
    const Chrono shortest = startedAt(-2147483647 - 1, start);
    EXPECT_EQ(shortest.remainingAt(start + 0x7FFFFFFFu), 1);
    EXPECT_TRUE(shortest.isStillRunningAt(start + 0x7FFFFFFFu));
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
