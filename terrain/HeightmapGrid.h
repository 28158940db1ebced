#pragma once
// The terrain grid without any GL: per-vertex heights and colours, per-cell texture ids and
// navigability, the normals and the change flags. Lists are x-major: vertex (x, y) at
// x * nbVertices.y + y, cell (x, y) at x * nbCells.y + y, with nbCells = nbVertices - 1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class HeightmapGrid {
public:
    using Rgba = glm::u8vec4;
    // A rectangle of vertices or of cells, [lo, hi) on each axis; empty when lo >= hi on one.
    struct Area {
        glm::ivec2 lo{0}, hi{0};
        bool empty() const { return lo.x >= hi.x || lo.y >= hi.y; }
        bool operator==(const Area& o) const { return lo == o.lo && hi == o.hi; }
        // Grows to hold p, or another area.
        void add(glm::ivec2 p) { add(Area{p, p + glm::ivec2(1)}); }
        void add(const Area& a);
        // Grown by n on every side, then clipped to [0, limit).
        Area grown(int n, glm::ivec2 limit) const;
    };
    static constexpr Rgba defaultColor{64, 135, 45, 255};  // "#40872d"

    explicit HeightmapGrid(glm::ivec2 nbCells);
    HeightmapGrid(glm::ivec2 nbCells, std::vector<float> heights);
    HeightmapGrid(glm::ivec2 nbCells, std::vector<float> heights, std::vector<int32_t> textureIDs);

    glm::ivec2 getNbVertices() const { return nbVertices; }
    glm::ivec2 getNbCells() const { return nbVertices - glm::ivec2(1); }
    std::size_t vertexCount() const { return heights.size(); }
    std::size_t cellCount() const { return textureIDs.size(); }
    glm::vec2 maxCoord() const { return glm::vec2(getNbCells()); }
    bool isOutsideBounds(glm::vec2 p) const;

    // Inline: units ask once per unit and step.
    float getHeight(glm::vec2 p) const {
        int ix, iy;
        if (!cellAt(p, ix, iy)) return 0.f;
        const float fx = p.x - float(ix), fy = p.y - float(iy);
        const float h00 = heights[vertexIndex(ix, iy)], h10 = heights[vertexIndex(ix + 1, iy)];
        const float h01 = heights[vertexIndex(ix, iy + 1)], h11 = heights[vertexIndex(ix + 1, iy + 1)];
        return (1 - fy) * ((1 - fx) * h00 + fx * h10) + fy * ((1 - fx) * h01 + fx * h11);
    }
    // Heights are finite: std::invalid_argument for NaN or an infinity, before anything changes.
    void setHeight(glm::ivec2 v, float h);
    const std::vector<float>& getHeights() const { return heights; }
    void setHeights(std::vector<float> h);

    Rgba getColor(glm::vec2 p) const;
    void setColor(glm::ivec2 v, Rgba c);
    const std::vector<Rgba>& getColors() const { return colors; }
    void setColors(std::vector<Rgba> c);

    int32_t getTextureID(glm::vec2 p) const;
    void setTextureID(glm::ivec2 cell, int32_t id);
    const std::vector<int32_t>& getTextureIDs() const { return textureIDs; }
    void setTextureIDs(std::vector<int32_t> ids);

    bool getIsNavigable(glm::vec2 p) const;
    void setIsNavigable(glm::ivec2 cell, bool navigable);
    const std::vector<bool>& getNavigation() const { return navigation; }
    void setNavigation(std::vector<bool> nav);

    glm::vec3 getVertexNormal(glm::ivec2 v) const;
    glm::vec3 getCellNormal(glm::vec2 p) const;
    const std::vector<glm::vec3>& getVertexNormals() const { return vertexNormals; }
    const std::vector<glm::vec3>& getCellNormals() const { return cellNormals; }
    // Recomputes both normal lists from the heights.
    void computeNormals();
    // Recomputes the normals that the heights of `changed` (vertices) enter: the vertices within
    // one step of it and the cells around it. Lists of another size are sized and filled whole.
    void computeNormals(const Area& changed);
    // Cells with a corner in the vertex area.
    Area cellsAround(const Area& vertices) const;
    Area allVertices() const { return Area{glm::ivec2(0), nbVertices}; }
    Area allCells() const { return Area{glm::ivec2(0), getNbCells()}; }

    // The part of the map starting at old vertex (x, y) with w x h cells; the rest takes the defaults.
    // Built aside: a size that can't be allocated leaves this grid as it was.
    void resizeGrid(glm::ivec4 rect);
    // That part as a grid of its own, with this one's settings and without normals.
    HeightmapGrid resized(glm::ivec4 rect) const;

    bool getSmoothNormals() const { return smoothNormals; }
    void setSmoothNormals(bool v);
    bool getSmoothColors() const { return smoothColors; }
    void setSmoothColors(bool v);

    bool isGeometryDirty() const { return geometryDirty; }
    bool isTextureIDsDirty() const { return textureIDsDirty; }
    // What changed since the flag was last cleared: the vertices whose heights or colours were
    // written, the cells whose ids were. The whole grid after a whole-list write.
    const Area& getChangedVertices() const { return changedVertices; }
    const Area& getChangedCells() const { return changedCells; }
    // The whole geometry, for writers that do not say where they wrote.
    void markGeometryDirty() {
        geometryDirty = true;
        changedVertices = allVertices();
    }
    void markTextureIDsDirty() {
        textureIDsDirty = true;
        changedCells = allCells();
    }
    void clearGeometryDirty() {
        geometryDirty = false;
        changedVertices = Area{};
    }
    void clearTextureIDsDirty() {
        textureIDsDirty = false;
        changedCells = Area{};
    }

    // Index of vertex (x, y) / cell (x, y); the caller keeps them in range.
    std::size_t vertexIndex(int x, int y) const { return std::size_t(x) * std::size_t(nbVertices.y) + std::size_t(y); }
    std::size_t cellIndex(int x, int y) const { return std::size_t(x) * std::size_t(nbVertices.y - 1) + std::size_t(y); }

    // "Wrong size of argument, expected size N" as an out-of-range error.
    [[noreturn]] static void throwWrongSize(std::size_t expected);
    // std::invalid_argument naming the first height that is NaN or infinite.
    static void requireFiniteHeights(const std::vector<float>& heights);
    // Vertex and cell counts of a map of nbCells cells; length error for negative counts.
    static void countsFor(glm::ivec2 nbCells, std::size_t& vertices, std::size_t& cells);
    // The most vertices a grid may be made or resized with (2^28, some 13 GB with the mesh);
    // std::length_error past it.
    static constexpr std::size_t maxVertices = std::size_t(1) << 28;
    static void requireAllocatable(glm::ivec2 nbCells, std::size_t vertices);
    // The lists of the shorter constructors: heights 0, texture ids -1.
    static std::vector<float> flatHeights(glm::ivec2 nbCells);
    static std::vector<int32_t> untexturedCells(glm::ivec2 nbCells);

protected:
    // True when p lies in a cell; (ix, iy) is then that cell.
    bool cellAt(glm::vec2 p, int& ix, int& iy) const {
        const glm::vec2 m = maxCoord();
        // Written so that NaN fails the test.
        if (!(p.x >= 0.f && p.x < m.x && p.y >= 0.f && p.y < m.y)) return false;
        ix = int(p.x);
        iy = int(p.y);
        return true;
    }

    glm::ivec2 nbVertices;
    std::vector<float> heights;
    std::vector<glm::vec3> vertexNormals;
    std::vector<glm::vec3> cellNormals;
    std::vector<Rgba> colors;
    std::vector<int32_t> textureIDs;
    std::vector<bool> navigation;
    bool smoothNormals = true;
    bool smoothColors = false;
    bool geometryDirty = true;
    bool textureIDsDirty = true;
    Area changedVertices;
    Area changedCells;
};
