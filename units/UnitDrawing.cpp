// Placeholder bodies of the frame and render passes of units.
#include "engine/Camera.h"
#include "units/Unit.h"
#include "units/UnitBatch.h"
#include "units/UnitManager.h"

UnitBatch::UnitBatch() = default;

void UnitBatch::addDrawRange(const std::vector<std::shared_ptr<Unit>>& units, int32_t count, int32_t first) {}
void UnitBatch::upload(unsigned int usage) {}
void UnitBatch::draw() {}

void UnitManager::updateVisuals(int frameMs, Camera& camera) {}
void UnitManager::render(Camera& camera) {}

glm::mat4 getCameraFacingModelMatrix(const Camera& camera) { return glm::mat4(1.f); }
