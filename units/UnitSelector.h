#pragma once
// The component through which the player picks units: it projects every unit of one
// UnitManager to the screen each frame, keeps the selection (weakly), and builds and draws the
// overlays of the selected units: gauges, texts, hitboxes and the selection rectangle.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "core/Component.h"

class Camera;
class ColoredRectangles;
class HeightmapCamera;
class InGameText;
class Unit;
class UnitManager;
class Window;

class UnitSelector : public Component {
public:
    using Filter = std::function<bool(std::shared_ptr<Unit>)>;

    // A colour's bits, with -0 read as 0 so that colours comparing equal share one key.
    struct ColorKey {
        uint32_t bits[4];
        bool operator==(const ColorKey& o) const {
            return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2] && bits[3] == o.bits[3];
        }
    };
    struct ColorKeyHash {
        std::size_t operator()(const ColorKey& k) const;
    };
    static ColorKey colorKey(const glm::vec4& color);

    // The gauge fills of one colour in the current frame.
    struct GaugeGroup {
        glm::vec4 color;
        std::vector<glm::ivec4> rects;
    };

    // std::invalid_argument "Invalid UnitManager object" without unit manager.
    UnitSelector(std::shared_ptr<Window> window, std::shared_ptr<UnitManager> unitManager);
    ~UnitSelector() override;

    // Projects every unit, purges the selection and rebuilds the overlays.
    void updateVisuals(int frameMs, Camera& camera) override;
    // Hitboxes, gauges, gauge outlines and the selection rectangle, into the bound framebuffer.
    void render(Camera& camera) override;

    // Adds (or, unless `add`, replaces the selection with) the selectable units accepted by
    // `filter` whose screen rectangle overlaps `rect` strictly. The filter runs once per living
    // selectable unit before anything changes: an empty filter or one that throws leaves the
    // selection as it was.
    void select(glm::ivec4 rect, bool add, const Filter& filter);
    void select(glm::ivec4 rect, bool add);
    // The selectable unit nearest to `point` on screen within `maxDistance`, or null.
    std::shared_ptr<Unit> getSelectableUnit(glm::ivec2 point, float maxDistance) const;

    // Drops the units that are gone, deleted or no longer selectable, keeping the order.
    void purgeSelection();
    std::vector<std::shared_ptr<Unit>> getSelection();
    void clearSelection() { selection.clear(); }
    bool isSelectionEmpty();
    // std::invalid_argument "Invalid Unit object" for a null unit.
    void addToSelection(const std::shared_ptr<Unit>& unit);
    void removeFromSelection(const std::shared_ptr<Unit>& unit);
    void deleteOneInSelection();
    void goBackToSelection(HeightmapCamera& camera);
    void moveSelection(glm::vec2 target);

    // The parts of the frame update, for tests and measurements.
    void projectUnits(const Camera& camera);
    void buildOverlays();
    // The pixel size of the window the units are shown in.
    glm::ivec2 windowSize() const;

    // The gauge fills of the latest frame update, by colour in order of first appearance.
    const GaugeGroup* gaugeGroupsBegin() const { return gaugeGroups.data(); }
    std::size_t gaugeGroupCount() const { return activeGaugeGroups; }

    std::shared_ptr<UnitManager> unitManager;
    std::shared_ptr<InGameText> inGameText;
    glm::ivec4 selectionRectangle{-1, -1, -1, -1};
    std::vector<glm::ivec4> gaugeOutlines;
    std::vector<glm::ivec4> hitboxes;
    glm::ivec2 gaugeSize{20, 4};
    bool displayUnitSelectionHitboxes = false;
    bool displaySelectionRectangle = false;
    std::vector<std::weak_ptr<Unit>> selection;

    // The four kinds of batches keep their GL buffers from frame to frame; one gauge batch per
    // colour of the frame.
    std::unique_ptr<ColoredRectangles> hitboxBatch, outlineBatch, selectionBatch;
    std::vector<std::unique_ptr<ColoredRectangles>> gaugeBatches;

private:
    void addGaugeFill(const glm::vec4& color, const glm::ivec4& rect);
    InGameText& requireInGameText();
    void drawBatch(std::unique_ptr<ColoredRectangles>& batch, const std::vector<glm::ivec4>& rects,
                   glm::ivec2 viewport, bool filled, const glm::vec4& color);

    // gaugeRectsByColor: the groups of the frame are the first activeGaugeGroups entries; the
    // others keep their storage for later frames.
    std::unordered_map<ColorKey, std::size_t, ColorKeyHash> gaugeGroupIndex;
    std::vector<GaugeGroup> gaugeGroups;
    std::size_t activeGaugeGroups = 0;
    std::vector<glm::ivec4> selectionRectangleList;
};
