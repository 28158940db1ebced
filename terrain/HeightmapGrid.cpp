/*
 * Keeps the terrain's per-vertex and per-cell lists and checks what goes into them. Constructors
 * and whole-list setters check sizes and finiteness before assigning anything, so a call that
 * throws leaves the grid unchanged. The single-element setters for height, colour and texture id
 * silently ignore indices outside the grid. They grow changedVertices or changedCells and raise
 * the matching dirty flag; whole-list writes mark the whole grid instead. Point lookups go through
 * cellAt and return fixed defaults off the map. computeNormals refreshes normals for an area, and
 * resized builds a new grid and copies across the overlap.
 */
#include "terrain/HeightmapGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

void HeightmapGrid::throwWrongSize(std::size_t expected) {
    throw std::out_of_range("Wrong size of argument, expected size " + std::to_string(expected));
}

namespace {

// A NaN or infinite height has no ground: the cells around it vanish from the mesh, units standing
// on them vanish with them, and picking sees through the hole.
std::string nonFiniteHeight(float h, const std::string& where) {
    // NaN is named first, because the sign test would not classify it; for an infinity the sign
    // picks "inf" or "-inf".
    return "Heights must be finite numbers: " + where + " is " + (std::isnan(h) ? "nan" : h > 0.f ? "inf" : "-inf");
}

} // namespace

// Stops at the first bad entry, so the message carries only that entry's index.
void HeightmapGrid::requireFiniteHeights(const std::vector<float>& h) {
    for (std::size_t i = 0; i < h.size(); ++i)
        if (!std::isfinite(h[i]))
            throw std::invalid_argument(nonFiniteHeight(h[i], "the height at index " + std::to_string(i)));
}

// A count of 0 is accepted and gives 1 vertex along that axis; INT_MAX is refused because adding 1
// would overflow int. For example, (2, 3) cells give 12 vertices and 6 cells.
void HeightmapGrid::countsFor(glm::ivec2 nbCells, std::size_t& vertices, std::size_t& cells) {
    // nbVertices = nbCells + 1 must itself fit in 32 bits.
    if (nbCells.x < 0 || nbCells.y < 0 || nbCells.x == INT_MAX || nbCells.y == INT_MAX)
        throw std::length_error("Heightmap cell counts must be between 0 and " + std::to_string(INT_MAX - 1) +
                                ", got (" + std::to_string(nbCells.x) + ", " + std::to_string(nbCells.y) + ")");
    // The products are computed in size_t, so large counts do not overflow int.
    vertices = (std::size_t(nbCells.x) + 1) * (std::size_t(nbCells.y) + 1);
    cells = std::size_t(nbCells.x) * std::size_t(nbCells.y);
}

void HeightmapGrid::requireAllocatable(glm::ivec2 nbCells, std::size_t vertices) {
    // Every vertex carries some 50 bytes over its arrays and mesh: a grid past this would not be
    // refused by the allocator, whose pages are only given when touched, but by the kernel killing
    // the process.
    if (vertices > maxVertices)
        throw std::length_error("A heightmap of (" + std::to_string(nbCells.x) + ", " + std::to_string(nbCells.y) +
                                ") cells has more than " + std::to_string(maxVertices) + " vertices");
}

// Both checks run before the vector is allocated, so an oversized request throws instead of
// allocating.
std::vector<float> HeightmapGrid::flatHeights(glm::ivec2 nbCells) {
    std::size_t nv, nc;
    countsFor(nbCells, nv, nc);
    requireAllocatable(nbCells, nv);
    return std::vector<float>(nv, 0.f);
}

std::vector<int32_t> HeightmapGrid::untexturedCells(glm::ivec2 nbCells) {
    std::size_t nv, nc;
    countsFor(nbCells, nv, nc);
    requireAllocatable(nbCells, nv);
    return std::vector<int32_t>(nc, -1);
}

namespace {

// |a| |b| from the squared lengths, as one root so that 1 x 1 and 2 x 2 come out exact.
float lengthProduct(float a2, float b2) { return float(std::sqrt(double(a2) * double(b2))); }

} // namespace

HeightmapGrid::HeightmapGrid(glm::ivec2 nbCells) : HeightmapGrid(nbCells, flatHeights(nbCells)) {}

// The default lists are built, and so checked, before the main constructor runs its own checks.
HeightmapGrid::HeightmapGrid(glm::ivec2 nbCells, std::vector<float> h)
    : HeightmapGrid(nbCells, std::move(h), untexturedCells(nbCells)) {}

// Every check comes before the first member assignment. The normal lists stay empty until
// computeNormals sizes them.
HeightmapGrid::HeightmapGrid(glm::ivec2 nbCells, std::vector<float> h, std::vector<int32_t> ids) {
    std::size_t nv, nc;
    countsFor(nbCells, nv, nc);
    if (h.size() != nv) throwWrongSize(nv);
    if (ids.size() != nc) throwWrongSize(nc);
    requireFiniteHeights(h);
    // nbVertices must be set before the two mark calls, because allVertices and allCells read it.
    nbVertices = nbCells + glm::ivec2(1);
    colors.assign(nv, defaultColor);
    navigation.assign(nc, true);
    heights = std::move(h);
    textureIDs = std::move(ids);
    markGeometryDirty();
    markTextureIDsDirty();
}

// The upper bound is exclusive, matching cellAt: a point exactly at maxCoord counts as outside.
bool HeightmapGrid::isOutsideBounds(glm::vec2 p) const {
    glm::vec2 m = maxCoord();
    return p.x < 0 || p.y < 0 || p.x >= m.x || p.y >= m.y;
}

// The finiteness check runs before the range check, so a non-finite height throws even for a
// vertex off the grid.
void HeightmapGrid::setHeight(glm::ivec2 v, float h) {
    if (!std::isfinite(h))
        throw std::invalid_argument(
            nonFiniteHeight(h, "the height for vertex (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"));
    if (v.x < 0 || v.y < 0 || v.x >= nbVertices.x || v.y >= nbVertices.y) return;
    heights[vertexIndex(v.x, v.y)] = h;
    geometryDirty = true;
    changedVertices.add(v);
}

void HeightmapGrid::setHeights(std::vector<float> h) {
    if (h.size() != heights.size()) throwWrongSize(heights.size());
    requireFiniteHeights(h);
    heights = std::move(h);
    markGeometryDirty();
}

// The colour comes from the cell's lower corner vertex (ix, iy). Off the map the result is all
// zero.
HeightmapGrid::Rgba HeightmapGrid::getColor(glm::vec2 p) const {
    int ix, iy;
    if (!cellAt(p, ix, iy)) return Rgba(0);
    return colors[vertexIndex(ix, iy)];
}

void HeightmapGrid::setColor(glm::ivec2 v, Rgba c) {
    if (v.x < 0 || v.y < 0 || v.x >= nbVertices.x || v.y >= nbVertices.y) return;
    colors[vertexIndex(v.x, v.y)] = c;
    geometryDirty = true;
    changedVertices.add(v);
}

void HeightmapGrid::setColors(std::vector<Rgba> c) {
    if (c.size() != colors.size()) throwWrongSize(colors.size());
    colors = std::move(c);
    markGeometryDirty();
}

// Off the map the result is 0, which is not the -1 used for untextured cells.
int32_t HeightmapGrid::getTextureID(glm::vec2 p) const {
    int ix, iy;
    if (!cellAt(p, ix, iy)) return 0;
    return textureIDs[cellIndex(ix, iy)];
}

void HeightmapGrid::setTextureID(glm::ivec2 cell, int32_t id) {
    glm::ivec2 n = getNbCells();
    if (cell.x < 0 || cell.y < 0 || cell.x >= n.x || cell.y >= n.y) return;
    textureIDs[cellIndex(cell.x, cell.y)] = id;
    textureIDsDirty = true;
    changedCells.add(cell);
}

void HeightmapGrid::setTextureIDs(std::vector<int32_t> ids) {
    if (ids.size() != textureIDs.size()) throwWrongSize(textureIDs.size());
    textureIDs = std::move(ids);
    markTextureIDsDirty();
}

bool HeightmapGrid::getIsNavigable(glm::vec2 p) const {
    int ix, iy;
    if (!cellAt(p, ix, iy)) return false;
    return navigation[cellIndex(ix, iy)];
}

// Navigation writes raise no dirty flag and record no change area.
void HeightmapGrid::setIsNavigable(glm::ivec2 cell, bool navigable) {
    glm::ivec2 n = getNbCells();
    if (cell.x < 0 || cell.y < 0 || cell.x >= n.x || cell.y >= n.y) return;
    navigation[cellIndex(cell.x, cell.y)] = navigable;
}

void HeightmapGrid::setNavigation(std::vector<bool> nav) {
    // The navigation list has one entry per cell, so its size is compared with the texture-id
    // list.
    if (nav.size() != textureIDs.size()) throwWrongSize(textureIDs.size());
    navigation = std::move(nav);
}

glm::vec3 HeightmapGrid::getVertexNormal(glm::ivec2 v) const {
    // A vertex off the grid gets the flat normal (0, 0, 1).
    if (v.x < 0 || v.y < 0 || v.x >= nbVertices.x || v.y >= nbVertices.y) return glm::vec3(0, 0, 1);
    std::size_t i = vertexIndex(v.x, v.y);
    // Guards the window between a resize and a rebuild that failed.
    return i < vertexNormals.size() ? vertexNormals[i] : glm::vec3(0, 0, 1);
}

glm::vec3 HeightmapGrid::getCellNormal(glm::vec2 p) const {
    int ix, iy;
    if (!cellAt(p, ix, iy)) return glm::vec3(0, 0, 1);
    std::size_t i = cellIndex(ix, iy);
    return i < cellNormals.size() ? cellNormals[i] : glm::vec3(0, 0, 1);
}

// Empty areas are ignored, and an empty area simply takes a. For example, {(2,3),(3,4)} plus point
// (5,1) gives {(2,1),(6,4)}.
void HeightmapGrid::Area::add(const Area& a) {
    if (a.empty()) return;
    if (empty()) {
        *this = a;
        return;
    }
    lo = glm::min(lo, a.lo);
    hi = glm::max(hi, a.hi);
}

HeightmapGrid::Area HeightmapGrid::Area::grown(int n, glm::ivec2 limit) const {
    // With n 0 this only clips. For example, lo (0,0) and hi (3,3) grown by 1 with limit (4,4)
    // gives (0,0) to (4,4).
    if (empty()) return Area{};
    // 64-bit: hi + n may not fit near INT_MAX.
    auto clip = [](int64_t v, int l) { return int(std::max<int64_t>(0, std::min<int64_t>(v, l))); };
    return Area{glm::ivec2(clip(int64_t(lo.x) - n, limit.x), clip(int64_t(lo.y) - n, limit.y)),
                glm::ivec2(clip(int64_t(hi.x) + n, limit.x), clip(int64_t(hi.y) + n, limit.y))};
}

HeightmapGrid::Area HeightmapGrid::cellsAround(const Area& v) const {
    if (v.empty()) return Area{};
    // Cell (x, y) has the corners x..x + 1, y..y + 1.
    Area cells{v.lo - glm::ivec2(1), v.hi};
    return cells.grown(0, getNbCells());
}

void HeightmapGrid::computeNormals() { computeNormals(allVertices()); }

void HeightmapGrid::computeNormals(const Area& changed) {
    const int nx = nbVertices.x, ny = nbVertices.y;
    Area area = changed;
    // When a list's size no longer matches the grid, as after a resize, the whole grid is
    // recomputed whatever area was passed.
    if (vertexNormals.size() != heights.size() || cellNormals.size() != textureIDs.size()) {
        vertexNormals.resize(heights.size());
        cellNormals.resize(textureIDs.size());
        area = allVertices();
    }
    // A vertex normal reads the four neighbours.
    const Area around = area.grown(1, nbVertices);
    const float* h = heights.data();
    for (int x = around.lo.x; x < around.hi.x; ++x) {
        // Columns are x-major. At the x borders, left or right points back at the column itself,
        // so the missing neighbour reads as c.
        const float* col = h + std::size_t(x) * ny;
        const float* left = x > 0 ? col - ny : col;
        const float* right = x + 1 < nx ? col + ny : col;
        glm::vec3* out = vertexNormals.data() + std::size_t(x) * ny;
        for (int y = around.lo.y; y < around.hi.y; ++y) {
            float c = col[y];
            float l = x > 0 ? left[y] : c;
            float r = x + 1 < nx ? right[y] : c;
            float d = y > 0 ? col[y - 1] : c;
            float u = y + 1 < ny ? col[y + 1] : c;
            // The spacing test compares heights: a flat neighbour counts as a border.
            float sx = (l == c || r == c) ? 1.f : 2.f;
            float sy = (u == c || d == c) ? 1.f : 2.f;
            // The cross product of the two normalised slopes, in closed form so that a flat
            // neighbourhood gives exactly (0, 0, 1).
            const float dx = r - l, dy = u - d;
            const float len = lengthProduct(sx * sx + dx * dx, sy * sy + dy * dy);
            out[y] = glm::vec3(-sy * dx, -sx * dy, sx * sy) / len;
        }
    }
    // Each column holds cy cells, one fewer than its vertices.
    const int cy = ny - 1;
    const Area cells = cellsAround(area);
    for (int x = cells.lo.x; x < cells.hi.x; ++x) {
        const float* col = h + std::size_t(x) * ny;
        // The cell loop stops at nbCells.x, so column x + 1 always exists.
        const float* next = col + ny;
        glm::vec3* out = cellNormals.data() + std::size_t(x) * cy;
        for (int y = cells.lo.y; y < cells.hi.y; ++y) {
            // d1 is the rise along the diagonal from (x,y) to (x+1,y+1), and d2 along the one from
            // (x+1,y) to (x,y+1). Flat ground gives (0,0,2)/sqrt(2*2), which is exactly (0,0,1).
            float d1 = next[y + 1] - col[y];
            float d2 = col[y + 1] - next[y];
            // normalize(1, 1, d1) x normalize(-1, 1, d2), in closed form.
            out[y] = glm::vec3(d2 - d1, -(d1 + d2), 2.f) / lengthProduct(d1 * d1 + 2.f, d2 * d2 + 2.f);
        }
    }
}

void HeightmapGrid::resizeGrid(glm::ivec4 r) {
    // The new grid is built in a local first, so a throw from resized leaves this grid as it was.
    // The new grid has no normal lists, so its first computeNormals call refills everything.
    HeightmapGrid next = resized(r);
    *this = std::move(next);
}

HeightmapGrid HeightmapGrid::resized(glm::ivec4 r) const {
    // The rect is (x, y, w, h). Old vertex (x, y) becomes new vertex (0, 0), and the new grid has
    // w x h cells; a negative x or y leaves a margin of defaults.
    const glm::ivec2 n(r.z, r.w);
    HeightmapGrid next(n);  // heights 0, colours, ids -1, navigable; refuses bad sizes
    next.smoothNormals = smoothNormals;
    next.smoothColors = smoothColors;
    std::vector<float>& newHeights = next.heights;
    std::vector<Rgba>& newColors = next.colors;
    std::vector<int32_t>& newIDs = next.textureIDs;
    std::vector<bool>& newNav = next.navigation;

    // 64-bit bounds: x + w + 1 may not fit in 32 bits.
    const int64_t x0 = r.x, y0 = r.y, w = n.x, hgt = n.y;
    const int64_t oldNx = nbVertices.x, oldNy = nbVertices.y;
    const int64_t oldCx = oldNx - 1, oldCy = oldNy - 1;
    // These bounds give the overlap in old vertex coordinates. For example, 5 x 5 old vertices and
    // r = (2, 1, 4, 4) copy old i 2..4 and j 1..4 to new i 0..2 and j 0..3.
    const int64_t iBegin = std::max<int64_t>(x0, 0), iEnd = std::min<int64_t>(oldNx, x0 + w + 1);
    const int64_t jBegin = std::max<int64_t>(y0, 0), jEnd = std::min<int64_t>(oldNy, y0 + hgt + 1);
    for (int64_t i = iBegin; i < iEnd; ++i) {
        for (int64_t j = jBegin; j < jEnd; ++j) {
            const int64_t ni = i - x0, nj = j - y0;
            const std::size_t from = std::size_t(i * oldNy + j), to = std::size_t(ni * (hgt + 1) + nj);
            newHeights[to] = heights[from];
            newColors[to] = colors[from];
            // A cell is copied only if it exists in both grids; vertex rows have one more entry
            // than cell rows.
            if (i < oldCx && j < oldCy && ni < w && nj < hgt) {
                const std::size_t cFrom = std::size_t(i * oldCy + j), cTo = std::size_t(ni * hgt + nj);
                newIDs[cTo] = textureIDs[cFrom];
                newNav[cTo] = navigation[cFrom];
            }
        }
    }
    return next;
}

void HeightmapGrid::setSmoothNormals(bool v) {
    // The geometry is marked dirty only when the setting actually changes.
    if (v != smoothNormals) markGeometryDirty();
    smoothNormals = v;
}

void HeightmapGrid::setSmoothColors(bool v) {
    if (v != smoothColors) markGeometryDirty();
    smoothColors = v;
}
