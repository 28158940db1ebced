#pragma once
// The CPU side of the terrain mesh: six unshared vertices per cell in three tightly packed
// blocks (positions, normals, colours) and one index list per texture id. The storage is kept
// between rebuilds so that editing a large map does not reallocate every frame.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "terrain/HeightmapGrid.h"

class HeightmapMesh {
public:
    using IndexLists = std::unordered_map<int32_t, std::vector<uint32_t>>;

    // Fills the vertex blocks from the grid, whose normals must be current.
    void buildVertices(const HeightmapGrid& grid);
    // Rebuilds the index list of every texture id present; ids no longer present are dropped.
    void buildIndexLists(const HeightmapGrid& grid);

    std::size_t meshVertexCount() const { return nbMeshVertices; }
    // Blocks in bytes: positions at 0, normals at 12 N, colours at 24 N; 40 N in all.
    std::size_t normalsOffset() const { return 12 * nbMeshVertices; }
    std::size_t colorsOffset() const { return 24 * nbMeshVertices; }
    std::size_t byteSize() const { return 40 * nbMeshVertices; }
    const float* vertexData() const { return vertices.data(); }

    const IndexLists& getIndexLists() const { return indexLists; }

    // Mesh vertices of a grid of that many cells; length error past 32-bit indices.
    static std::size_t meshVerticesFor(std::size_t cells);

private:
    std::size_t nbMeshVertices = 0;
    std::vector<float> vertices;
    IndexLists indexLists;
};
