#include "engine/TimerQueue.h"

#include <iterator>
#include <utility>

namespace {

// Calls the timer once. The callback is held for the call's length, so a callback that cancels
// or replaces itself is not destroyed while it runs.
void fire(Timer& timer) {
    const std::shared_ptr<TimerCallback> callback = timer.callback;
    callback->call();
}

} // namespace

void TimerQueue::add(std::shared_ptr<Timer> timer, std::int64_t now) {
    if (!timer || !timer->isActive()) return;
    if (timer->tickRate == 0) {
        ticks.push_back(Entry{std::move(timer), nextSerial++});
        return;
    }
    if (timer->tickRate < 0) {
        dormant.push_back(std::move(timer));
        return;
    }
    const std::int64_t due = now + timer->tickRate;
    insertTimed(std::move(timer), due);
}

void TimerQueue::insertTimed(std::shared_ptr<Timer> timer, std::int64_t due) {
    // An equal key goes after the entries already there.
    timed.emplace_hint(timed.upper_bound(due), due, Entry{std::move(timer), nextSerial++});
}

void TimerQueue::clear() {
    // Emptied before the timers are released: a release may run arbitrary code.
    auto oldTicks = std::move(ticks);
    auto oldTimed = std::move(timed);
    auto oldDormant = std::move(dormant);
    ticks.clear();
    timed.clear();
    dormant.clear();
}

void TimerQueue::process(std::int64_t now) {
    processTicks();
    dropCancelledDormant();
    processTimed(now);
}

void TimerQueue::dropCancelledDormant() {
    // Released after the list is consistent: a release may run arbitrary code.
    std::list<std::shared_ptr<Timer>> dropped;
    for (auto it = dormant.begin(); it != dormant.end();) {
        auto next = std::next(it);
        if (!(*it)->isActive()) dropped.splice(dropped.end(), dormant, it);
        it = next;
    }
}

void TimerQueue::processTicks() {
    // Only the entries present at the start; appended ones are at the back and wait.
    std::size_t remaining = ticks.size();
    auto it = ticks.begin();
    while (remaining-- > 0 && it != ticks.end()) {
        // Held here: the entry may be erased while the timer is still in use.
        const std::shared_ptr<Timer> timer = it->timer;
        if (timer->isActive()) {
            // An exception leaves the entry in place, unchanged.
            fire(*timer);
            if (!timer->loop) timer->cancel();
        }
        it = timer->isActive() ? std::next(it) : ticks.erase(it);
    }
}

void TimerQueue::processTimed(std::int64_t now) {
    const std::uint64_t passStart = nextSerial;
    for (;;) {
        // Searched afresh after every timer: callbacks may insert entries, and no iterator is kept
        // across them. Entries from this pass (re-inserted or added by a callback) are skipped;
        // they are never due before `now` anyway, so the scan stops at the first entry.
        auto it = timed.begin();
        while (it != timed.end() && it->first < now && it->second.serial >= passStart) ++it;
        if (it == timed.end() || !(it->first < now)) return;

        const std::int64_t due = it->first;
        const std::shared_ptr<Timer> timer = std::move(it->second.timer);
        timed.erase(it);

        const std::int64_t period = timer->tickRate;
        if (period <= 0) {
            // Only positive periods are keyed; kept pending rather than divided by.
            if (timer->isActive()) dormant.push_back(timer);
            continue;
        }

        const std::int64_t missed = (now - due) / period;
        bool stillDue = true;
        for (std::int64_t i = 0; i <= missed; ++i) {
            if (!timer->isActive()) {
                stillDue = false;
                break;
            }
            try {
                fire(*timer);
            } catch (...) {
                // The timer is out of the queue for good: it must not report itself active.
                timer->cancel();
                throw;
            }
            if (!timer->isActive()) {
                stillDue = false;
                break;
            }
            if (!timer->loop) {
                timer->cancel();
                stillDue = false;
                break;
            }
        }
        if (stillDue) insertTimed(timer, due + period * (missed + 1));
    }
}
