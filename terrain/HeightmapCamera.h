#pragma once
// The camera games use over a terrain: an eye on a sphere around an aim point of a Heightmap,
// steered by a radius and two angles (degrees), moved in screen-aligned steps, optionally
// following the ground height or a unit.
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/Camera.h"

class Heightmap;
class Unit;

// The target pose of an eye at `radius` from `aim`, at azimuth theta (in the x-y plane from +x
// towards +y) and at phi from the vertical. The up vector is tilted from the perpendicular of the
// view by half the vertical field of view. A radius of 0 keeps the direction the angles give.
struct OrbitPose {
    glm::vec3 position;
    glm::vec3 direction;
    glm::vec3 upVector;
};
OrbitPose orbitPose(glm::vec3 aim, float radius, float thetaDeg, float phiDeg, float fovDeg);

// The aim point moved by dx to the right of the view and dy towards the eye (unclamped).
glm::vec2 translatedAim(glm::vec2 aim, float thetaDeg, float dx, float dy);

// `candidate` clamped per axis to [0, nbVertices - 1]; a NaN coordinate keeps `previous`'s.
glm::vec2 clampAimToGrid(glm::vec2 candidate, glm::vec2 previous, glm::ivec2 nbVertices);

class HeightmapCamera : public Camera {
public:
    // std::invalid_argument "Invalid Heightmap object" for a null terrain.
    explicit HeightmapCamera(std::shared_ptr<Heightmap> heightmap);
    HeightmapCamera(const HeightmapCamera&) = default;  // same terrain, same (weakly held) unit
    HeightmapCamera& operator=(const HeightmapCamera&) = default;

    // Follows the locked unit and the ground, sets the target pose from the orbit, then
    // smooths the current pose towards it.
    void update(int elapsedMs) override;

    void translateInCameraCoordinates(float dx, float dy);
    void setAim2DPosition(glm::vec2 p);
    glm::vec2 getAim2DPosition() const { return aim2DPosition; }

    // The locked unit while it exists and is not deleted, else null.
    std::shared_ptr<Unit> getLockedOnUnit() const;
    void setLockedOnUnit(const std::shared_ptr<Unit>& unit) { lockedOnUnit = unit; }

    const std::shared_ptr<Heightmap>& getHeightmap() const { return heightmap; }

    glm::vec2 aim2DPosition{0.f, 0.f};
    float aimHeight = 0.f;
    bool followTerrainHeight = false;
    float radius = 15.f;
    float theta = -90.f;
    float phi = 60.f;
    float additionalHeight = 0.f;

private:
    std::shared_ptr<Heightmap> heightmap;
    std::weak_ptr<Unit> lockedOnUnit;
};
