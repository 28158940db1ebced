#pragma once
// The pending timers of one clock: period-0 timers in a list fired on every pass, the others in
// a multimap by due time. Times are 64-bit so that due times never overflow. Timers with a
// negative period (a default timer given a callback later) never fire: they wait in a list of
// their own until cancelled, so they cost a pass nothing.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "engine/Timer.h"

class TimerQueue {
public:
    // Timers without callback are not added.
    void add(std::shared_ptr<Timer> timer, std::int64_t now);
    // Fires what is due at `now`. Timers added while a pass runs (by a callback) wait for the
    // next pass, so a callback that keeps adding timers cannot make a pass endless.
    void process(std::int64_t now);

    std::size_t size() const { return ticks.size() + timed.size() + dormant.size(); }
    void clear();
    // Calls `visit` with each timer held, stopping at the first non-zero result.
    template <typename Visit>
    int forEachTimer(Visit&& visit) const {
        for (const auto& entry : ticks)
            if (int result = visit(entry.timer)) return result;
        for (const auto& entry : timed)
            if (int result = visit(entry.second.timer)) return result;
        for (const auto& timer : dormant)
            if (int result = visit(timer)) return result;
        return 0;
    }

private:
    struct Entry {
        std::shared_ptr<Timer> timer;
        std::uint64_t serial;  // insertion order, to tell entries added during a pass
    };

    void insertTimed(std::shared_ptr<Timer> timer, std::int64_t due);
    void processTicks();
    void processTimed(std::int64_t now);
    void dropCancelledDormant();

    std::list<Entry> ticks;
    std::multimap<std::int64_t, Entry> timed;
    std::list<std::shared_ptr<Timer>> dormant;
    std::uint64_t nextSerial = 0;
};
