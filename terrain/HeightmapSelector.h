#pragma once
// The ground under the mouse and the terrain brush: a small Heightmap of its own (the patch),
// placed on whole cells of the terrain, lying on its heights and drawn translucently just above it.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "core/Color.h"
#include "core/Component.h"
#include "terrain/Heightmap.h"

class HeightmapSelector : public Component {
public:
    HeightmapSelector(std::shared_ptr<Window> window, std::shared_ptr<Heightmap> terrain,
                      glm::ivec2 size = glm::ivec2(1, 1));

    // Follows the mouse (unless Dear ImGui wants it), then lays the patch on the terrain.
    void updateVisuals(int frameMs, Camera& camera) override;
    // Draws the patch blended over whatever is drawn.
    void render(Camera& camera) override;

    glm::vec2 getPointedPos() const;
    // Puts the patch on the whole cells around p; a NaN coordinate leaves it where it is.
    void setPointedPos(glm::vec2 p);

    // Copies the terrain heights under the patch into it; returns the patch heights.
    const std::vector<float>& getHeights();
    // Takes the list as the patch heights and writes them into the terrain under the patch.
    void setHeights(std::vector<float> heights);
    // Paints the first corner of every cell under the patch.
    void setPointedColor(const Color& color);

    Color getColor() const;
    void setColor(const Color& color);
    glm::ivec2 getSize() const { return patch.getNbCells(); }
    void setSize(glm::ivec2 size);

    const Heightmap& getPatch() const { return patch; }
    const std::shared_ptr<Heightmap>& getTerrain() const { return heightmap; }

    static constexpr HeightmapGrid::Rgba defaultPatchColor{0, 0, 0, 0x50};

    bool autoUpdatePointedPos = true;

private:
    // Terrain vertex under patch vertex (i, j); false when it is off the terrain.
    bool terrainVertex(int i, int j, glm::ivec2& t) const;

    Heightmap patch;
    std::shared_ptr<Heightmap> heightmap;
};
