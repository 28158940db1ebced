#pragma once
// The component that owns the units standing on one terrain: creates them (loading their asset),
// moves and animates them once per simulation step, keeps the visibility grids, and fills and
// draws the sprite batch once per frame.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Component.h"
#include "core/Manager.h"
#include "units/Unit.h"
#include "units/UnitBatch.h"
#include "units/Visibility.h"

class Heightmap;
class Window;

class UnitManager : public Component, public Manager<Unit> {
public:
    // std::invalid_argument without heightmap.
    UnitManager(std::shared_ptr<Window> window, std::shared_ptr<Heightmap> heightmap);
    ~UnitManager() override;

    void updateSimulation(int stepMs) override;
    void updateVisuals(int frameMs, Camera& camera) override;
    void render(Camera& camera) override;

    std::shared_ptr<Unit> createElement(const py::object& type, const py::tuple& args) override;

    // std::invalid_argument for an empty heightmap.
    void setHeightmap(std::shared_ptr<Heightmap> h);
    // The terrain; std::runtime_error when there is none.
    Heightmap& requireHeightmap() const;

    std::vector<std::shared_ptr<Unit>> getVisibleUnits(glm::vec2 position, int32_t type, float radius);
    std::vector<int32_t> getVisibleTypes(int32_t type) const;
    void setVisibleTypes(int32_t type, std::vector<int32_t> visibleTypes, float lineOfSight);
    void rebuildVisibilityGrids();
    void addToVisibilityGrids(const std::shared_ptr<Unit>& unit);

    // Moves one unit by one step (target handling and movement; no animation).
    void moveUnit(Unit& unit, int ms);

    std::unordered_map<int32_t, VisibilityInfo> visibilityByType;
    std::unordered_map<int32_t, std::vector<int32_t>> observersByType;
    std::shared_ptr<Heightmap> heightmap;
    float baseUnitSizeFactor = 1.0f;
    bool unitsCanWrapAroundWorld = false;
    UnitBatch unitBatch;

private:
    void placeInGrids(uint32_t id);

    // observersByType as the observers' own entries.
    std::unordered_map<int32_t, std::vector<VisibilityInfo*>> observerInfos;
    bool pythonMayHaveRun = false;  // during the step: a delegate or end callback was called

    std::vector<std::shared_ptr<Unit>> gridUnits;  // every unit the grids list, by entry id
    std::vector<std::shared_ptr<Unit>> stepUnits;  // the step's snapshot, storage kept
};
