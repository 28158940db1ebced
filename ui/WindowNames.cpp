/*
 * Picks, for each element, the Dear ImGui window name it draws into. Entries are keyed by the
 * address behind the element's token, and each one remembers its first title, its pool number and
 * the last name it used. `choose` claims a window of the element's own first title at its first
 * call, within the budget. Every other title gets a numbered pool window from `slotOf`.
 * `releaseDeleted` must run for the slots and claims of deleted elements to be reused; until then
 * they stay taken.
 */
#include "ui/WindowNames.h"

#include <algorithm>
#include <utility>

WindowNames::WindowNames(std::function<bool(const std::string&)> exists, std::size_t firstTitleBudget)
    : exists(std::move(exists)), budget(firstTitleBudget) {}

// Example: "Stats##x" gives "Stats". With no "##", find returns npos and min falls back to the
// whole size. Past the limit, end is below size, so title[end] is readable.
std::string shownTitle(const std::string& title, std::size_t maxBytes) {
    std::size_t end = std::min(title.find("##"), title.size());
    if (end <= maxBytes) return title.substr(0, end);
    end = maxBytes;
    // Back over continuation bytes to the start of the character that did not fit.
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
    return title.substr(0, end);
}

// "a###b###c" gives "###c": the identity keeps its "###", so two titles ending in the same "###"
// part share one claim.
std::string windowIdentity(const std::string& name) {
    const std::size_t at = name.rfind("###");
    return at == std::string::npos ? name : name.substr(at);
}

// Any "##" part of the caller's title is dropped by shownTitle, so the identity depends only on
// the slot. A pool window's position therefore survives title changes.
std::string pooledWindowName(const std::string& title, int slot) {
    return shownTitle(title) + "###quarn.pool." + std::to_string(slot);
}

// The weak owner check tells a reused address from the same element, so a new element never
// inherits a deleted one's slot or claim.
WindowNames::Entry& WindowNames::entryOf(const Token& owner) {
    Entry& entry = entries[owner.get()];
    // A deleted element's token may leave its address to a new one before the next release.
    if (entry.owner.lock() != owner) {
        release(entry);
        entry = Entry();
        entry.owner = owner;
    }
    return entry;
}

// A claim is erased only once its holder has expired, so a claim still held by a live owner stays.
void WindowNames::release(Entry& entry) {
    if (entry.slot >= 0) freeSlots.insert(entry.slot);
    entry.slot = -1;
    if (!entry.firstIdentity.empty()) {
        auto claim = claims.find(entry.firstIdentity);
        if (claim != claims.end() && claim->second.expired()) claims.erase(claim);
    }
    entry.firstIdentity.clear();
}

// Freed numbers are reused lowest first, from the ordered set; nextSlot only grows, so poolSize
// never shrinks.
int WindowNames::slotOf(const Token& owner) {
    Entry& entry = entryOf(owner);
    if (entry.slot < 0) {
        if (freeSlots.empty()) {
            entry.slot = nextSlot++;
        } else {
            entry.slot = *freeSlots.begin();
            freeSlots.erase(freeSlots.begin());
        }
    }
    return entry.slot;
}

// Example: a first call with "Stats" claims it and draws into "Stats". A later call with "Stats 2"
// gives "Stats 2###quarn.pool.0", with previous "Stats". Going back to "Stats" returns to that
// window. A name Dear ImGui already has does not spend the budget.
WindowChoice WindowNames::choose(const Token& owner, const std::string& title) {
    WindowChoice choice;
    Entry& entry = entryOf(owner);
    const bool first = !entry.started;
    // A title too long to show whole draws cut, in a pool window.
    if (first && title.size() <= maxShownTitleBytes) {
        const std::string identity = windowIdentity(title);
        auto claim = claims.find(identity);
        const bool free = claim == claims.end() || claim->second.expired();
        const bool known = free && exists(title);
        if (free && (known || spent < budget)) {
            if (!known) ++spent;
            claims[identity] = owner;
            entry.firstIdentity = identity;
            entry.firstTitle = title;
        }
    }
    entry.started = true;
    if (!entry.firstIdentity.empty() && title == entry.firstTitle) {
        choice.name = title;
    } else {
        const bool hadSlot = entry.slot >= 0;
        choice.name = pooledWindowName(title, slotOf(owner));
        choice.pooled = true;
        choice.firstInPool = !hadSlot && first;
    }
    // previous stays empty on the first call and while the name is unchanged.
    if (!first && entry.lastName != choice.name) choice.previous = entry.lastName;
    entry.lastName = choice.name;
    return choice;
}

void WindowNames::releaseDeleted() {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.owner.expired()) {
            release(it->second);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}
