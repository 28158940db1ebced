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
    using Area = HeightmapGrid::Area;
    // Bytes of the vertex blocks to upload.
    struct ByteRange {
        std::size_t offset, size;
    };
    // Entries [first, first + count) of the list of `id` that differ from before.
    struct IndexRange {
        int32_t id;
        std::size_t first, count;
    };

    // Fills the vertex blocks from the grid, whose normals must be current.
    void buildVertices(const HeightmapGrid& grid);
    // After writes to the vertices of `changed`: recomputes the grid's normals that they enter and
    // rewrites the cells that they reach; returns the bytes of the vertex blocks that changed.
    std::vector<ByteRange> updateVertices(HeightmapGrid& grid, const Area& changed);
    // Rewrites the vertices of the cells of `cells` from the grid, whose normals there must be
    // current, in blocks already built for this grid's size; returns the bytes that changed, one
    // run of cells per column, or one run when the area spans whole columns.
    std::vector<ByteRange> rewriteCells(const HeightmapGrid& grid, const Area& cells);
    // Cells whose vertices the written vertices of `changed` enter: through their positions and
    // colours, and the normals that their heights enter.
    static Area cellsToRewrite(const HeightmapGrid& grid, const Area& changed);

    // Rebuilds the index list of every texture id present; ids no longer present are dropped.
    void buildIndexLists(const HeightmapGrid& grid);
    // Rebuilds the lists' entries of the cells from the first of `cells` to the last in cell
    // order, keeping the others; returns what changed in each list still present.
    std::vector<IndexRange> updateIndexLists(const HeightmapGrid& grid, const Area& cells);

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
    void writeCells(const HeightmapGrid& grid, const Area& cells);

    std::size_t nbMeshVertices = 0;
    std::vector<float> vertices;
    IndexLists indexLists;
};
