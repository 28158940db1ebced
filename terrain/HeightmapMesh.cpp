#include "terrain/HeightmapMesh.h"

#include <array>
#include <stdexcept>

namespace {

const std::array<float, 256>& unitBytes() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[std::size_t(i)] = float(i) / 255.f;
        return t;
    }();
    return table;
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
    const std::size_t cells = (nc.x < 1 || nc.y < 1) ? 0 : std::size_t(nc.x) * std::size_t(nc.y);
    const std::size_t n = meshVerticesFor(cells);
    vertices.resize(10 * n);  // keeps the capacity of earlier rebuilds
    nbMeshVertices = n;
    if (n == 0) return;

    const std::vector<float>& h = grid.getHeights();
    const std::vector<HeightmapGrid::Rgba>& colors = grid.getColors();
    const std::vector<glm::vec3>& vn = grid.getVertexNormals();
    const std::vector<glm::vec3>& cn = grid.getCellNormals();
    const bool smoothN = grid.getSmoothNormals(), smoothC = grid.getSmoothColors();
    const std::array<float, 256>& unit = unitBytes();

    float* pos = vertices.data();
    float* nrm = pos + 3 * n;
    float* col = pos + 6 * n;
    const std::size_t ny = std::size_t(nc.y) + 1;
    // Grid corner of each mesh vertex of a cell, as offsets (dx, dy).
    static const int corner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    std::size_t c = 0;
    for (int x = 0; x < nc.x; ++x) {
        for (int y = 0; y < nc.y; ++y, ++c) {
            const std::size_t v00 = std::size_t(x) * ny + std::size_t(y);
            const glm::vec3& cellNormal = cn[c];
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
    for (auto& entry : indexLists) entry.second.clear();
    const glm::ivec2 nc = grid.getNbCells();
    const std::size_t cells = (nc.x < 1 || nc.y < 1) ? 0 : std::size_t(nc.x) * std::size_t(nc.y);
    meshVerticesFor(cells);
    const std::vector<int32_t>& ids = grid.getTextureIDs();
    // Neighbouring cells mostly share an id: skip the hash lookup while it repeats.
    std::vector<uint32_t>* list = nullptr;
    int32_t listID = 0;
    for (std::size_t c = 0; c < cells; ++c) {
        const int32_t id = ids[c];
        if (!list || id != listID) {
            list = &indexLists[id];
            listID = id;
        }
        const uint32_t first = uint32_t(6 * c);
        for (uint32_t k = 0; k < 6; ++k) list->push_back(first + k);
    }
    for (auto it = indexLists.begin(); it != indexLists.end();) {
        if (it->second.empty())
            it = indexLists.erase(it);
        else
            ++it;
    }
}
