#include "units/Visibility.h"

#include <algorithm>
#include <cmath>

void VisibilityGrid::clear() {
    entries.clear();
    sealedCount = 0;
}

void VisibilityGrid::seal() {
    const std::size_t n = entries.size();
    if (n == sealedCount) return;
    // A bucket an entry or more: there are fewer cells than entries, so distinct cells seldom share one.
    std::size_t buckets = 64;
    while (buckets < n) buckets *= 2;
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
    const int32_t lastCell = std::isnan(last) ? -1 : visibilityTruncCell(last);
    hi = std::min(c + 1, lastCell);
}
