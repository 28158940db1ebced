#pragma once
// The component that owns the units standing on one terrain: creates them (loading their asset),
// moves and animates them once per simulation step, keeps the visibility grids, and fills and
// draws the sprite batch once per frame.
#include <array>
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
    // Rebuilds the grids; one that runs out of memory leaves the types and grids as they were.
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

    // Called before a delegate or end callback runs during the step: from then on the step walks
    // a snapshot that holds its units, since Python may create and delete units.
    void pinStepSnapshot();
    // Broadcasts a unit's delegate during the step with `args`, pinning the snapshot first; a
    // delegate that calls nothing runs no Python, and its arguments are not even made.
    template <typename... Args>
    void broadcastInStep(Delegate& delegate, const Args&... args) {
        if (!delegate.hasCallbacks()) return;
        pinStepSnapshot();
        delegate.broadcast(py::make_tuple(args...));
    }
    // A unit being deleted stays valid for the grids until the next rebuild.
    void retainUntilRebuild(std::shared_ptr<Unit> unit);
    // False once a unit moved after the last rebuild: queries then read the units' own positions.
    bool gridPositionsCurrent = false;

private:
    // What the grids need of a unit, gathered in one pass.
    struct Spot {
        int32_t type;
        float lineOfSight;
        glm::vec2 position;
    };
    // The observers of one seen type, for the rebuild's lookups.
    struct TypeEntry {
        int32_t type;
        VisibilityInfo* info;                           // the type's own entry, or null
        const std::vector<VisibilityInfo*>* observers;  // its observers' entries, or null
    };

    void rebuild(bool spotsFromStep);
    const TypeEntry& typeEntry(int32_t type) {
        if (type >= 0 && type < smallTypeCount && smallTypeSlots[std::size_t(type)] > 0)
            return typeEntries[std::size_t(smallTypeSlots[std::size_t(type)] - 1)];
        return findTypeEntry(type);
    }
    const TypeEntry& findTypeEntry(int32_t type);
    void placeInGrids(uint32_t id, glm::vec2 p, const std::vector<VisibilityInfo*>& observers);

    // observersByType as the observers' own entries.
    std::unordered_map<int32_t, std::vector<VisibilityInfo*>> observerInfos;
    std::vector<TypeEntry> typeEntries;  // rebuilt by every rebuild
    std::size_t lastTypeEntry = 0;
    // Games number their types from 0: those below smallTypeCount find their entry directly,
    // as 1 + its index in typeEntries (0 when it has none yet).
    static constexpr int32_t smallTypeCount = 1024;
    std::array<int32_t, smallTypeCount> smallTypeSlots{};
    void clearTypeEntries();

    // Every unit the grids list, by entry id. The element lists own them, and `retained` those
    // deleted since the last rebuild: the grids hold no share of their own, so that the cycle
    // collector sees the element lists as the units' only owners.
    std::vector<Unit*> gridUnits;
    std::vector<std::shared_ptr<Unit>> retained;
    std::vector<Spot> gridSpots;
    std::vector<Spot> stepSpots;
    std::vector<std::shared_ptr<Unit>> stepUnits;  // the pinned snapshot
    std::vector<Unit*> matches;                    // scratch of getVisibleUnits
    bool inStep = false;
    bool stepPinned = false;
};
