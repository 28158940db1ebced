#pragma once
// Names of the Dear ImGui windows that interface elements open. Dear ImGui keeps every window it
// has seen and aborts past 32,767 of them, so neither a title that changes nor elements made and
// deleted under ever new titles may each make a window. An element keeps the window named by its
// first title (the one a saved imgui.ini places) while that title shows, for a bounded number of
// distinct first titles; otherwise it draws into a numbered pool window, given back to the pool
// when the element is deleted.
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

// What an element draws into this frame.
struct WindowChoice {
    std::string name;      // for ImGui::Begin
    std::string previous;  // the window it drew into last time, when that was another one
    bool pooled = false;   // a pool window: no saved settings of its own
    bool firstInPool = false;  // the element's first draw in that pool window, which another may have left
};

class WindowNames {
public:
    // An element's token lives as long as the element is not deleted.
    using Token = std::shared_ptr<const void>;

    // `exists` tells whether Dear ImGui already has a window of a name; at most
    // `firstTitleBudget` first titles that it has not get a window of their own.
    WindowNames(std::function<bool(const std::string&)> exists, std::size_t firstTitleBudget);

    // The window of the element holding `owner`, titled `title`, for this frame.
    WindowChoice choose(const Token& owner, const std::string& title);
    // The pool number of `owner`, taken at its first call.
    int slotOf(const Token& owner);
    // Gives back the pool numbers and first titles of deleted elements.
    void releaseDeleted();

    // Pool numbers ever handed out: the pool's size.
    int poolSize() const { return nextSlot; }

private:
    struct Entry {
        std::weak_ptr<const void> owner;
        bool started = false;
        std::string firstIdentity;  // empty: no window of its first title
        std::string firstTitle;
        int slot = -1;
        std::string lastName;
    };
    Entry& entryOf(const Token& owner);
    void release(Entry& entry);

    std::function<bool(const std::string&)> exists;
    std::size_t budget;
    std::size_t spent = 0;
    std::unordered_map<const void*, Entry> entries;
    // First-title identities and the elements that hold them.
    std::unordered_map<std::string, std::weak_ptr<const void>> claims;
    std::set<int> freeSlots;
    int nextSlot = 0;
};

// Bytes of a title that a title bar shows at most; longer titles draw cut.
constexpr std::size_t maxShownTitleBytes = 1024;

// The part of `title` that Dear ImGui shows (before any "##"), cut to at most `maxBytes` at a
// UTF-8 character boundary.
std::string shownTitle(const std::string& title, std::size_t maxBytes = maxShownTitleBytes);
// The part of a window name that Dear ImGui identifies it by: from the last "###" on, or all of it.
std::string windowIdentity(const std::string& name);
// The name of pool window `slot`, showing `title`.
std::string pooledWindowName(const std::string& title, int slot);
