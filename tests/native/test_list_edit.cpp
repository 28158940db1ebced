// Index and slice edits behind the Python list type of units.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/ListEdit.h"

namespace {

// Builds 0, 1, …, n-1, so each item equals its own index and a slice's expected items read
// directly as indices.
std::vector<int> upTo(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

} // namespace

// For a size of 3, index -1 resolves to 3 + (-1) = 2 and -3 to 0, while -4 or 3 give no index
// instead of throwing; an empty list has no valid index at all.
TEST(ListEdit, ItemIndexCountsNegativeIndicesFromTheEnd) {
    struct Case {
        const char* name;
        std::ptrdiff_t index;
        std::size_t size;
        std::optional<std::size_t> want;
    };
    const Case cases[] = {
        {"first", 0, 3, 0},
        {"last", 2, 3, 2},
        {"one past the end", 3, 3, std::nullopt},
        {"last from the end", -1, 3, 2},
        {"first from the end", -3, 3, 0},
        {"before the first", -4, 3, std::nullopt},
        {"in an empty list", 0, 0, std::nullopt},
        {"from the end of an empty list", -1, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(listedit::itemIndex(c.index, c.size), c.want) << c.name;
}

// Slices as Python resolves them for a list of six: v[a:b:c] of the names.
TEST(ListEdit, SlicesReadReplaceAndEraseTheSameItemsWhateverTheirStep) {
    struct Case {
        const char* name;
        // Given as start, step and length, already resolved: [1:4] on six items is start 1, step
        // 1, three items.
        listedit::Slice slice;
        std::vector<int> items;  // in slice order
        std::vector<int> left;   // after erasing them
    };
    // [::-1] resolves to start 5, step -1, length 6; [4:0:-3] takes 4 and then 1, since the stop 0
    // is excluded.
    const Case cases[] = {
        {"[1:4]", {1, 1, 3}, {1, 2, 3}, {0, 4, 5}},
        {"[::2]", {0, 2, 3}, {0, 2, 4}, {1, 3, 5}},
        {"[1::2]", {1, 2, 3}, {1, 3, 5}, {0, 2, 4}},
        {"[::-1]", {5, -1, 6}, {5, 4, 3, 2, 1, 0}, {}},
        {"[::-2]", {5, -2, 3}, {5, 3, 1}, {0, 2, 4}},
        {"[4:0:-3]", {4, -3, 2}, {4, 1}, {0, 2, 3, 5}},
        {"[::10]", {0, 10, 1}, {0}, {1, 2, 3, 4, 5}},
        {"[5:]", {5, 1, 1}, {5}, {0, 1, 2, 3, 4}},
        {"[3:3]", {3, 1, 0}, {}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        const std::vector<int> v = upTo(6);
        EXPECT_EQ(listedit::copySlice(v, c.slice), c.items) << c.name;

        std::vector<int> erased = v;
        std::vector<int> removed = listedit::eraseSlice(erased, c.slice);
        EXPECT_EQ(erased, c.left) << c.name;
        // Only which items eraseSlice hands back is checked, not their order, so both sides are
        // sorted.
        std::sort(removed.begin(), removed.end());
        std::vector<int> sortedItems = c.items;
        std::sort(sortedItems.begin(), sortedItems.end());
        EXPECT_EQ(removed, sortedItems) << c.name;

        std::vector<int> assigned = v;
        std::vector<int> values(c.items.size());
        // Values from 100 up differ from every original item, so reading the slice back proves
        // each slot was written; assignSlice must return the replaced items in slice order.
        std::iota(values.begin(), values.end(), 100);
        EXPECT_EQ(listedit::assignSlice(assigned, c.slice, values), c.items) << c.name;
        EXPECT_EQ(listedit::copySlice(assigned, c.slice), values) << c.name;
    }
}

// {4, 1, 3} would reach index 6 and {1, -1, 3} index -1, so each case fails its bounds check on
// six items.
TEST(ListEdit, EditsThatDoNotFitTheListThrowAndLeaveItWhole) {
    struct Case {
        const char* name;
        listedit::Slice slice;
    };
    // Slices resolved against a longer list than the one edited.
    const Case cases[] = {
        {"start past the end", {6, 1, 1}},
        {"runs past the end", {4, 1, 3}},
        {"negative start", {-1, 1, 1}},
        {"steps below the first", {1, -1, 3}},
        {"zero step", {0, 0, 2}},
    };
    for (const Case& c : cases) {
        std::vector<int> v = upTo(6);
        EXPECT_THROW(listedit::copySlice(v, c.slice), std::out_of_range) << c.name;
        EXPECT_THROW(listedit::eraseSlice(v, c.slice), std::out_of_range) << c.name;
        // The values match the slice's length, so only the range, not a size mismatch, can cause
        // the throw.
        EXPECT_THROW(listedit::assignSlice(v, c.slice, std::vector<int>(c.slice.length)), std::out_of_range) << c.name;
        EXPECT_EQ(v, upTo(6)) << c.name;
    }
    std::vector<int> v = upTo(3);
    // Two slots but one value is a length_error, distinct from the out_of_range of a bad index.
    EXPECT_THROW(listedit::assignSlice(v, {0, 1, 2}, std::vector<int>{7}), std::length_error);
    EXPECT_THROW(listedit::takeItem(v, 3), std::out_of_range);
    EXPECT_EQ(v, upTo(3));
}

// What an edit removes is handed back alive, and nothing the list still holds is released.
TEST(ListEdit, RemovedItemsAreHandedBackAndTheListHoldsNoEmptySlot) {
    std::vector<std::shared_ptr<int>> v;
    for (int i = 0; i < 6; ++i) v.push_back(std::make_shared<int>(i));
    const std::vector<std::shared_ptr<int>> all = v;

    // Start 5, step -2, three items removes 5, 3 and 1, leaving 0, 2, 4 packed with no empty slot.
    const auto removed = listedit::eraseSlice(v, {5, -2, 3});
    ASSERT_EQ(v.size(), 3u);
    for (const auto& item : v) ASSERT_TRUE(item);
    EXPECT_EQ(*v[0] + *v[1] + *v[2], 0 + 2 + 4);
    // One count is held by `removed` and one by `all`, so the items were handed back rather than
    // destroyed.
    for (const auto& item : removed) EXPECT_EQ(item.use_count(), 2);  // here and in `all`

    // After the erase, index 1 holds the item 2.
    const auto taken = listedit::takeItem(v, 1);
    EXPECT_EQ(*taken, 2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(v[0] && v[1]);
}
