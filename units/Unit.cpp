/*
 * Implements Unit, a sprite figure the UnitManager moves and draws. The constructor checks for a
 * manager and a loaded asset, places the unit on the manager's heightmap and picks a random
 * sprite; an animated asset also starts animation 0. Each order (setTarget, setDirection) bumps
 * `orders` and aims `direction`, and it broadcasts onTargetOrDirectionSet only while the unit
 * stands still. Display runs through showSprite, which rebuilds the quad's uvs, corner offsets and
 * cutQuad, and records what it showed so keepShowingSprite can skip unchanged frames.
 * advanceAnimation steps the clock through unitmotion and runs the Python end callback when a loop
 * ends.
 */
#include "units/Unit.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/PythonRelease.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/SelectionGeometry.h"
#include "units/UnitAsset.h"
#include "units/UnitBatch.h"
#include "units/UnitManager.h"
#include "units/UnitMotion.h"

namespace {

// Throws before the base class is built, so a null manager never reaches ManagedElement.
std::shared_ptr<ManagerBase> managerPart(const std::shared_ptr<UnitManager>& manager) {
    if (!manager) throw std::invalid_argument("Invalid UnitManager object");
    return std::static_pointer_cast<Manager<Unit>>(manager);
}

// These delegates carry no arguments: each broadcast passes an empty tuple.
void broadcastNothing(Delegate& d) { d.broadcast(py::tuple()); }

} // namespace

Unit::Unit(std::shared_ptr<UnitManager> manager, std::shared_ptr<UnitAsset> unitAsset, glm::vec2 p)
    : ManagedElement(managerPart(manager)), asset(std::move(unitAsset)) {
    if (!asset) throw std::invalid_argument("Invalid UnitAsset object");
    if (!asset->isLoaded())
        throw std::runtime_error("The unit's asset is not loaded: create units with UnitManager.create, "
                                 "which loads it, or call its load() first");
    // Reads the `manager` argument, since the base only keeps a weak pointer.
    sizeFactor = manager->baseUnitSizeFactor;
    // The starting facing is drawn from rand().
    _orientation = float(rand()) * 4.656612873077392578125e-10f * 360.f;
    // Null for a plain asset; the animation methods check it before use.
    animatedAsset = std::dynamic_pointer_cast<AnimatedUnitAsset>(asset);
    setPosition(p);
    // Layer 0 must be set before showSprite, which reads the layer from layers[0].
    spriteQuad.layers.fill(0.f);
    // An asset whose first layer has no rect shows nothing until a sprite is chosen.
    const std::size_t n = asset->sprites.empty() ? 0 : asset->sprites[0].size();
    // For example, a first layer of 8 rects gives a sprite index from 0 to 7, and an empty one
    // gives -1, which showSprite turns into an empty quad.
    showSprite(n == 0 ? -1 : int32_t(std::size_t(rand()) % n));
    if (animatedAsset) {
        canBeSelected = true;
        // Replaces the sprite chosen above with the first frame for the unit's facing.
        startAnimation(0, 1.f, py::none());
    }
}

Unit::~Unit() { releasePython(animationEndCallback); }

void Unit::deleteElement() {
    if (deleted) return;
    // The callback and the target are moved into locals and their members cleared first, so the
    // unit already holds neither when the locals drop them.
    py::object callback = std::move(animationEndCallback);
    animationEndCallback = py::object();
    // The delegates are disabled here, while clearPython clears them.
    onTargetOrDirectionSet.disable();
    onStoppedMoving.disable();
    onTeleported.disable();
    // A deleted unit never moves again; dropping its target breaks cycles of units that target
    // each other, which would otherwise keep both alive for good.
    std::shared_ptr<TargetInterface> released = std::move(target);
    target.reset();
    callback = py::object();
    released.reset();
    // The visibility grids may still list the unit until their next rebuild.
    if (auto m = std::dynamic_pointer_cast<UnitManager>(manager.lock())) m->retainUntilRebuild(weak_from_this().lock());
    ManagedElement::deleteElement();  // may destroy this unit: nothing after it
}

// Each visit result that is not zero is returned at once, before the base class traverses its own
// references.
int Unit::traversePython(visitproc visit, void* arg) {
    for (const Delegate* d : {&onTargetOrDirectionSet, &onStoppedMoving, &onTeleported})
        if (int result = d->traverse(visit, arg)) return result;
    Py_VISIT(animationEndCallback.ptr());
    return ManagedElement::traversePython(visit, arg);
}

void Unit::clearPython() {
    py::object callback = std::move(animationEndCallback);
    animationEndCallback = py::object();
    onTargetOrDirectionSet.clear();
    onStoppedMoving.clear();
    onTeleported.clear();
    callback = py::object();
    ManagedElement::clearPython();
}

glm::vec2 Unit::getVelocity() { return direction * speed; }

glm::vec2 Unit::getPosition() { return glm::vec2(position.x, position.y); }

bool Unit::isValid() { return !deleted; }

// Callers check `target` first; this dereferences it.
void Unit::reaim() {
    const glm::vec2 d = target->getPosition() - getPosition();
    direction = unitmotion::normalizeOrZero(d);
}

// Only a unit standing still (speed 0) hears of a new order; a moving unit just takes the new
// direction.
void Unit::notifyTargetOrDirectionSet() {
    if (speed == 0.f) broadcastNothing(onTargetOrDirectionSet);
}

void Unit::setTarget(glm::vec2 p) {
    ++orders;
    pointTarget.position = p;
    // Not owning: the point is part of this unit, and `target` never leaves it.
    target = std::shared_ptr<TargetInterface>(std::shared_ptr<void>(), &pointTarget);
    // A point target stops the unit on arrival, while a unit target is followed (stopOnReachTarget
    // false).
    stopOnReachTarget = true;
    reaim();
    notifyTargetOrDirectionSet();
}

void Unit::setTarget(const std::shared_ptr<Unit>& u) {
    ++orders;
    target = u;
    stopOnReachTarget = false;
    // A null unit clears the target, yet it still counts as an order and may broadcast.
    if (target) reaim();
    notifyTargetOrDirectionSet();
}

void Unit::setDirection(glm::vec2 d) {
    ++orders;
    direction = unitmotion::normalizeOrZero(d);
    stopOnReachTarget = false;
    // A direction order drops any target, point or unit.
    target.reset();
    notifyTargetOrDirectionSet();
}

void Unit::stopMoving() {
    speed = 0.f;
    // Broadcasts on every call, even when the speed was already 0.
    broadcastNothing(onStoppedMoving);
}

bool Unit::hasReachedTarget() {
    if (!target) return false;
    // Compares squared distances: the default radius of 0.5 gives 0.25.
    return unitmotion::reachedTarget(getPosition() - target->getPosition(),
                                     targetAcceptanceRadius * targetAcceptanceRadius);
}

glm::vec2 Unit::getTargetPosition() {
    if (!target) throw std::runtime_error("No valid target");
    return target->getPosition();
}

std::shared_ptr<UnitManager> Unit::requireManager() const {
    auto m = std::dynamic_pointer_cast<UnitManager>(manager.lock());
    if (!m) throw std::runtime_error("This unit's UnitManager no longer exists");
    return m;
}

void Unit::setPosition(glm::vec2 p) {
    const std::shared_ptr<UnitManager> m = requireManager();
    const float z = m->requireHeightmap().getHeight(p);
    // Flags the manager's grid positions as out of date after any move.
    m->gridPositionsCurrent = false;
    position = glm::vec3(p, z);
    // All four corners sit at the unit's position; showSprite's corner offsets spread them out.
    spriteQuad.positions.fill(position);
}

void Unit::setType(int32_t t) {
    const std::shared_ptr<UnitManager> m = requireManager();
    type = t;
    const auto it = m->visibilityByType.find(t);
    // A type without visibility settings gets a line of sight of 0.
    lineOfSight = it == m->visibilityByType.end() ? 0.f : it->second.lineOfSight;
}

const std::vector<SpriteRect>* Unit::layerRects(int32_t layer) const {
    // Null for any layer outside the asset's rect lists, so callers treat it as no rects.
    if (layer < 0 || std::size_t(layer) >= asset->sprites.size()) return nullptr;
    return &asset->sprites[std::size_t(layer)];
}

int32_t Unit::getNumSprites() const {
    const auto* rects = layerRects(getCurrentTexture());
    return rects ? int32_t(rects->size()) : 0;
}

// Reports 0 layers while the asset has no texture array.
int32_t Unit::getNumTextures() const { return asset->textureArray ? asset->textureArray->layerCount : 0; }

void Unit::setCurrentSprite(int32_t i) {
    const int32_t n = getNumSprites();
    if (i < 0 || i >= n)
        throw std::out_of_range("Sprite index " + std::to_string(i) + " out of range: the current texture has " +
                                std::to_string(n) + " sprites");
    showSprite(i);
}

void Unit::showSprite(int32_t i) {
    const int32_t l = getCurrentTexture();
    // What was shown is recorded before the checks, so keepShowingSprite also treats an empty
    // result as already shown.
    shownLayer = l;
    shownSizeFactor = sizeFactor;
    shownGeneration = asset->loadGeneration;
    const auto* rects = layerRects(l);
    // A missing layer, an index outside it, or no texture layer gives an empty quad and empty
    // trims instead of an error.
    if (!rects || i < 0 || std::size_t(i) >= rects->size() || !asset->textureArray ||
        l >= asset->textureArray->layerCount) {
        currentSprite = -1;
        spriteQuad.cornerOffsets.fill(glm::vec3(0.f));
        spriteQuad.uvs.fill(glm::vec2(0.f));
        drawTrim = SpriteTrim{};
        opaqueTrim = SpriteTrim{};
        cutSpriteQuad();
        return;
    }
    currentSprite = i;
    drawTrim = asset->getTrim(l, i);
    opaqueTrim = asset->getOpaqueTrim(l, i);
    glm::vec2 uv, duv;
    asset->getTexCoords(l, i, uv, duv);
    // The uvs follow the vertex order top-right, top-left, bottom-left, bottom-right: uv (0.25, 0)
    // with duv (0.25, 0.5) gives (0.5, 0), (0.25, 0), (0.25, 0.5), (0.5, 0.5).
    spriteQuad.uvs = {glm::vec2(uv.x + duv.x, uv.y), uv, glm::vec2(uv.x, uv.y + duv.y), uv + duv};
    const SpriteRect& r = (*rects)[std::size_t(i)];
    // The size takes the absolute width and height; a negative width or height shows only in the
    // uvs, through a negative duv.
    const float w = float(std::abs(int64_t(r.width))), h = float(std::abs(int64_t(r.height)));
    const float ax = float(r.anchorX), ay = float(r.anchorY), s = sizeFactor;
    // For w 32, h 48, anchor (16, 48) and s 1, the corners are (0, 16, 48), (0, -16, 48), (0, -16,
    // 0), (0, 16, 0): the anchor lands on the unit's position and the sprite stands above it.
    spriteQuad.cornerOffsets = {glm::vec3(0.f, (w - ax) * s, ay * s), glm::vec3(0.f, -ax * s, ay * s),
                                glm::vec3(0.f, -ax * s, (ay - h) * s), glm::vec3(0.f, (w - ax) * s, (ay - h) * s)};
    cutSpriteQuad();
}

void Unit::cutSpriteQuad() { cutQuad = cutSpriteQuadTo(spriteQuad, drawTrim, opaqueTrim); }

void Unit::keepShowingSprite(int32_t i) {
    // Any change of sprite, layer, size factor or asset load generation forces a full showSprite.
    if (i != currentSprite || getCurrentTexture() != shownLayer || sizeFactor != shownSizeFactor ||
        asset->loadGeneration != shownGeneration)
        showSprite(i);
}

void Unit::setSizeFactor(float s) {
    sizeFactor = s;
    // Shows the current sprite again at the new size; -1 stays empty.
    showSprite(currentSprite);
}

void Unit::setCurrentTexture(int32_t layer) {
    // The bound is the smaller of the texture's layer count and the number of rect lists.
    const int32_t n = std::min<int32_t>(getNumTextures(), int32_t(asset->sprites.size()));
    if (layer < 0 || layer >= n)
        throw std::out_of_range("Texture index " + std::to_string(layer) + " out of range: the asset has " +
                                std::to_string(n) + " textures");
    // Only the quad's layer changes; keepShowingSprite notices it on its next call.
    spriteQuad.layers.fill(float(layer));
}

void Unit::setOrientation(float o) { _orientation = unitmotion::wrapTurn(o); }

bool Unit::isAnimationLoaded(int32_t index) const {
    return animatedAsset && animatedAsset->textureArray && index >= 0 &&
           index < animatedAsset->textureArray->layerCount && std::size_t(index) < animatedAsset->assetPaths.size() &&
           std::size_t(index) < animatedAsset->sprites.size() && !animatedAsset->assetPaths[std::size_t(index)].empty();
}

void Unit::startAnimation(int32_t index, float animSpeed, py::object callback) {
    // A deleted unit ignores the call instead of failing.
    if (deleted) return;
    if (!animatedAsset) throw std::runtime_error("No animation asset has been specified");
    if (!isAnimationLoaded(index)) throw std::out_of_range("Trying to start an animation whose asset hasn't been loaded");
    spriteQuad.layers.fill(float(index));
    // A first layer of a single rect means one orientation, otherwise eight.
    const int n = animatedAsset->sprites[0].size() == 1 ? 1 : 8;
    const int o = unitmotion::orientationIndex(_orientation, n);
    const int32_t r = int32_t(animatedAsset->sprites[std::size_t(index)].size());
    // With 64 rects, 8 orientations and orientation index 3, the call shows sprite 24, the first
    // frame of that orientation's block.
    showSprite((r / n) * o);
    currentAnimFrame = 0;
    animationTimeMs = 0;
    animPaused = false;
    animationSpeed = animSpeed;
    // None is stored as an empty object, so the end-of-loop check finds no callback.
    animationEndCallback = callback.is_none() ? py::object() : std::move(callback);
}

int32_t Unit::getNbAnimationFrames() const {
    if (!animatedAsset || animatedAsset->sprites.empty()) return 0;
    const auto* rects = layerRects(getCurrentTexture());
    if (!rects) return 0;
    const int32_t r = int32_t(rects->size());
    // With 64 rects and eight orientations this gives 8 frames; a single-orientation asset counts
    // every rect.
    return animatedAsset->sprites[0].size() == 1 ? r : r / 8;
}

void Unit::setCurrentAnimFrame(int32_t frame) {
    if (!animatedAsset) {
        currentAnimFrame = frame;  // no animation reads it
        return;
    }
    const int32_t n = getNbAnimationFrames();
    if (frame < 0 || frame >= n)
        throw std::out_of_range("Animation frame " + std::to_string(frame) + " out of range: the animation has " +
                                std::to_string(n) + " frames");
    currentAnimFrame = frame;
}

bool Unit::advanceAnimation(int ms) {
    // Returns false for a paused unit, a speed of 0 or a unit without an animated asset; a layer
    // without rects or a duration also returns false, and a missing replay delay counts as 0.
    if (animationSpeed == 0.f || animPaused || !animatedAsset) return false;
    const int32_t l = getCurrentTexture();
    // The animated asset is `asset` itself; read through it, the step stays on the fields it keeps together.
    const auto& lists = animatedAsset->sprites;
    const auto* rects = l >= 0 && std::size_t(l) < lists.size() ? &lists[std::size_t(l)] : nullptr;
    if (!rects || std::size_t(l) >= animatedAsset->animDurations.size()) return false;
    const int32_t replay =
        std::size_t(l) < animatedAsset->replayDelays.size() ? animatedAsset->replayDelays[std::size_t(l)] : 0;
    unitmotion::AnimationTiming timing;
    if (!unitmotion::animationTiming(int32_t(rects->size()), animatedAsset->sprites[0].size() == 1,
                                     animatedAsset->animDurations[std::size_t(l)], replay, animationSpeed, timing))
        return false;
    unitmotion::AnimationClock clock{currentAnimFrame, animationTimeMs};
    const bool ended = unitmotion::advanceAnimation(timing, ms, clock);
    currentAnimFrame = clock.frame;
    animationTimeMs = clock.timeMs;
    if (!ended) return false;
    if (animationEndCallback) {
        if (auto m = std::dynamic_pointer_cast<UnitManager>(manager.lock())) m->pinStepSnapshot();
        py::object callback = animationEndCallback;  // the callback may replace itself
        callback();
    }
    // The clock is read again because the callback may have restarted the animation or set the
    // frame before finishLoop runs.
    clock = unitmotion::AnimationClock{currentAnimFrame, animationTimeMs};
    unitmotion::finishLoop(timing, clock);
    currentAnimFrame = clock.frame;
    animationTimeMs = clock.timeMs;
    return true;
}

glm::ivec4 Unit::getScreenRect() {
    const glm::ivec2 size = requireComponentWindow()->getWindowSize();
    // Projects the corners stored in projectedCorners into the current window size.
    return selection::screenRect(projectedCorners, size.x, size.y);
}

bindsig::ListOf<Unit> unitList(const UnitVector& units) {
    py::list out(units.size());
    // The list is created at full length and filled by index, with each unit cast to its Python
    // object.
    for (std::size_t i = 0; i < units.size(); ++i) out[i] = py::cast(units[i]);
    return bindsig::ListOf<Unit>(std::move(out));
}

std::vector<std::shared_ptr<Unit>> Unit::getVisibleUnits() {
    // The manager answers from this unit's position, type and line of sight.
    return requireManager()->getVisibleUnits(getPosition(), type, lineOfSight);
}
