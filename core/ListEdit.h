#pragma once
// Index and slice edits of a std::vector behind a Python list type. The bound methods resolve a
// Python index or slice against the list's length as it is once every bit of Python code of the
// call (an __index__, a generator) has run, then edit here without running any: an edit either
// fits the list or throws, and what it removes is handed back for the caller to release once the
// list is whole again, since releasing an item may run Python code that uses the list.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace listedit {

// A slice as Python resolves it against a length (PySlice_AdjustIndices): the first position, the
// step (never 0) and the number of items.
struct Slice {
    std::ptrdiff_t start = 0;
    std::ptrdiff_t step = 1;
    std::size_t length = 0;
};

// Python's item index: a negative one counts from the end. None when it names no item.
inline std::optional<std::size_t> itemIndex(std::ptrdiff_t i, std::size_t size) {
    const auto n = static_cast<std::ptrdiff_t>(size);
    if (i < 0) i += n;
    if (i < 0 || i >= n) return std::nullopt;
    return static_cast<std::size_t>(i);
}

// Whether every position of the slice lies in a list of `size` items.
inline bool fits(const Slice& s, std::size_t size) {
    if (s.length == 0) return true;
    if (s.step == 0) return false;
    const auto n = static_cast<std::ptrdiff_t>(size);
    const auto last = s.start + static_cast<std::ptrdiff_t>(s.length - 1) * s.step;
    return s.start >= 0 && s.start < n && last >= 0 && last < n;
}

inline void requireFit(const Slice& s, std::size_t size) {
    if (!fits(s, size)) throw std::out_of_range("The slice does not fit the list");
}

// The slice's items, in slice order.
template <typename T>
std::vector<T> copySlice(const std::vector<T>& v, const Slice& s) {
    requireFit(s, v.size());
    std::vector<T> out;
    out.reserve(s.length);
    for (std::size_t k = 0; k < s.length; ++k) out.push_back(v[static_cast<std::size_t>(s.start + static_cast<std::ptrdiff_t>(k) * s.step)]);
    return out;
}

// Puts values[k] at the slice's k-th position; `values` holds as many items as the slice. Returns
// the items replaced.
template <typename T>
std::vector<T> assignSlice(std::vector<T>& v, const Slice& s, std::vector<T> values) {
    requireFit(s, v.size());
    if (values.size() != s.length) throw std::length_error("The slice and the values differ in length");
    for (std::size_t k = 0; k < s.length; ++k)
        std::swap(v[static_cast<std::size_t>(s.start + static_cast<std::ptrdiff_t>(k) * s.step)], values[k]);
    return values;
}

// Removes the slice's items, the others keeping their order. Returns the items removed, in list
// order.
template <typename T>
std::vector<T> eraseSlice(std::vector<T>& v, const Slice& s) {
    requireFit(s, v.size());
    std::vector<T> removed;
    if (s.length == 0) return removed;
    // The same positions walked upwards.
    const std::size_t step = static_cast<std::size_t>(s.step < 0 ? -s.step : s.step);
    const std::size_t first = static_cast<std::size_t>(
        s.step < 0 ? s.start + static_cast<std::ptrdiff_t>(s.length - 1) * s.step : s.start);
    const std::size_t last = first + (s.length - 1) * step;
    removed.reserve(s.length);
    std::size_t kept = first;
    for (std::size_t i = first; i < v.size(); ++i) {
        if (i <= last && (i - first) % step == 0)
            removed.push_back(std::move(v[i]));
        else
            v[kept++] = std::move(v[i]);
    }
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(kept), v.end());
    return removed;
}

// Removes item i (a position in the list) and returns it.
template <typename T>
T takeItem(std::vector<T>& v, std::size_t i) {
    if (i >= v.size()) throw std::out_of_range("The index does not fit the list");
    T item = std::move(v[i]);
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    return item;
}

} // namespace listedit
