#pragma once
// A manager and an element without behaviour of their own, to drive the element model
// from scripts and tests without a window.
#include <memory>

#include "core/ManagedElement.h"
#include "core/Manager.h"

class TestManagedElement : public ManagedElement {
public:
    explicit TestManagedElement(std::shared_ptr<ManagerBase> manager) : ManagedElement(std::move(manager)) {}
};

class TestManager : public Manager<TestManagedElement> {
public:
    ~TestManager() override = default;
};
