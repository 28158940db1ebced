/*
 * Works out where a terrain camera stands and keeps its aim point on the map. orbitPose puts the
 * eye on a sphere around a 3D aim point, translatedAim moves the aim along the view's screen axes,
 * and clampAimToGrid keeps it within the grid's vertex range. HeightmapCamera::update picks up the
 * locked unit's position and, when followTerrainHeight is set, the ground height. It then turns
 * the orbit into the target pose and leaves the smoothing to Camera::update. Both aim setters pass
 * through clampAimToGrid, but the public aim2DPosition field can still be written directly.
 */
#include "terrain/HeightmapCamera.h"

#include <cmath>
#include <stdexcept>

#include "terrain/Heightmap.h"
#include "units/Unit.h"

namespace {

constexpr float degToRad = 0.017453292f;

// Per axis into [0, upper]; NaN keeps the previous value, so a bad position never poisons the pose.
float clampAxis(float v, float previous, float upper) {
    if (std::isnan(v)) return previous;
    if (v < 0.f) return 0.f;
    if (v > upper) return upper;
    return v;
}

} // namespace

OrbitPose orbitPose(glm::vec3 aim, float radius, float thetaDeg, float phiDeg, float fovDeg) {
    float sinTheta = 0.f, cosTheta = 0.f, sinPhi = 0.f, cosPhi = 0.f;
    // Phi is measured from +z, so phi 0 puts the eye straight above the aim. With the defaults
    // (theta -90, phi 60), outward is (0, -0.866, 0.5): at radius 15 the eye sits 13 units towards
    // -y and 7.5 units above the aim.
    sincosf(thetaDeg * degToRad, &sinTheta, &cosTheta);
    sincosf(phiDeg * degToRad, &sinPhi, &cosPhi);
    const glm::vec3 outward(sinPhi * cosTheta, sinPhi * sinTheta, cosPhi);

    OrbitPose pose;
    pose.position = aim + radius * outward;
    const glm::vec3 towardsAim = aim - pose.position;
    const float length = std::sqrt(towardsAim.x * towardsAim.x + towardsAim.y * towardsAim.y + towardsAim.z * towardsAim.z);
    // A radius of 0 gives a length of 0, and an infinite or NaN radius gives a non-finite length;
    // both take the fallback below instead of dividing.
    if (length > 0.f && std::isfinite(length)) {
        pose.direction = towardsAim * (1.f / length);
    } else {
        // The eye sits on the aim point: look the way a radius of 1 would.
        pose.direction = -outward;
    }

    float sinBeta = 0.f, cosBeta = 0.f;
    // Beta is phi plus half the field of view, minus 90 degrees. With phi 60 and fov 45, beta is
    // -7.5 degrees; at theta -90 the up vector is about (0, 0.13, 0.99), leaning slightly towards
    // +y.
    sincosf((phiDeg + fovDeg * 0.5f - 90.f) * degToRad, &sinBeta, &cosBeta);
    pose.upVector = glm::vec3(cosTheta * sinBeta, sinTheta * sinBeta, cosBeta);
    return pose;
}

glm::vec2 translatedAim(glm::vec2 aim, float thetaDeg, float dx, float dy) {
    float sinA = 0.f, cosA = 0.f;
    // Rotating by theta + 90 aligns dx with the screen's right. At theta -90 the angle is 0, so
    // the result is (aim.x + dx, aim.y - dy): dy moves the aim towards -y, which is where the eye
    // is.
    sincosf((thetaDeg + 90.f) * degToRad, &sinA, &cosA);
    return glm::vec2(aim.x + dx * cosA + dy * sinA, aim.y + dx * sinA - dy * cosA);
}

glm::vec2 clampAimToGrid(glm::vec2 candidate, glm::vec2 previous, glm::ivec2 nbVertices) {
    return glm::vec2(clampAxis(candidate.x, previous.x, static_cast<float>(nbVertices.x - 1)),
                     clampAxis(candidate.y, previous.y, static_cast<float>(nbVertices.y - 1)));
}

HeightmapCamera::HeightmapCamera(std::shared_ptr<Heightmap> terrain) : heightmap(std::move(terrain)) {
    if (!heightmap) throw std::invalid_argument("Invalid Heightmap object");
    const glm::ivec2 n = heightmap->getNbVertices();
    // The camera starts over the grid centre; for example, 65 x 33 vertices give the aim (32, 16).
    aim2DPosition = glm::vec2(static_cast<float>(n.x - 1) * 0.5f, static_cast<float>(n.y - 1) * 0.5f);
}

void HeightmapCamera::update(int elapsedMs) {
    // A locked unit overrides the aim on every frame; a NaN coordinate in its position keeps the
    // previous one.
    if (std::shared_ptr<Unit> unit = getLockedOnUnit())
        aim2DPosition = clampAimToGrid(unit->getPosition(), aim2DPosition, heightmap->getNbVertices());
    // When following is off, aimHeight keeps whatever value it last had.
    if (followTerrainHeight) aimHeight = heightmap->getHeight(aim2DPosition);

    const glm::vec3 aim(aim2DPosition.x, aim2DPosition.y, aimHeight + additionalHeight);
    const OrbitPose pose = orbitPose(aim, radius, theta, phi, fovDeg);
    targetPosition = pose.position;
    targetDirection = pose.direction;
    targetUpVector = pose.upVector;
    Camera::update(elapsedMs);
}

void HeightmapCamera::translateInCameraCoordinates(float dx, float dy) {
    aim2DPosition =
        clampAimToGrid(translatedAim(aim2DPosition, theta, dx, dy), aim2DPosition, heightmap->getNbVertices());
}

void HeightmapCamera::setAim2DPosition(glm::vec2 p) {
    aim2DPosition = clampAimToGrid(p, aim2DPosition, heightmap->getNbVertices());
}

std::shared_ptr<Unit> HeightmapCamera::getLockedOnUnit() const {
    // lock() returns null once the unit object is gone.
    std::shared_ptr<Unit> unit = lockedOnUnit.lock();
    // A deleted unit is out of the game even while something still holds the object.
    if (unit && unit->isDeleted()) return nullptr;
    return unit;
}
