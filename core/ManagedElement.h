#pragma once
// Base of every object a manager owns: components, event listeners, units, interface elements.
#include "core/bind_numbers.h"

#include "core/HolderCaster.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace py = pybind11;

class ManagerBase;
class Window;

class ManagedElement {
public:
    explicit ManagedElement(std::shared_ptr<ManagerBase> manager);
    virtual ~ManagedElement();

    ManagedElement(const ManagedElement&) = delete;
    ManagedElement& operator=(const ManagedElement&) = delete;

    // Idempotent. Empties the element's slot in its manager and drops the hold on the Python
    // object, last: that release may destroy the element itself.
    virtual void deleteElement();
    // The window of the component that manages this element; throws when there is none.
    virtual std::shared_ptr<Window> getWindow();
    // The same, also throwing where getWindow gives none (a component whose window is gone).
    std::shared_ptr<Window> requireComponentWindow();

    // The Python objects this element holds besides pythonSelf (its manager reports that one),
    // for the cycle collector; overrides visit their own and call the base.
    virtual int traversePython(visitproc visit, void* arg) { return 0; }
    virtual void clearPython() {}

    bool isDeleted() const { return deleted; }
    // Empty once the manager is gone.
    std::shared_ptr<ManagerBase> getManager() const { return manager.lock(); }

    std::weak_ptr<ManagerBase> manager;
    std::size_t index = 0;        // slot in the pending list while inPendingList, else in the live list
    std::int32_t insertionIndex = -1;  // requested live position; negative appends
    bool inPendingList = true;
    bool deleted = false;
    py::object pythonSelf;        // set while managed: keeps a Python subclass instance alive
};
