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
    for (auto* list : {&elements, &pendingElements})
        for (const auto& unit : *list)
            if (unit && unit->target) targets.push_back(std::move(unit->target));
    gridUnits.clear();
    stepUnits.clear();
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
    if (std::shared_ptr<TargetInterface> target = u.target) {
        if (!target->isValid()) {
            u.speed = 0.f;
            pythonMayHaveRun = true;
            u.onStoppedMoving.broadcast(py::tuple());
            u.stopOnReachTarget = false;
            u.target.reset();
        } else {
            glm::vec2 d = target->getPosition() - u.getPosition();
            if (u.stopOnReachTarget && d.x * d.x + d.y * d.y < r2) {
                u.speed = 0.f;
                pythonMayHaveRun = true;
                u.onStoppedMoving.broadcast(py::tuple());
                u.stopOnReachTarget = false;
            } else {
                u.direction = unitmotion::normalizeOrZero(d);
                d = target->getPosition() - u.getPosition();
                if (d.x * d.x + d.y * d.y < r2) {
                    const glm::vec2 v = target->getVelocity();
                    s = std::min(u.speed, std::sqrt(std::max(0.f, v.x * u.direction.x + v.y * u.direction.y)));
                }
            }
        }
    }

    if (u.direction.x == 0.f && u.direction.y == 0.f) return;
    const Heightmap& map = requireHeightmap();
    const unitmotion::MoveResult move = unitmotion::planMove(u.getPosition(), u.direction, s, ms, map.getNbVertices(),
                                                             unitsCanWrapAroundWorld, map.getNavigation());
    if (move.accepted) {
        u.position = glm::vec3(move.position, map.getHeight(move.position));
    } else {
        u.speed = 0.f;
        pythonMayHaveRun = true;
        u.onStoppedMoving.broadcast(py::tuple());
    }
    if (move.wrapped) {
        pythonMayHaveRun = true;
        u.onTeleported.broadcast(py::make_tuple(move.unwrapped));
    }
    u.spriteQuad.positions.fill(u.position);
}

void UnitManager::updateSimulation(int stepMs) {
    applyPendingChanges();
    stepUnits = elements;
    ScopeExit release([this] { stepUnits.clear(); });
    pythonMayHaveRun = false;
    for (const auto& unit : stepUnits) {
        moveUnit(*unit, stepMs);
        if (unit->advanceAnimation(stepMs)) pythonMayHaveRun = true;
    }
    rebuildVisibilityGrids();
}

std::vector<int32_t> UnitManager::getVisibleTypes(int32_t type) const {
    const auto it = visibilityByType.find(type);
    return it == visibilityByType.end() ? std::vector<int32_t>() : it->second.visibleTypes;
}

void UnitManager::setVisibleTypes(int32_t type, std::vector<int32_t> visibleTypes, float los) {
    VisibilityInfo& info = visibilityByType[type];
    info.visibleTypes = std::move(visibleTypes);
    info.lineOfSight = los;
    rebuildVisibilityGrids();
}

void UnitManager::rebuildVisibilityGrids() {
    for (auto& [type, info] : visibilityByType) info.gridCellSize = 0.f;
    applyPendingChanges();
    // The step's snapshot is the live list unless Python ran during the step.
    if (!stepUnits.empty() && !pythonMayHaveRun)
        gridUnits.swap(stepUnits);
    else
        gridUnits = elements;

    int32_t cachedType = 0;
    VisibilityInfo* cachedInfo = nullptr;
    bool cached = false;
    for (const auto& unit : gridUnits) {
        if (!cached || unit->type != cachedType) {
            const auto it = visibilityByType.find(unit->type);
            cachedInfo = it == visibilityByType.end() ? nullptr : &it->second;
            cachedType = unit->type;
            cached = true;
        }
        if (cachedInfo && !cachedInfo->visibleTypes.empty() && unit->lineOfSight > cachedInfo->gridCellSize)
            cachedInfo->gridCellSize = unit->lineOfSight;
    }

    // Lists are emptied rather than erased: an empty list reads as no entry, and keeps its storage.
    for (auto& [seen, observers] : observersByType) observers.clear();
    for (auto& [seen, infos] : observerInfos) infos.clear();
    for (auto& [observer, info] : visibilityByType) {
        info.grid.clear();
        if (!(info.gridCellSize > 0.f)) continue;
        for (const int32_t seen : info.visibleTypes) {
            observersByType[seen].push_back(observer);
            observerInfos[seen].push_back(&info);
        }
    }
    for (std::size_t id = 0; id < gridUnits.size(); ++id) placeInGrids(uint32_t(id));
}

void UnitManager::addToVisibilityGrids(const std::shared_ptr<Unit>& unit) {
    gridUnits.push_back(unit);
    placeInGrids(uint32_t(gridUnits.size() - 1));
}

void UnitManager::placeInGrids(uint32_t id) {
    const Unit& unit = *gridUnits[id];
    const auto it = observerInfos.find(unit.type);
    if (it == observerInfos.end()) return;
    const glm::vec2 p(unit.position.x, unit.position.y);
    for (VisibilityInfo* info : it->second) {
        int32_t cx, cy;
        if (VisibilityGrid::cellOf(p, info->gridCellSize, cx, cy)) info->grid.insert(cx, cy, id);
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
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            info.grid.forEachInCell(x, y, [&](uint32_t id) {
                const std::shared_ptr<Unit>& unit = gridUnits[id];
                const float dx = unit->position.x - p.x, dy = unit->position.y - p.y;
                if (dy * dy + dx * dx <= r2) result.push_back(unit);
            });
    return result;
}
