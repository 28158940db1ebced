#pragma once
// Per observer type, a uniform grid of the units it can see. Cells are keyed by their integer
// coordinates and hashed into buckets; a rebuild lays each bucket's entries side by side, with
// the units' positions, so that a query reads a few short runs of memory. Storage is kept
// between rebuilds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

// Truncation toward zero, saturated at 2^30: cells this far out lie beyond every map, and
// saturating there keeps c - 1 and c + 1 in range.
inline int32_t visibilityTruncCell(float v) {
    constexpr float cellLimit = 1073741824.f;
    if (v >= cellLimit) return int32_t(cellLimit);
    if (v <= -cellLimit) return -int32_t(cellLimit);
    return int32_t(v);
}

class VisibilityGrid {
public:
    // One listing of a unit: its cell, its id and where it stood when listed.
    struct Entry {
        int32_t cx, cy;
        uint32_t id;
        float x, y;
    };

    // Cell of p for cell edge s: truncation toward zero of p / s, saturated far outside any map.
    // False for a position that has no cell (not a number).
    static bool cellOf(glm::vec2 p, float s, int32_t& cx, int32_t& cy) {
        const float x = p.x / s, y = p.y / s;
        if (std::isnan(x) || std::isnan(y)) return false;
        cx = visibilityTruncCell(x);
        cy = visibilityTruncCell(y);
        return true;
    }

    // Drops every entry; the storage stays.
    void clear();
    // Appends entry `id`, standing at p, to cell (cx, cy), after the entries already in that cell.
    void insert(int32_t cx, int32_t cy, uint32_t id, glm::vec2 p = glm::vec2(0.f)) {
        entries.push_back(Entry{cx, cy, id, p.x, p.y});
    }
    // Groups the entries inserted since the last seal by bucket, so that a cell's entries lie
    // side by side; entries not yet sealed are found too, only more slowly.
    void seal();
    // Seals when many entries were inserted one by one since the last seal.
    void sealIfLong() {
        if (entries.size() - sealedCount > std::max<std::size_t>(256, sealedCount / 4)) seal();
    }
    std::size_t size() const { return entries.size(); }

    // Calls f(entry) for each entry of cell (cx, cy), in insertion order.
    template <typename F>
    void forEachInCell(int32_t cx, int32_t cy, F&& f) const {
        if (sealedCount > 0) {
            const std::size_t b = bucketOf(cx, cy);
            for (uint32_t e = bucketStart[b], end = bucketStart[b + 1]; e < end; ++e) {
                const Entry& entry = sorted[e];
                if (entry.cx == cx && entry.cy == cy) f(entry);
            }
        }
        for (std::size_t e = sealedCount; e < entries.size(); ++e) {
            const Entry& entry = entries[e];
            if (entry.cx == cx && entry.cy == cy) f(entry);
        }
    }

    // Whether any unit was put into cell (cx, cy).
    bool hasCell(int32_t cx, int32_t cy) const;

private:
    std::size_t bucketOf(int32_t cx, int32_t cy) const {
        const uint32_t h = uint32_t(cx) * 0x9E3779B1u ^ uint32_t(cy) * 0x85EBCA77u;
        return std::size_t((h ^ (h >> 15)) & bucketMask);
    }

    std::vector<Entry> entries;  // insertion order; the first sealedCount are also in `sorted`
    std::size_t sealedCount = 0;
    std::vector<Entry> sorted;             // the sealed entries by bucket, insertion order within
    std::vector<uint32_t> bucketStart;     // bucket b's entries: sorted[bucketStart[b], bucketStart[b + 1])
    std::vector<uint32_t> entryBuckets;    // scratch of seal
    uint32_t bucketMask = 0;
};

struct VisibilityInfo {
    std::vector<int32_t> visibleTypes;
    float gridCellSize = 0.f;
    float lineOfSight = 0.f;
    // Entry ids index the manager's list of the units held by the grids.
    VisibilityGrid grid;
};

// Inclusive cell range of a query around cell c on an axis whose largest map coordinate is
// `extent`: from max(c - 1, 0) to min(c + 1, trunc(extent / s)). Empty when lo > hi.
void visibilityCellRange(int32_t c, int32_t extent, float s, int32_t& lo, int32_t& hi);
