/*
 * Keeps a small Heightmap, the patch, on whole terrain vertices so that it acts as a brush.
 * setPointedPos sets the patch's integer origin so that its centre lands on the truncated pointer.
 * terrainVertex maps each patch vertex to a terrain vertex by adding that origin and rejects any
 * that fall off the terrain. getHeights uses that mapping to copy terrain heights into the patch,
 * and updateVisuals calls it every frame so the patch lies on the ground. setHeights and
 * setPointedColor use the same mapping to write the other way. The constructor and setSize check
 * the size before the patch is built or resized.
 */
#include "terrain/HeightmapSelector.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/Camera.h"
#include "engine/GLContext.h"
#include "engine/GLObject.h"

namespace {

// Runs inside the base initialiser, so a null terrain is refused before Component or the patch is
// constructed. It only inspects the terrain and passes the window through unchanged.
std::shared_ptr<Window> requireTerrain(std::shared_ptr<Window> window, const std::shared_ptr<Heightmap>& terrain) {
    if (!terrain) throw std::invalid_argument("HeightmapSelector needs a Heightmap, got None");
    return window;
}

// The patch would refuse these sizes too, but in a terrain's words.
glm::ivec2 checkedBrushSize(glm::ivec2 size) {
    // Built before either check so that both messages quote the size exactly as given, for example
    // "(3, -1)".
    const std::string given = "(" + std::to_string(size.x) + ", " + std::to_string(size.y) + ")";
    std::size_t vertices = 0, cells = 0;
    // countsFor also fills in the vertex count, which the second check needs. Its length_error for
    // a side out of range is rethrown in brush terms.
    try {
        HeightmapGrid::countsFor(size, vertices, cells);
    } catch (const std::length_error&) {
        throw std::length_error("HeightmapSelector size must be between 0 and " + std::to_string(INT_MAX - 1) +
                                " cells on each side, got " + given);
    }
    try {
        // Checks the vertex count that countsFor produced against HeightmapGrid::maxVertices, so
        // an oversized brush fails here rather than inside the patch.
        HeightmapGrid::requireAllocatable(size, vertices);
    } catch (const std::length_error&) {
        throw std::length_error("A HeightmapSelector size of " + given + " cells has more than " +
                                std::to_string(HeightmapGrid::maxVertices) + " vertices");
    }
    return size;
}

// Truncation toward zero, held in a range where later sums and float round trips stay exact
// enough and never overflow; the caller has ruled NaN out.
int64_t truncClamped(float v) {
    // The clamp is done in double before truncating. So 3.7 gives 3, -0.5 gives 0, and 5e12 or
    // +infinity gives 1073741824.
    const double limit = double(1 << 30);
    return int64_t(std::max(-limit, std::min(limit, double(v))));
}

} // namespace

// Base and members are initialised in declaration order: the window is checked first, then the
// patch is built from a checked size. terrain is moved into heightmap only after requireTerrain
// has read it.
HeightmapSelector::HeightmapSelector(std::shared_ptr<Window> window, std::shared_ptr<Heightmap> terrain, glm::ivec2 size)
    : Component(requireTerrain(window, terrain)), patch(window, checkedBrushSize(size)), heightmap(std::move(terrain)) {
    // Fills every patch vertex with the translucent default, the same fill that setSize uses.
    patch.setColors(std::vector<HeightmapGrid::Rgba>(patch.vertexCount(), defaultPatchColor));
}

glm::vec2 HeightmapSelector::getPointedPos() const {
    const glm::ivec2 size = getSize();
    // Reverses setPointedPos: origin plus half the cell count, rounded down. With 3 x 3 cells and
    // origin (2, 5), this gives (3, 6).
    return glm::vec2(patch.originOffset.x + float(size.x / 2), patch.originOffset.y + float(size.y / 2));
}

void HeightmapSelector::setPointedPos(glm::vec2 p) {
    // Returns before anything changes, because truncating NaN would be meaningless.
    if (std::isnan(p.x) || std::isnan(p.y)) return;
    const glm::ivec2 nv = patch.getNbVertices();
    // Lifts the patch 0.01 above the terrain's offset so it is drawn just over the ground.
    patch.originOffset.z = heightmap->originOffset.z + 0.01f;
    // (nv - 1) * 0.5 truncates to half the cell count, rounded down. For 3 cells and p = 6: 6 - 1
    // = 5, which getPointedPos turns back into 6.
    patch.originOffset.y = float(truncClamped(p.y) - int64_t((nv.y - 1) * 0.5));
    patch.originOffset.x = float(truncClamped(p.x) - int64_t((nv.x - 1) * 0.5));
}

bool HeightmapSelector::terrainVertex(int i, int j, glm::ivec2& t) const {
    const glm::ivec2 tn = heightmap->getNbVertices();
    // The origin holds whole numbers set by setPointedPos, so the conversion is exact. int64 keeps
    // the sum from overflowing before the bounds test.
    const int64_t tx = int64_t(patch.originOffset.x) + i, ty = int64_t(patch.originOffset.y) + j;
    if (tx < 0 || ty < 0 || tx >= tn.x || ty >= tn.y) return false;
    t = glm::ivec2(int(tx), int(ty));
    return true;
}

// Patch vertices that fall off the terrain keep whatever height they held before.
const std::vector<float>& HeightmapSelector::getHeights() {
    const std::vector<float>& terrainHeights = heightmap->getHeights();
    const glm::ivec2 nv = patch.getNbVertices();
    glm::ivec2 t;
    // Walks vertices (cells + 1 per side), not cells, so the far row and column are copied as
    // well.
    for (int i = 0; i < nv.x; ++i)
        for (int j = 0; j < nv.y; ++j)
            if (terrainVertex(i, j, t)) patch.setHeight(glm::ivec2(i, j), terrainHeights[heightmap->vertexIndex(t.x, t.y)]);
    return patch.getHeights();
}

void HeightmapSelector::setHeights(std::vector<float> heights) {
    // The patch takes the list first, so a list of the wrong length throws before any terrain
    // vertex is written.
    patch.setHeights(std::move(heights));  // refuses a list of another length
    // Reads the heights back from the patch, since the argument has been moved away.
    const std::vector<float>& h = patch.getHeights();
    const glm::ivec2 nv = patch.getNbVertices();
    glm::ivec2 t;
    for (int i = 0; i < nv.x; ++i)
        for (int j = 0; j < nv.y; ++j)
            if (terrainVertex(i, j, t)) heightmap->setHeight(t, h[patch.vertexIndex(i, j)]);
}

void HeightmapSelector::setPointedColor(const Color& color) {
    // Loops over cells rather than vertices, so only the first corner (i, j) of each cell is
    // painted. The far row and column of patch vertices are left alone.
    const glm::ivec2 size = getSize();
    glm::ivec2 t;
    for (int i = 0; i < size.x; ++i)
        for (int j = 0; j < size.y; ++j)
            if (terrainVertex(i, j, t)) heightmap->setColor(t, Heightmap::toRgba(color));
}

// Samples the patch's first corner. setColor fills every vertex with one colour, so this one
// vertex stands for the whole patch.
Color HeightmapSelector::getColor() const { return Heightmap::toColor(patch.getColor(glm::vec2(0.f, 0.f))); }

void HeightmapSelector::setColor(const Color& color) {
    patch.setColors(std::vector<HeightmapGrid::Rgba>(patch.vertexCount(), Heightmap::toRgba(color)));
}

void HeightmapSelector::setSize(glm::ivec2 size) {
    // An unchanged size returns here, so the patch keeps its colour.
    if (size == getSize()) return;
    checkedBrushSize(size);
    // Read before the resize, because getPointedPos depends on the size that is about to change.
    const glm::vec2 pointed = getPointedPos();
    // The new colours first: once the patch is resized, nothing may fail.
    std::vector<HeightmapGrid::Rgba> colors((std::size_t(size.x) + 1) * (std::size_t(size.y) + 1), defaultPatchColor);
    patch.resize(size);
    patch.setColors(std::move(colors));
    // Places the patch again so its centre stays on the same point, using the new half-size.
    setPointedPos(pointed);
}

void HeightmapSelector::updateVisuals(int frameMs, Camera& camera) {
    // With no ImGui context, the mouse always drives the patch. Otherwise it does so only when
    // ImGui does not claim the mouse.
    if (autoUpdatePointedPos && (ImGui::GetCurrentContext() == nullptr || !ImGui::GetIO().WantCaptureMouse)) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        // A NaN from the unprojection is ignored by setPointedPos.
        setPointedPos(camera.screenToWorldPos(glm::ivec2(x, y)));
    }
    // Pulls the terrain heights in before the patch updates itself, so edits to the terrain show
    // on the brush in the same frame.
    getHeights();
    patch.updateVisuals(frameMs, camera);
}

void HeightmapSelector::render(Camera& camera) {
    // The guard lives for this call and is tied to the Blend state that is enabled just below.
    glstate::ResetOnExit reset(glstate::Blend);
    glEnable(GL_BLEND);
    // Standard alpha blending, which lets defaultPatchColor's alpha of 0x50 (80 of 255) show the
    // terrain through.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    patch.render(camera);
}
