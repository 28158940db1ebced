#include "units/UnitManager.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/ScopeExit.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "units/UnitAsset.h"
#include "units/UnitMotion.h"

namespace {

std::shared_ptr<Heightmap> requireHeightmapArgument(std::shared_ptr<Heightmap> h) {
    if (!h) throw std::invalid_argument("Invalid Heightmap object: a UnitManager needs a heightmap");
    return h;
}

} // namespace

UnitManager::UnitManager(std::shared_ptr<Window> window, std::shared_ptr<Heightmap> h)
    : Component(std::move(window)), heightmap(requireHeightmapArgument(std::move(h))) {}

UnitManager::~UnitManager() {
    // Units left to themselves when the manager goes never move again; their targets are
    // released so that units targeting each other do not keep one another alive.
    std::vector<std::shared_ptr<TargetInterface>> targets;
    try {
        targets.reserve(elements.size() + pendingElements.size());
    } catch (const std::bad_alloc&) {
        // No memory to hold them until the grids are gone: each goes where it is.
        for (auto* list : {&elements, &pendingElements})
            for (const auto& unit : *list)
                if (unit) unit->target.reset();
    }
    for (auto* list : {&elements, &pendingElements})
        for (const auto& unit : *list)
            if (unit && unit->target) targets.push_back(std::move(unit->target));
    gridUnits.clear();
    stepUnits.clear();
    retained.clear();
}

void UnitManager::retainUntilRebuild(std::shared_ptr<Unit> unit) {
    if (unit) retained.push_back(std::move(unit));
}

void UnitManager::setHeightmap(std::shared_ptr<Heightmap> h) { heightmap = requireHeightmapArgument(std::move(h)); }

Heightmap& UnitManager::requireHeightmap() const {
    if (!heightmap) throw std::runtime_error("This UnitManager has no heightmap");
    return *heightmap;
}

std::shared_ptr<Unit> UnitManager::createElement(const py::object& type, const py::tuple& args) {
    py::object first = args[0];
    if (first.is_none()) throw std::invalid_argument("Invalid UnitAsset object");
    auto asset = first.cast<std::shared_ptr<UnitAsset>>();
    if (!asset->isLoaded()) asset->load();

    std::shared_ptr<Unit> unit = Manager<Unit>::createElement(type, args);

    const auto it = visibilityByType.find(unit->type);
    if (it != visibilityByType.end() && !it->second.visibleTypes.empty() &&
        unit->lineOfSight > it->second.gridCellSize)
        rebuildVisibilityGrids();
    else
        addToVisibilityGrids(unit);
    return unit;
}

void UnitManager::moveUnit(Unit& u, int ms) {
    float s = u.speed;
    const float r2 = u.targetAcceptanceRadius * u.targetAcceptanceRadius;
    // Where the target stands for this step's move, which never ends past it.
    glm::vec2 goal(0.f);
    bool aimed = false;
    // Not held: nothing below runs Python while the target is in use.
    if (TargetInterface* target = u.target.get()) {
        // A position target is the unit's own, read without the virtual calls.
        const bool point = target == &u.pointTarget;
        // A stop's callback may give the next target or direction: what it gave is kept.
        if (!point && !target->isValid()) {
            u.speed = 0.f;
            const uint32_t orders = u.orders;
            broadcastInStep(u.onStoppedMoving);
            if (u.orders == orders) {
                u.stopOnReachTarget = false;
                u.target.reset();
            }
        } else {
            goal = point ? u.pointTarget.position : target->getPosition();
            aimed = true;
            const glm::vec2 d = goal - u.getPosition();
            const bool within = d.x * d.x + d.y * d.y < r2;
            if (u.stopOnReachTarget && unitmotion::reachedTarget(d, r2)) {
                u.speed = 0.f;
                const uint32_t orders = u.orders;
                broadcastInStep(u.onStoppedMoving);
                if (u.orders == orders) u.stopOnReachTarget = false;
                aimed = false;
            } else {
                u.direction = unitmotion::normalizeOrZero(d);
                // Neither unit moved since d was taken: still within or not.
                if (within) {
                    const glm::vec2 v = point ? glm::vec2(0.f) : target->getVelocity();
                    s = std::min(u.speed, std::sqrt(std::max(0.f, v.x * u.direction.x + v.y * u.direction.y)));
                }
            }
        }
        // After a callback: the target it left or gave, where it stands now.
        if (!aimed && u.target) {
            goal = u.target.get() == &u.pointTarget ? u.pointTarget.position : u.target->getPosition();
            aimed = true;
        }
    }

    if (u.direction.x == 0.f && u.direction.y == 0.f) return;
    const Heightmap& map = requireHeightmap();
    const unitmotion::MoveResult move =
        unitmotion::planMove(u.getPosition(), u.direction, s, ms, map.getNbVertices(), unitsCanWrapAroundWorld,
                             map.getNavigation(), aimed ? &goal : nullptr);
    if (move.accepted) {
        u.position = glm::vec3(move.position, map.getHeight(move.position));
    } else {
        u.speed = 0.f;
        broadcastInStep(u.onStoppedMoving);
    }
    if (move.wrapped) broadcastInStep(u.onTeleported, move.unwrapped);
    // A copy: filled from the unit's own field, every corner would read it anew.
    u.spriteQuad.positions.fill(glm::vec3(u.position));
}

void UnitManager::pinStepSnapshot() {
    if (!inStep || stepPinned) return;
    // No Python ran in this step yet, so the live list is still the step's list.
    stepUnits = elements;
    stepPinned = true;
}

void UnitManager::updateSimulation(int stepMs) {
    applyPendingChanges();
    gridPositionsCurrent = false;  // units move from here on
    const std::size_t n = elements.size();
    inStep = true;
    stepPinned = false;
    ScopeExit end([this] {
        inStep = false;
        stepPinned = false;
        std::vector<std::shared_ptr<Unit>> snapshot;
        snapshot.swap(stepUnits);
        // Released last: that may run Python.
    });
    stepSpots.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The pinned snapshot once Python may have run, else the live list (the same units).
        const std::vector<std::shared_ptr<Unit>>& units = stepPinned ? stepUnits : elements;
        Unit& u = *units[i];
        if (i + unitPrefetchDistance < n) prefetchUnit(*units[i + unitPrefetchDistance], stepFieldsEnd);
        moveUnit(u, stepMs);
        u.advanceAnimation(stepMs);
        stepSpots[i] = Spot{u.type, u.lineOfSight, glm::vec2(u.position.x, u.position.y)};
    }
    inStep = false;
    rebuild(!stepPinned);
}

std::vector<int32_t> UnitManager::getVisibleTypes(int32_t type) const {
    const auto it = visibilityByType.find(type);
    return it == visibilityByType.end() ? std::vector<int32_t>() : it->second.visibleTypes;
}

void UnitManager::setVisibleTypes(int32_t type, std::vector<int32_t> visibleTypes, float los) {
    const bool existed = visibilityByType.count(type) > 0;
    VisibilityInfo& info = visibilityByType[type];
    std::vector<int32_t> previousTypes = std::move(info.visibleTypes);
    const float previousLineOfSight = info.lineOfSight;
    info.visibleTypes = std::move(visibleTypes);
    info.lineOfSight = los;
    try {
        rebuildVisibilityGrids();
    } catch (...) {
        // Out of memory for the new grids: the types go back to what they were, and so do the
        // grids, rebuilt in the storage that held them. No pointer to a dropped entry may outlive it.
        info.visibleTypes = std::move(previousTypes);
        info.lineOfSight = previousLineOfSight;
        if (!existed) {
            clearTypeEntries();
            for (auto& [seen, infos] : observerInfos) infos.clear();
            visibilityByType.erase(type);
        }
        try {
            rebuildVisibilityGrids();
        } catch (...) {
            // Out of memory again: the next step rebuilds them.
        }
        throw;
    }
}

void UnitManager::rebuildVisibilityGrids() { rebuild(false); }

const UnitManager::TypeEntry& UnitManager::findTypeEntry(int32_t type) {
    const bool small = type >= 0 && type < smallTypeCount;
    if (!small) {
        if (lastTypeEntry < typeEntries.size() && typeEntries[lastTypeEntry].type == type)
            return typeEntries[lastTypeEntry];
        for (std::size_t i = 0; i < typeEntries.size(); ++i)
            if (typeEntries[i].type == type) {
                lastTypeEntry = i;
                return typeEntries[i];
            }
    }
    // A type that neither observes nor is seen.
    const auto it = visibilityByType.find(type);
    const auto seen = observerInfos.find(type);
    typeEntries.push_back(TypeEntry{type, it == visibilityByType.end() ? nullptr : &it->second,
                                    seen == observerInfos.end() ? nullptr : &seen->second});
    lastTypeEntry = typeEntries.size() - 1;
    if (small) smallTypeSlots[std::size_t(type)] = int32_t(typeEntries.size());
    return typeEntries.back();
}

void UnitManager::clearTypeEntries() {
    for (const TypeEntry& entry : typeEntries)
        if (entry.type >= 0 && entry.type < smallTypeCount) smallTypeSlots[std::size_t(entry.type)] = 0;
    typeEntries.clear();
    lastTypeEntry = 0;
}

void UnitManager::rebuild(bool spotsFromStep) {
    for (auto& [type, info] : visibilityByType) info.gridCellSize = 0.f;
    applyPendingChanges();

    // The units deleted since the last rebuild leave the grids now; released when it is over.
    std::vector<std::shared_ptr<Unit>> leaving;
    leaving.swap(retained);
    const std::size_t n = elements.size();
    gridUnits.resize(n);
    for (std::size_t i = 0; i < n; ++i) gridUnits[i] = elements[i].get();
    if (spotsFromStep && stepSpots.size() == n) {
        gridSpots.swap(stepSpots);
    } else {
        gridSpots.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Unit& u = *gridUnits[i];
            gridSpots[i] = Spot{u.type, u.lineOfSight, glm::vec2(u.position.x, u.position.y)};
        }
    }

    // Lists are emptied rather than erased: an empty list reads as no entry, and keeps its storage.
    for (auto& [seen, observers] : observersByType) observers.clear();
    for (auto& [seen, infos] : observerInfos) infos.clear();
    clearTypeEntries();
    for (const Spot& spot : gridSpots) {
        VisibilityInfo* info = typeEntry(spot.type).info;
        if (info && !info->visibleTypes.empty() && spot.lineOfSight > info->gridCellSize)
            info->gridCellSize = spot.lineOfSight;
    }

    for (auto& [observer, info] : visibilityByType) {
        info.grid.clear();
        if (!(info.gridCellSize > 0.f)) continue;
        for (const int32_t seen : info.visibleTypes) {
            observersByType[seen].push_back(observer);
            observerInfos[seen].push_back(&info);
        }
    }
    // Entries now point at the observer lists just made (map nodes never move).
    clearTypeEntries();
    for (std::size_t id = 0; id < n; ++id) {
        const Spot& spot = gridSpots[id];
        const TypeEntry& entry = typeEntry(spot.type);
        if (entry.observers) placeInGrids(uint32_t(id), spot.position, *entry.observers);
    }
    for (auto& [observer, info] : visibilityByType) info.grid.seal();
    // The spots were read from the units as they stand now.
    gridPositionsCurrent = true;
}

void UnitManager::addToVisibilityGrids(const std::shared_ptr<Unit>& unit) {
    gridUnits.push_back(unit.get());
    const auto it = observerInfos.find(unit->type);
    if (it == observerInfos.end()) return;
    placeInGrids(uint32_t(gridUnits.size() - 1), glm::vec2(unit->position.x, unit->position.y), it->second);
    for (VisibilityInfo* info : it->second) info->grid.sealIfLong();
}

void UnitManager::placeInGrids(uint32_t id, glm::vec2 p, const std::vector<VisibilityInfo*>& observers) {
    for (VisibilityInfo* info : observers) {
        int32_t cx, cy;
        if (VisibilityGrid::cellOf(p, info->gridCellSize, cx, cy)) info->grid.insert(cx, cy, id, p);
    }
}

std::vector<std::shared_ptr<Unit>> UnitManager::getVisibleUnits(glm::vec2 p, int32_t type, float radius) {
    const auto it = visibilityByType.find(type);
    if (it == visibilityByType.end()) throw std::out_of_range("No visible types set for type " + std::to_string(type));
    const VisibilityInfo& info = it->second;
    std::vector<std::shared_ptr<Unit>> result;
    const float s = info.gridCellSize;
    if (!(s > 0.f)) return result;
    int32_t cx, cy;
    if (!VisibilityGrid::cellOf(p, s, cx, cy)) return result;
    const glm::ivec2 nbVertices = requireHeightmap().getNbVertices();
    int32_t x0, x1, y0, y1;
    visibilityCellRange(cx, nbVertices.x - 1, s, x0, x1);
    visibilityCellRange(cy, nbVertices.y - 1, s, y0, y1);
    const float r2 = radius * radius;
    // The entries carry the positions the units had when listed, which are theirs still unless
    // a unit moved since.
    const bool listedPositions = gridPositionsCurrent;
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            info.grid.forEachInCell(x, y, [&](const VisibilityGrid::Entry& entry) {
                Unit* unit = gridUnits[entry.id];
                const glm::vec2 q = listedPositions ? glm::vec2(entry.x, entry.y)
                                                    : glm::vec2(unit->position.x, unit->position.y);
                const float dx = q.x - p.x, dy = q.y - p.y;
                if (dy * dy + dx * dx <= r2) matches.push_back(unit);
            });
    // Each match costs a visit to its unit for the shared reference: those visits are started
    // a few matches ahead.
    constexpr std::size_t ahead = 4;
    const auto fetch = [](Unit* u) { __builtin_prefetch(static_cast<std::enable_shared_from_this<Unit>*>(u)); };
    for (std::size_t i = 0; i < std::min(ahead, matches.size()); ++i) fetch(matches[i]);
    result.reserve(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (i + ahead < matches.size()) fetch(matches[i + ahead]);
        result.push_back(matches[i]->shared_from_this());
    }
    matches.clear();
    return result;
}
