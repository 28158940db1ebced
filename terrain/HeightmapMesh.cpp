/*
 * Turns a HeightmapGrid into a drawable triangle mesh, plus one index list per texture id. Each
 * cell gets six mesh vertices of its own, forming two triangles. They are stored in one float
 * buffer of three blocks: positions (3 floats each), then normals (3), then colours (4).
 * buildVertices and buildIndexLists process the whole grid. updateVertices refreshes normals,
 * rewrites the affected cells and returns byte ranges to upload; updateIndexLists splices a cell
 * area into each id's list. The partial updates write into the buffer laid out by the last
 * buildVertices.
 */
#include "terrain/HeightmapMesh.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

const std::array<float, 256>& unitBytes() {
    // Entry i holds i/255, so a colour byte becomes a float in [0, 1] by table lookup; 255 maps to
    // 1.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[std::size_t(i)] = float(i) / 255.f;
        return t;
    }();
    return table;
}

// Appends the six indices of each cell from first to end to the list of its id.
void appendCells(const std::vector<int32_t>& ids, std::size_t first, std::size_t end, HeightmapMesh::IndexLists& lists) {
    // Neighbouring cells mostly share an id: skip the hash lookup while it repeats.
    std::vector<uint32_t>* list = nullptr;
    int32_t listID = 0;
    for (std::size_t c = first; c < end; ++c) {
        const int32_t id = ids[c];
        if (!list || id != listID) {
            // operator[] creates the list the first time an id appears.
            list = &lists[id];
            listID = id;
        }
        const uint32_t v = uint32_t(6 * c);
        for (uint32_t k = 0; k < 6; ++k) list->push_back(v + k);
    }
}

} // namespace

std::size_t HeightmapMesh::meshVerticesFor(std::size_t cells) {
    // Indices are 32-bit: the last one, 6 * cells - 1, must fit.
    const std::size_t maxCells = (std::size_t(UINT32_MAX) + 1) / 6;
    if (cells > maxCells)
        throw std::length_error("Heightmap of " + std::to_string(cells) + " cells is too large, at most " +
                                std::to_string(maxCells) + " cells can be drawn");
    return 6 * cells;
}

void HeightmapMesh::buildVertices(const HeightmapGrid& grid) {
    const glm::ivec2 nc = grid.getNbCells();
    // Zero or negative cell counts count as no cells at all.
    const std::size_t cells = (nc.x < 1 || nc.y < 1) ? 0 : std::size_t(nc.x) * std::size_t(nc.y);
    const std::size_t n = meshVerticesFor(cells);
    // Ten floats per mesh vertex: 3 for position, 3 for normal and 4 for colour.
    vertices.resize(10 * n);  // keeps the capacity of earlier rebuilds
    nbMeshVertices = n;
    if (n == 0) return;
    writeCells(grid, grid.allCells());
}

HeightmapMesh::Area HeightmapMesh::cellsToRewrite(const HeightmapGrid& grid, const Area& changed) {
    // Changing a vertex's height also changes its neighbours' normals, so the area grows by one
    // vertex first. For example, vertex (5,5) grows to vertices 4..6, which touch cells 3..6 on
    // each axis: 16 cells.
    return grid.cellsAround(changed.grown(1, grid.getNbVertices()));
}

std::vector<HeightmapMesh::ByteRange> HeightmapMesh::updateVertices(HeightmapGrid& grid, const Area& changed) {
    // The normals are recomputed first because writeCells reads them.
    grid.computeNormals(changed);
    return rewriteCells(grid, cellsToRewrite(grid, changed));
}

std::vector<HeightmapMesh::ByteRange> HeightmapMesh::rewriteCells(const HeightmapGrid& grid, const Area& cells) {
    std::vector<ByteRange> ranges;
    const Area area = cells.grown(0, grid.getNbCells());
    if (area.empty() || nbMeshVertices == 0) return ranges;
    writeCells(grid, area);
    const std::size_t cy = std::size_t(grid.getNbCells().y);
    // One run covers cells first to end. Each block gets its own byte range: 12 bytes per position
    // or normal and 16 per colour, with 6 mesh vertices per cell.
    auto run = [&](std::size_t first, std::size_t end) {
        const std::size_t v = 6 * first, count = 6 * (end - first);
        ranges.push_back({12 * v, 12 * count});
        ranges.push_back({normalsOffset() + 12 * v, 12 * count});
        ranges.push_back({colorsOffset() + 16 * v, 16 * count});
    };
    // An area that spans whole columns is one contiguous stretch of cells; otherwise each column
    // gets its own run.
    if (area.lo.y == 0 && std::size_t(area.hi.y) == cy)
        run(std::size_t(area.lo.x) * cy, std::size_t(area.hi.x) * cy);
    else
        for (int x = area.lo.x; x < area.hi.x; ++x)
            run(std::size_t(x) * cy + std::size_t(area.lo.y), std::size_t(x) * cy + std::size_t(area.hi.y));
    return ranges;
}

void HeightmapMesh::writeCells(const HeightmapGrid& grid, const Area& cells) {
    const glm::ivec2 nc = grid.getNbCells();
    const std::size_t n = nbMeshVertices;
    const std::vector<float>& h = grid.getHeights();
    const std::vector<HeightmapGrid::Rgba>& colors = grid.getColors();
    const std::vector<glm::vec3>& vn = grid.getVertexNormals();
    const std::vector<glm::vec3>& cn = grid.getCellNormals();
    const bool smoothN = grid.getSmoothNormals(), smoothC = grid.getSmoothColors();
    const std::array<float, 256>& unit = unitBytes();

    const std::size_t ny = std::size_t(nc.y) + 1;
    // Grid corner of each mesh vertex of a cell, as offsets (dx, dy).
    static const int corner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    for (int x = cells.lo.x; x < cells.hi.x; ++x) {
        std::size_t c = std::size_t(x) * std::size_t(nc.y) + std::size_t(cells.lo.y);
        // Each cell takes 18 floats of positions, 18 of normals and 24 of colours.
        float* pos = vertices.data() + 18 * c;
        float* nrm = vertices.data() + 3 * n + 18 * c;
        float* col = vertices.data() + 6 * n + 24 * c;
        for (int y = cells.lo.y; y < cells.hi.y; ++y, ++c) {
            const std::size_t v00 = std::size_t(x) * ny + std::size_t(y);
            const glm::vec3& cellNormal = cn[c];
            // Flat colouring uses the lower corner vertex's colour, as getColor does.
            const HeightmapGrid::Rgba& cellColor = colors[v00];
            for (const auto& k : corner) {
                const std::size_t v = v00 + std::size_t(k[0]) * ny + std::size_t(k[1]);
                pos[0] = float(x + k[0]);
                pos[1] = float(y + k[1]);
                pos[2] = h[v];
                const glm::vec3& nv = smoothN ? vn[v] : cellNormal;
                nrm[0] = nv.x;
                nrm[1] = nv.y;
                nrm[2] = nv.z;
                const HeightmapGrid::Rgba& cv = smoothC ? colors[v] : cellColor;
                col[0] = unit[cv.r];
                col[1] = unit[cv.g];
                col[2] = unit[cv.b];
                col[3] = unit[cv.a];
                pos += 3;
                nrm += 3;
                col += 4;
            }
        }
    }
}

void HeightmapMesh::buildIndexLists(const HeightmapGrid& grid) {
    // The lists are emptied but kept so their storage can be reused; the ones still empty after
    // the refill are erased.
    for (auto& entry : indexLists) entry.second.clear();
    const glm::ivec2 nc = grid.getNbCells();
    const std::size_t cells = (nc.x < 1 || nc.y < 1) ? 0 : std::size_t(nc.x) * std::size_t(nc.y);
    // Called only for its size check.
    meshVerticesFor(cells);
    appendCells(grid.getTextureIDs(), 0, cells, indexLists);
    for (auto it = indexLists.begin(); it != indexLists.end();) {
        if (it->second.empty())
            it = indexLists.erase(it);
        else
            ++it;
    }
}

std::vector<HeightmapMesh::IndexRange> HeightmapMesh::updateIndexLists(const HeightmapGrid& grid, const Area& cells) {
    std::vector<IndexRange> changes;
    const Area area = cells.grown(0, grid.getNbCells());
    if (area.empty()) return changes;
    // Cell order is x-major: the area's cells lie between its first and its last.
    const std::size_t first = grid.cellIndex(area.lo.x, area.lo.y);
    // The span can include cells outside the area. For example, with 4 cells per column and area x
    // 1..3, y 1..2, it runs from cell 5 to cell 9, including cells 7 and 8. All of them are
    // rebuilt from the current ids.
    const std::size_t end = grid.cellIndex(area.hi.x - 1, area.hi.y - 1) + 1;
    IndexLists middles;
    appendCells(grid.getTextureIDs(), first, end, middles);
    static const std::vector<uint32_t> none;
    // Every id in the span gets a list, so the loop below also reaches ids that are new.
    for (const auto& entry : middles) indexLists[entry.first];  // lists of new ids
    for (auto it = indexLists.begin(); it != indexLists.end();) {
        std::vector<uint32_t>& old = it->second;
        const auto found = middles.find(it->first);
        const std::vector<uint32_t>& middle = found == middles.end() ? none : found->second;
        // The old entries of the cells from first to end.
        const auto from = std::lower_bound(old.begin(), old.end(), uint32_t(6 * first));
        const auto to = std::lower_bound(from, old.end(), uint32_t(6 * end));
        const std::size_t at = std::size_t(from - old.begin()), was = std::size_t(to - from);
        if (was == 0 && middle.empty()) {
            ++it;
            continue;
        }
        const bool sameLength = was == middle.size();
        // A list whose entries are unchanged reports nothing.
        if (sameLength && std::equal(middle.begin(), middle.end(), from)) {
            ++it;
            continue;
        }
        if (sameLength)
            std::copy(middle.begin(), middle.end(), from);
        else {
            old.erase(from, to);
            old.insert(old.begin() + std::ptrdiff_t(at), middle.begin(), middle.end());
        }
        // A list that has become empty is erased without reporting a change.
        if (old.empty()) {
            it = indexLists.erase(it);
            continue;
        }
        // Entries after the middle moved when its length changed.
        changes.push_back({it->first, at, sameLength ? middle.size() : old.size() - at});
        ++it;
    }
    return changes;
}
