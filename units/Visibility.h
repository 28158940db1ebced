#pragma once
// Per observer type, a uniform grid of the units it can see. Cells are keyed by their integer
// coordinates and chained in a bucket table kept between rebuilds, so a rebuild allocates nothing
// once the table has grown to the number of units.
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/vec2.hpp>

class VisibilityGrid {
public:
    // Cell of p for cell edge s: truncation toward zero of p / s, saturated far outside any map.
    // False for a position that has no cell (not a number).
    static bool cellOf(glm::vec2 p, float s, int32_t& cx, int32_t& cy);

    // Drops every entry; the storage stays.
    void clear();
    // Appends entry `id` to cell (cx, cy), after the entries already in that cell.
    void insert(int32_t cx, int32_t cy, uint32_t id);
    std::size_t size() const { return entries.size(); }

    // Calls f(id) for each entry of cell (cx, cy), in insertion order.
    template <typename F>
    void forEachInCell(int32_t cx, int32_t cy, F&& f) const {
        if (heads.empty()) return;
        for (int32_t e = heads[bucketOf(cx, cy)]; e >= 0; e = entries[std::size_t(e)].next) {
            const Entry& entry = entries[std::size_t(e)];
            if (entry.cx == cx && entry.cy == cy) f(entry.id);
        }
    }

    // Whether any unit was put into cell (cx, cy).
    bool hasCell(int32_t cx, int32_t cy) const;

private:
    struct Entry {
        int32_t cx, cy;
        uint32_t id;
        int32_t next;
    };
    std::size_t bucketOf(int32_t cx, int32_t cy) const {
        const uint32_t h = uint32_t(cx) * 0x9E3779B1u ^ uint32_t(cy) * 0x85EBCA77u;
        return std::size_t((h ^ (h >> 15)) & uint32_t(heads.size() - 1));
    }
    void grow();

    std::vector<Entry> entries;
    std::vector<int32_t> heads;  // first entry of each bucket, -1 when empty; power-of-two size
    std::vector<int32_t> tails;  // last entry of each bucket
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
