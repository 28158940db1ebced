// Window names of interface elements: first titles, the pool and its bound, without Dear ImGui.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/WindowNames.h"

namespace {

using Token = WindowNames::Token;

Token token() { return std::make_shared<char>(0); }

// Dear ImGui's windows as far as the names know them: every name they handed out.
struct Names {
    std::set<std::string> windows;
    WindowNames names{[this](const std::string& name) { return windows.count(windowIdentity(name)) > 0; }, 3};
    WindowChoice draw(const Token& owner, const std::string& title) {
        WindowChoice choice = names.choose(owner, title);
        windows.insert(windowIdentity(choice.name));
        return choice;
    }
};

TEST(WindowNames, AFirstTitleKeepsItsWindowWhileItShows) {
    Names n;
    const Token plot = token();
    EXPECT_EQ(n.draw(plot, "Army").name, "Army");
    const WindowChoice again = n.draw(plot, "Army");
    EXPECT_EQ(again.name, "Army");
    EXPECT_EQ(again.previous, "");
    // A changed title moves to a pool window, taking the place of the last one.
    const WindowChoice changed = n.draw(plot, "Army 412");
    EXPECT_EQ(changed.name, "Army 412###quarn.pool.0");
    EXPECT_EQ(changed.previous, "Army");
    EXPECT_TRUE(changed.pooled);
    EXPECT_FALSE(changed.firstInPool);
    EXPECT_EQ(n.draw(plot, "Army 413").name, "Army 413###quarn.pool.0");
    const WindowChoice back = n.draw(plot, "Army");
    EXPECT_EQ(back.name, "Army");
    EXPECT_EQ(back.previous, "Army 413###quarn.pool.0");
    EXPECT_EQ(n.names.poolSize(), 1);
}

TEST(WindowNames, ALiveElementsFirstTitleIsItsOwn) {
    Names n;
    const Token first = token(), second = token();
    EXPECT_EQ(n.draw(first, "Stats").name, "Stats");
    const WindowChoice other = n.draw(second, "Stats");
    EXPECT_EQ(other.name, "Stats###quarn.pool.0");
    EXPECT_TRUE(other.firstInPool);
    // The same identity under another shown title is taken too.
    const Token third = token(), fourth = token();
    EXPECT_EQ(n.draw(third, "Other###Stats").name, "Other###Stats");
    EXPECT_EQ(n.draw(fourth, "Again###Stats").name, "Again###quarn.pool.1");
}

TEST(WindowNames, DeletedElementsGiveBackTheirSlotsAndFirstTitles) {
    Names n;
    Token a = token(), b = token(), c = token();
    n.draw(a, "Stats");
    n.draw(b, "Stats");
    n.draw(c, "Stats");
    EXPECT_EQ(n.names.slotOf(c), 1);
    a.reset();
    b.reset();
    n.names.releaseDeleted();
    // The lowest free slot first; the first title's window for the next element of that title.
    const Token next = token(), d = token();
    EXPECT_EQ(n.draw(next, "Stats").name, "Stats");
    EXPECT_EQ(n.draw(d, "Stats").name, "Stats###quarn.pool.0");
    EXPECT_EQ(n.names.poolSize(), 2);
    // Until the next release, a deleted token's address names no one.
    Token e = token();
    n.draw(e, "Late");
    e.reset();
    const Token f = token();
    EXPECT_EQ(n.names.slotOf(f), 2);
}

TEST(WindowNames, NewFirstTitlesAreBounded) {
    Names n;
    std::vector<Token> live;
    for (int i = 0; i < 3; ++i) {
        live.push_back(token());
        EXPECT_EQ(n.draw(live.back(), "Battle " + std::to_string(i)).name, "Battle " + std::to_string(i));
    }
    // The budget of 3 new names is spent: made and deleted under new titles, elements share one slot.
    for (int i = 3; i < 1000; ++i) {
        Token t = token();
        EXPECT_EQ(n.draw(t, "Battle " + std::to_string(i)).name, "Battle " + std::to_string(i) + "###quarn.pool.0");
        t.reset();
        n.names.releaseDeleted();
    }
    EXPECT_EQ(n.windows.size(), 4u);
    // A title whose window exists costs nothing.
    live.erase(live.begin());
    n.names.releaseDeleted();
    EXPECT_EQ(n.draw(token(), "Battle 0").name, "Battle 0");
}

TEST(WindowNames, ATitleTooLongToShowDrawsCutInAPoolWindow) {
    Names n;
    const std::string longTitle = std::string(maxShownTitleBytes, 'a') + "b";
    const WindowChoice choice = n.draw(token(), longTitle);
    EXPECT_EQ(choice.name, std::string(maxShownTitleBytes, 'a') + "###quarn.pool.0");
    EXPECT_EQ(n.draw(token(), std::string(maxShownTitleBytes, 'a')).name, std::string(maxShownTitleBytes, 'a'));
}

TEST(WindowNames, ShownTitles) {
    struct Case {
        std::string title;
        std::size_t maxBytes;
        std::string shown;
    };
    const std::string e = "\xC3\xA9";  // é, two bytes
    for (const Case& c : std::vector<Case>{{"Army", 10, "Army"},
                                           {"Army##2", 10, "Army"},
                                           {"Army###2", 10, "Army"},
                                           {"##hidden", 10, ""},
                                           {"abcdef", 3, "abc"},
                                           {"ab" + e + "c", 3, "ab"},
                                           {"ab" + e + "c", 4, "ab" + e},
                                           {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
                                           {"\x80\x80\x80", 2, ""}})
        EXPECT_EQ(shownTitle(c.title, c.maxBytes), c.shown) << c.title << " " << c.maxBytes;
    EXPECT_EQ(windowIdentity("a###b###c"), "###c");
    EXPECT_EQ(windowIdentity("a##b"), "a##b");
}

} // namespace
