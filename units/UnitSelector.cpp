/*
 * Turns the units of one manager into screen rectangles every frame and keeps the player's
 * selection as weak references to them. updateVisuals runs three steps in order: it projects each
 * unit's quad, drops dead or unselectable entries from the selection, and then rebuilds the
 * overlay data for the frame (gauge fills grouped by colour, gauge outlines, hitboxes and texts).
 * render later draws that data through ColoredRectangles batches that live across frames. select
 * and getSelectableUnit read the projectedCorners written by projectUnits, so they see the last
 * frame's projection. Most methods that hand out or act on the selection purge it first.
 */
#include "units/UnitSelector.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/Camera.h"
#include "engine/ColoredRectangles.h"
#include "engine/Window.h"
#include "terrain/HeightmapCamera.h"
#include "ui/InGameText.h"
#include "ui/UIManager.h"
#include "units/SelectionGeometry.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitBatch.h"
#include "units/UnitManager.h"

namespace {

const char* const noUIManagerMessage = "No UIManager attached to the window, cannot display in-game text";

// Every path uses this one test, so a deleted unit or one with canBeSelected false is never
// projected, picked or kept in the selection.
bool selectable(const Unit& u) { return !u.isDeleted() && u.canBeSelected; }

// The rect the unit's current sprite comes from; zeros when its layer or index names none.
SpriteRect currentSpriteRect(const Unit& u) {
    if (!u.asset) return {};
    const int32_t layer = u.getCurrentTexture();
    const auto& sprites = u.asset->sprites;
    // The signed check comes before the cast, so a negative layer or sprite index returns zeros
    // instead of wrapping to a huge size_t.
    if (layer < 0 || static_cast<std::size_t>(layer) >= sprites.size()) return {};
    const auto& rects = sprites[static_cast<std::size_t>(layer)];
    if (u.currentSprite < 0 || static_cast<std::size_t>(u.currentSprite) >= rects.size()) return {};
    return rects[static_cast<std::size_t>(u.currentSprite)];
}

} // namespace

std::size_t UnitSelector::ColorKeyHash::operator()(const ColorKey& k) const {
    std::size_t h = 1469598103934665603ull;
    // Mixes the four words in order (xor, then multiply), so keys that differ only in word order
    // usually hash differently.
    for (uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
    return h;
}

UnitSelector::ColorKey UnitSelector::colorKey(const glm::vec4& color) {
    ColorKey key;
    for (int i = 0; i < 4; ++i) {
        // -0.f == 0.f is true, so both zeros leave as the bits of +0. memcpy then copies the
        // float's bits into the uint32_t without aliasing the two types.
        const float c = color[i] == 0.f ? 0.f : color[i];
        std::memcpy(&key.bits[i], &c, sizeof(float));
    }
    return key;
}

UnitSelector::UnitSelector(std::shared_ptr<Window> window, std::shared_ptr<UnitManager> manager)
    : Component(std::move(window)), unitManager(std::move(manager)) {
    // Later methods dereference unitManager without checking it, so a null manager is rejected
    // here.
    if (!unitManager) throw std::invalid_argument("Invalid UnitManager object");
}

UnitSelector::~UnitSelector() = default;

glm::ivec2 UnitSelector::windowSize() const {
    // The size comes from the unit manager's window, not from this component's own window.
    return unitManager->requireComponentWindow()->getWindowSize();
}

void UnitSelector::updateVisuals(int, Camera& camera) {
    // buildOverlays reads the projectedCorners that were just written, and the purge in between
    // keeps it from building overlays for units that died or became unselectable.
    projectUnits(camera);
    purgeSelection();
    buildOverlays();
}

void UnitSelector::projectUnits(const Camera& camera) {
    const glm::mat4 facing = getCameraFacingModelMatrix(camera);
    const float nearPlane = unitManager->unitBatch.elementNearPlane;
    Manager<Unit>& units = *unitManager;
    // Walks a snapshot vector taken from the manager, not the manager's own storage.
    const std::vector<std::shared_ptr<Unit>> snapshot = units.getElements();
    for (const std::shared_ptr<Unit>& u : snapshot) {
        const glm::vec3 p(u->getPosition(), u->position.z);
        // Written as "not farther than the near plane" so that a NaN distance is not projected either.
        if (!selectable(*u) || !(glm::distance(camera.currentPosition, p) > nearPlane)) {
            // Zeroed corners overwrite the previous frame's projection, so an off-screen or
            // unselectable unit is not picked by a stale rectangle.
            u->projectedCorners.fill(glm::vec3(0.f));
            continue;
        }
        // Places the quad at the unit's 3D position and turns it by the camera-facing matrix. Its
        // four corner offsets then go through the view-projection into projectedCorners.
        const glm::mat4 model = glm::translate(glm::mat4(1.f), p) * facing;
        selection::projectQuad(camera.viewProjectionMatrix, model, u->spriteQuad.cornerOffsets, u->projectedCorners);
    }
}

void UnitSelector::addGaugeFill(const glm::vec4& color, const glm::ivec4& rect) {
    // emplace inserts the next group index only for a colour not yet seen this frame; for a known
    // colour, found.first points at its earlier group. For example, fills in red, blue, red make
    // groups 0 and 1, and the second red rect joins group 0.
    const auto found = gaugeGroupIndex.emplace(colorKey(color), activeGaugeGroups);
    if (found.second) {
        // Groups past activeGaugeGroups keep their storage from earlier frames, so a new group is
        // appended only when every stored one is in use.
        if (activeGaugeGroups == gaugeGroups.size()) gaugeGroups.emplace_back();
        gaugeGroups[activeGaugeGroups].color = color;
        ++activeGaugeGroups;
    }
    gaugeGroups[found.first->second].rects.push_back(rect);
}

InGameText& UnitSelector::requireInGameText() {
    // Created on first use, so a window without a UIManager throws only when some selected unit
    // has text to show.
    if (!inGameText) {
        std::shared_ptr<Window> window = getWindow();
        std::shared_ptr<UIManager> ui = window ? findUIManager(*window) : nullptr;
        if (!ui) throw std::runtime_error(noUIManagerMessage);
        inGameText = ui->createInGameText();
    }
    return *inGameText;
}

void UnitSelector::buildOverlays() {
    if (inGameText) inGameText->clearEntries();
    // Only the active groups' rect lists are emptied; the vectors and their capacity stay for the
    // next frame.
    for (std::size_t i = 0; i < activeGaugeGroups; ++i) gaugeGroups[i].rects.clear();
    activeGaugeGroups = 0;
    gaugeGroupIndex.clear();
    gaugeOutlines.clear();
    hitboxes.clear();
    if (selection.empty()) return;

    const glm::ivec2 extents(selection::gaugeExtent(gaugeSize.x), selection::gaugeExtent(gaugeSize.y));
    const glm::ivec2 size = windowSize();
    for (std::size_t i = 0; i < selection.size(); ++i) {
        const std::shared_ptr<Unit> u = selection[i].lock();
        if (!u) continue;
        const glm::ivec4 rect = selection::screenRect(u->projectedCorners, size.x, size.y);
        // A unit without an asset gets a maxAnchorY of 0 and, through currentSpriteRect, a zero
        // sprite rect.
        const selection::OverlayLayout layout =
            selection::layoutOverlay(rect, currentSpriteRect(*u), u->asset ? u->asset->maxAnchorY : 0, extents,
                                     u->shouldDisplayGauge, u->displayablePercentageValue);
        if (layout.hasGauge) {
            addGaugeFill(u->displayableValueColor, layout.gaugeFill);
            gaugeOutlines.push_back(layout.gaugeOutline);
        }
        if (!u->displayableText.empty())
            requireInGameText().addEntry(u->displayableText, layout.textPosition, glm::vec2(0.5f, 1.f));
        if (displayUnitSelectionHitboxes) hitboxes.push_back(rect);
    }
}

void UnitSelector::drawBatch(std::unique_ptr<ColoredRectangles>& batch, const std::vector<glm::ivec4>& rects,
                             glm::ivec2 viewport, bool filled, const glm::vec4& color) {
    // A batch of a previous GL context is dropped (its names are not this context's).
    if (!batch || !batch->vertexArray.belongsToCurrentContext()) {
        batch = std::make_unique<ColoredRectangles>(rects, viewport, filled, color);
    } else {
        // A batch that is reused keeps its GL buffers; only its colour and rectangles change.
        batch->color = color;
        batch->setRectangles(rects, viewport);
    }
    batch->draw();
}

void UnitSelector::render(Camera& camera) {
    const glm::ivec2 viewport = camera.getViewportSize();
    if (displayUnitSelectionHitboxes && !hitboxes.empty())
        drawBatch(hitboxBatch, hitboxes, viewport, false, glm::vec4(0.f, 0.f, 1.f, 1.f));
    // gaugeBatches only grows, so group i always draws with batch i, and batches left over from
    // frames with more colours stay unused.
    if (gaugeBatches.size() < activeGaugeGroups) gaugeBatches.resize(activeGaugeGroups);
    for (std::size_t i = 0; i < activeGaugeGroups; ++i)
        drawBatch(gaugeBatches[i], gaugeGroups[i].rects, viewport, true, gaugeGroups[i].color);
    if (!gaugeOutlines.empty()) drawBatch(outlineBatch, gaugeOutlines, viewport, false, glm::vec4(0.f, 0.f, 0.f, 1.f));
    if (displaySelectionRectangle) {
        // A member list of one element is reused through assign, so drawBatch gets a vector
        // without a fresh allocation every frame.
        selectionRectangleList.assign(1, selection::normalizedRect(selectionRectangle));
        drawBatch(selectionBatch, selectionRectangleList, viewport, false, glm::vec4(1.f));
    }
}

void UnitSelector::select(glm::ivec4 rect, bool add, const Filter& filter) {
    if (!filter) throw std::invalid_argument("The filter of select must be a callable");
    // Everything that can fail runs before the selection changes.
    const glm::ivec2 size = windowSize();
    Manager<Unit>& units = *unitManager;
    // Wraps the caller's filter so it never receives a deleted or unselectable unit.
    const Manager<Unit>::TypedFilter test = [&filter](std::shared_ptr<Unit> u) {
        return selectable(*u) && filter(std::move(u));
    };
    const std::vector<std::shared_ptr<Unit>> candidates = units.getElements(test);

    // Cleared only after getElements returned, so a filter that throws leaves the old selection in
    // place.
    if (!add) selection.clear();
    const std::vector<std::shared_ptr<Unit>> current = getSelection();
    // Pointers already selected are skipped below, so with add a unit is never pushed a second
    // time.
    std::unordered_set<const Unit*> selected;
    selected.reserve(current.size());
    for (const auto& u : current) selected.insert(u.get());
    for (const std::shared_ptr<Unit>& u : candidates) {
        // A later filter call may have deleted an accepted unit or made it unselectable.
        if (!selectable(*u) || selected.count(u.get())) continue;
        if (selection::overlapsStrictly(rect, selection::screenRect(u->projectedCorners, size.x, size.y)))
            selection.push_back(u);
    }
}

void UnitSelector::select(glm::ivec4 rect, bool add) {
    // A filter that accepts every unit, so only selectability and overlap decide.
    select(rect, add, [](const std::shared_ptr<Unit>&) { return true; });
}

std::shared_ptr<Unit> UnitSelector::getSelectableUnit(glm::ivec2 point, float maxDistance) const {
    const glm::ivec2 size = windowSize();
    std::vector<float> distances, depths;
    Manager<Unit>& units = *unitManager;
    // Records a distance and a depth for each accepted unit. These line up with candidates only if
    // getElements calls the test in element order and returns the accepted units in that order.
    const Manager<Unit>::TypedFilter test = [&](std::shared_ptr<Unit> u) {
        if (!selectable(*u)) return false;
        const float d = selection::distanceToRect(point, selection::screenRect(u->projectedCorners, size.x, size.y));
        // Written as !(d <= maxDistance) so that a NaN distance is rejected too.
        if (!(d <= maxDistance)) return false;
        distances.push_back(d);
        depths.push_back(u->projectedCorners[0].z);
        return true;
    };
    const std::vector<std::shared_ptr<Unit>> candidates = units.getElements(test);
    if (candidates.empty()) return nullptr;
    return candidates[selection::nearestCandidate(distances, depths)];
}

void UnitSelector::purgeSelection() {
    // Erase-remove keeps the order of the entries that remain.
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                                   [](const std::weak_ptr<Unit>& w) {
                                       const std::shared_ptr<Unit> u = w.lock();
                                       return !u || !selectable(*u);
                                   }),
                    selection.end());
}

std::vector<std::shared_ptr<Unit>> UnitSelector::getSelection() {
    purgeSelection();
    std::vector<std::shared_ptr<Unit>> result;
    result.reserve(selection.size());
    for (const auto& w : selection)
        if (std::shared_ptr<Unit> u = w.lock()) result.push_back(std::move(u));
    return result;
}

bool UnitSelector::isSelectionEmpty() {
    purgeSelection();
    return selection.empty();
}

void UnitSelector::addToSelection(const std::shared_ptr<Unit>& unit) {
    if (!unit) throw std::invalid_argument("Invalid Unit object");
    // There is no duplicate check, so one unit can appear twice; removeFromSelection drops every
    // copy of it.
    selection.push_back(unit);
}

void UnitSelector::removeFromSelection(const std::shared_ptr<Unit>& unit) {
    if (!unit) throw std::invalid_argument("Invalid Unit object");
    const Unit* target = unit.get();
    // Compares by address. An expired entry locks to null and never matches the non-null target,
    // so it stays until a purge.
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                                   [target](const std::weak_ptr<Unit>& w) { return w.lock().get() == target; }),
                    selection.end());
}

void UnitSelector::deleteOneInSelection() {
    purgeSelection();
    if (selection.empty()) return;
    // Deletes only the first unit in selection order; its entry leaves the list at the next purge.
    if (std::shared_ptr<Unit> first = selection.front().lock()) first->deleteElement();
}

void UnitSelector::goBackToSelection(HeightmapCamera& camera) {
    const std::vector<std::shared_ptr<Unit>> units = getSelection();
    if (units.empty()) return;
    glm::vec2 sum(0.f);
    for (const auto& u : units) sum += u->getPosition();
    // Aims at the mean 2D position. For example, units at (0, 0) and (4, 2) give (2, 1).
    camera.setAim2DPosition(sum / static_cast<float>(units.size()));
}

void UnitSelector::moveSelection(glm::vec2 target) {
    // On a copy: a unit's delegates may change the selection while it is walked.
    for (const auto& u : getSelection()) u->setTarget(target);
}
