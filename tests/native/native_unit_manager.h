#pragma once
// A unit manager whose units are added natively, as its creation path would add them.
#include <memory>
#include <utility>

#include "units/Unit.h"
#include "units/UnitManager.h"

class TestUnitManager : public UnitManager {
public:
    using UnitManager::UnitManager;
    std::shared_ptr<Unit> add(const std::shared_ptr<TestUnitManager>& self, std::shared_ptr<UnitAsset> asset,
                              glm::vec2 position) {
        auto unit = std::make_shared<Unit>(self, std::move(asset), position);
        unit->index = pendingElements.size();
        pendingElements.push_back(unit);
        return unit;
    }
};
