#pragma once
// A sprite figure standing on the terrain of its UnitManager: position, target or direction,
// speed, facing, animation clock, display fields and the quad the manager draws.
#include "core/bind_numbers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "core/Delegate.h"
#include "core/bind_signatures.h"
#include "core/ManagedElement.h"
#include "units/SpriteRect.h"

class AnimatedUnitAsset;
class UnitAsset;
class UnitManager;

// Anything a unit can move towards.
class TargetInterface {
public:
    virtual ~TargetInterface() = default;
    virtual glm::vec2 getVelocity() = 0;
    virtual glm::vec2 getPosition() = 0;
    virtual bool isValid() = 0;
};

// A fixed point of the map.
class StaticTarget : public TargetInterface {
public:
    explicit StaticTarget(glm::vec2 position) : position(position) {}
    glm::vec2 getVelocity() override { return glm::vec2(0.f); }
    glm::vec2 getPosition() override { return position; }
    bool isValid() override { return true; }

    glm::vec2 position;
};

// Vertex 0 top-right, 1 top-left, 2 bottom-left, 3 bottom-right.
// Positions and layers first: the simulation step writes the one and reads the other.
struct SpriteQuad {
    std::array<glm::vec3, 4> positions{};
    std::array<float, 4> layers{};
    std::array<glm::vec3, 4> cornerOffsets{};
    std::array<glm::vec2, 4> uvs{};
    std::array<glm::vec3, 4> normals{};
};

// The parts of a SpriteQuad that the two drawing passes draw: the quad cut to its drawn trim, and
// cut further to its opaque trim for the first pass. A sprite's quad is a rectangle in the model
// plane x = 0 with a rectangle of uvs, so each is kept as its top-left and bottom-right corners:
// (y, z) of the corner offsets, and the uvs; one cache line for what the frame pass reads.
struct CutQuad {
    struct Rect {
        glm::vec2 topLeft{0.f}, bottomRight{0.f};
        glm::vec2 uvTopLeft{0.f}, uvBottomRight{0.f};
    };
    Rect drawn, opaque;
};

class Unit : public ManagedElement, public TargetInterface, public std::enable_shared_from_this<Unit> {
public:
    Unit(std::shared_ptr<UnitManager> manager, std::shared_ptr<UnitAsset> asset, glm::vec2 position);
    ~Unit() override;

    void deleteElement() override;
    // The three delegates and the animation end callback, for the cycle collector.
    int traversePython(visitproc visit, void* arg) override;
    void clearPython() override;

    glm::vec2 getVelocity() override;
    glm::vec2 getPosition() override;
    bool isValid() override;
    virtual void setDirection(glm::vec2 d);
    virtual void setTarget(glm::vec2 p);
    void setTarget(const std::shared_ptr<Unit>& u);

    void stopMoving();
    bool hasReachedTarget();
    glm::vec2 getTargetPosition();

    void setPosition(glm::vec2 p);
    void setType(int32_t t);
    // std::out_of_range for an index outside the current layer's rect list.
    void setCurrentSprite(int32_t i);
    // The same without the check, for the engine's own passes: an index that names no rect
    // shows nothing (a quad of size zero) instead of failing.
    void showSprite(int32_t i);
    // The same, skipped when the unit already shows sprite i of its layer, at its size, from
    // the asset as last loaded: the frame pass calls it for every animated unit every frame.
    void keepShowingSprite(int32_t i);
    // Cuts spriteQuad to drawTrim and opaqueTrim into cutQuad (showSprite does so).
    void cutSpriteQuad();
    void setSizeFactor(float s);
    int32_t getCurrentTexture() const { return int32_t(spriteQuad.layers[0]); }
    // std::out_of_range for a layer the asset does not have.
    void setCurrentTexture(int32_t layer);
    // Rects of the current layer; empty when the asset no longer has that layer.
    int32_t getNumSprites() const;
    int32_t getNumTextures() const;
    void setOrientation(float o);
    float getOrientation() const { return _orientation; }
    void startAnimation(int32_t index, float speed = 1.f, py::object callback = py::none());
    bool isAnimationLoaded(int32_t index) const;
    // Frames per orientation of the current animation; 0 without an animated asset.
    int32_t getNbAnimationFrames() const;
    // std::out_of_range for a frame the current animation does not have.
    void setCurrentAnimFrame(int32_t frame);
    glm::ivec4 getScreenRect();
    std::vector<std::shared_ptr<Unit>> getVisibleUnits();

    // One step of the animation clock; runs the end callback when a loop ends, and then
    // returns true.
    bool advanceAnimation(int ms);

    // The owning manager; std::runtime_error once it is gone.
    std::shared_ptr<UnitManager> requireManager() const;

    // What every simulation step reads comes first, close together: with thousands of units
    // the step's cost is the cache lines it touches.
    glm::vec3 position{0.f};
    glm::vec2 direction{0.f};
    float speed = 0.f;
    float targetAcceptanceRadius = 0.5f;
    int32_t type = -1;
    float lineOfSight = 0.f;
    bool stopOnReachTarget = false;
    bool animPaused = false;
    int32_t currentAnimFrame = -1;
    int32_t animationTimeMs = 0;
    float animationSpeed = 1.f;
    std::shared_ptr<TargetInterface> target;
    std::shared_ptr<AnimatedUnitAsset> animatedAsset;  // the asset itself, when it is animated
    // A position target lives in the unit itself; `target` then points here without owning.
    StaticTarget pointTarget{glm::vec2(0.f)};
    SpriteQuad spriteQuad;
    // Then what the frame pass reads.
    std::shared_ptr<UnitAsset> asset;
    SpriteTrim drawTrim;  // the part of the quad that is drawn
    SpriteTrim opaqueTrim;  // the part of it that the opaque pass draws
    CutQuad cutQuad;        // spriteQuad cut to both trims
    // The direction whose angle `directionAngle` (radians) holds, so the frame pass turns a
    // moving unit without recomputing it.
    glm::vec2 angledDirection{0.f};
    float directionAngle = 0.f;
    // What showSprite last showed the sprite from.
    int32_t shownLayer = -1;
    float shownSizeFactor = 0.f;
    uint64_t shownGeneration = 0;
    float lastCameraAngle = 0.f;
    float _orientation = 0.f;
    int32_t currentAnimationOrientation = -1;
    int32_t currentSprite = -1;
    float sizeFactor = 1.f;
    py::object animationEndCallback;
    std::array<glm::vec3, 4> projectedCorners{};
    bool canBeSelected = false;
    bool shouldDisplayGauge = true;
    float displayablePercentageValue = 0.f;
    glm::vec4 displayableValueColor{0.f};
    std::string displayableText;
    // Counts the target and direction orders (setTarget, setDirection): the step tells by it
    // whether an onStoppedMoving callback gave the unit a new one.
    uint32_t orders = 0;
    Delegate onTargetOrDirectionSet;
    Delegate onStoppedMoving;
    Delegate onTeleported;

private:
    void reaim();
    void notifyTargetOrDirectionSet();
    const std::vector<SpriteRect>* layerRects(int32_t layer) const;
};

// Units lie scattered in memory and a pass over thousands of them waits on memory: passes fetch
// the fields they read a few units ahead, from the first one the step reads to byte `end`.
constexpr std::size_t unitPrefetchDistance = 4;
// Byte ranges of the fields the simulation step and the frame pass read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr std::size_t unitFieldsBegin = offsetof(Unit, position);
constexpr std::size_t stepFieldsEnd = offsetof(Unit, spriteQuad) + offsetof(SpriteQuad, cornerOffsets);
constexpr std::size_t frameFieldsEnd = offsetof(Unit, animationEndCallback);
#pragma GCC diagnostic pop
inline void prefetchUnit(const Unit& u, std::size_t end) {
    const char* p = reinterpret_cast<const char*>(&u);
    for (std::size_t offset = unitFieldsBegin; offset < end; offset += 64) __builtin_prefetch(p + offset);
    __builtin_prefetch(p + end - 1);
}

// Python list type over units; holds them, so a listed unit stays valid.
using UnitVector = std::vector<std::shared_ptr<Unit>>;
PYBIND11_MAKE_OPAQUE(UnitVector)

// The units as a plain Python list, as queries return them (List[Unit] in signatures).
bindsig::ListOf<Unit> unitList(const UnitVector& units);
