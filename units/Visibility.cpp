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
    sealedCount = 0;
}

void VisibilityGrid::insert(int32_t cx, int32_t cy, uint32_t id, glm::vec2 p) {
    entries.push_back(Entry{cx, cy, id, p.x, p.y});
}

void VisibilityGrid::seal() {
    const std::size_t n = entries.size();
    if (n == sealedCount) return;
    // About two buckets an entry keeps collisions of distinct cells rare.
    std::size_t buckets = 64;
    while (buckets < 2 * n) buckets *= 2;
    bucketMask = uint32_t(buckets - 1);
    bucketStart.assign(buckets + 1, 0);
    entryBuckets.resize(n);
    for (std::size_t e = 0; e < n; ++e) {
        const uint32_t b = uint32_t(bucketOf(entries[e].cx, entries[e].cy));
        entryBuckets[e] = b;
        ++bucketStart[b + 1];
    }
    for (std::size_t b = 0; b < buckets; ++b) bucketStart[b + 1] += bucketStart[b];
    // A stable scatter: within a bucket, entries stay in insertion order.
    sorted.resize(n);
    for (std::size_t e = 0; e < n; ++e) sorted[bucketStart[entryBuckets[e]]++] = entries[e];
    // The scatter moved each start to the next bucket's: shift them back.
    for (std::size_t b = buckets; b > 0; --b) bucketStart[b] = bucketStart[b - 1];
    bucketStart[0] = 0;
    sealedCount = n;
}

bool VisibilityGrid::hasCell(int32_t cx, int32_t cy) const {
    bool found = false;
    forEachInCell(cx, cy, [&](const Entry&) { found = true; });
    return found;
}

void visibilityCellRange(int32_t c, int32_t extent, float s, int32_t& lo, int32_t& hi) {
    lo = std::max(c - 1, 0);
    const float last = float(extent) / s;
    const int32_t lastCell = std::isnan(last) ? -1 : truncCell(last);
    hi = std::min(c + 1, lastCell);
}
