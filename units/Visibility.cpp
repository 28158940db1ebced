#include "units/Visibility.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells this far out lie beyond every map; saturating there keeps c - 1 and c + 1 in range.
constexpr float cellLimit = 1073741824.f;  // 2^30

int32_t truncCell(float v) {
    if (v >= cellLimit) return int32_t(cellLimit);
    if (v <= -cellLimit) return -int32_t(cellLimit);
    return int32_t(v);
}

} // namespace

bool VisibilityGrid::cellOf(glm::vec2 p, float s, int32_t& cx, int32_t& cy) {
    const float x = p.x / s, y = p.y / s;
    if (std::isnan(x) || std::isnan(y)) return false;
    cx = truncCell(x);
    cy = truncCell(y);
    return true;
}

void VisibilityGrid::clear() {
    entries.clear();
    std::fill(heads.begin(), heads.end(), -1);
}

void VisibilityGrid::grow() {
    std::size_t n = std::max<std::size_t>(heads.size(), 64);
    while (n < 2 * (entries.size() + 1)) n *= 2;
    heads.assign(n, -1);
    tails.assign(n, -1);
    // Re-chained in entry order, which keeps every cell's insertion order.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        Entry& entry = entries[e];
        entry.next = -1;
        const std::size_t b = bucketOf(entry.cx, entry.cy);
        if (heads[b] < 0) heads[b] = int32_t(e);
        else entries[std::size_t(tails[b])].next = int32_t(e);
        tails[b] = int32_t(e);
    }
}

void VisibilityGrid::insert(int32_t cx, int32_t cy, uint32_t id) {
    if (2 * (entries.size() + 1) > heads.size()) grow();
    const int32_t e = int32_t(entries.size());
    entries.push_back(Entry{cx, cy, id, -1});
    const std::size_t b = bucketOf(cx, cy);
    // tails are only meaningful for buckets whose head is set.
    if (heads[b] < 0) heads[b] = e;
    else entries[std::size_t(tails[b])].next = e;
    tails[b] = e;
}

bool VisibilityGrid::hasCell(int32_t cx, int32_t cy) const {
    bool found = false;
    forEachInCell(cx, cy, [&](uint32_t) { found = true; });
    return found;
}

void visibilityCellRange(int32_t c, int32_t extent, float s, int32_t& lo, int32_t& hi) {
    lo = std::max(c - 1, 0);
    const float last = float(extent) / s;
    const int32_t lastCell = std::isnan(last) ? -1 : truncCell(last);
    hi = std::min(c + 1, lastCell);
}
