#pragma once
// Owners of managed elements. Creation and deletion are deferred: both take effect at the next
// listing, so passes over a listing may create and delete elements freely.
#include "core/bind_numbers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/ManagedElement.h"
#include "core/PythonRelease.h"

namespace py = pybind11;

// Python class "Manager".
class ManagerBase {
public:
    using Filter = std::function<bool(std::shared_ptr<ManagedElement>)>;

    virtual ~ManagerBase() = default;

    // `type` is called with the manager's own Python object followed by `args`.
    virtual std::shared_ptr<ManagedElement> create(const py::object& type, const py::tuple& args) = 0;
    virtual std::shared_ptr<ManagedElement> createAt(const py::object& type, int position, const py::tuple& args) = 0;
    // The live elements the filter accepts; all of them when the filter is empty.
    virtual std::vector<std::shared_ptr<ManagedElement>> getElements(const Filter& filter) = 0;
    // Empties one slot; only ManagedElement::deleteElement calls it.
    virtual void removeElement(std::size_t index, bool inPendingList) = 0;
    // Whether the slot named by the element's index and inPendingList holds that very element.
    virtual bool holdsElement(const ManagedElement& element) const = 0;

    // The Python objects of the elements this manager alone holds with them, for the cycle
    // collector; clearElements drops every element's hold on its Python object.
    virtual int traverseElements(visitproc visit, void* arg) const = 0;
    virtual void clearElements() = 0;
};

template <typename T>
class Manager : public ManagerBase {
public:
    using TypedFilter = std::function<bool(std::shared_ptr<T>)>;

    ~Manager() override {
        // The elements are not told, but those never deleted let go of their Python object: an
        // element nothing else holds goes with its manager.
        std::vector<std::shared_ptr<T>> pending = std::move(pendingElements);
        std::vector<std::shared_ptr<T>> live = std::move(elements);
        pendingElements.clear();
        elements.clear();
        std::vector<py::object> selves;
        try {
            selves = takePythonSelves(pending, live);
        } catch (const std::bad_alloc&) {
            // No memory to gather them under one lock: each is released on its own.
            for (const auto* list : {&pending, &live})
                for (const auto& element : *list)
                    if (element) releasePython(element->pythonSelf);
        }
        releasePython(selves);
        // The elements go next; each one releases what Python objects it holds itself.
    }

    int traverseElements(visitproc visit, void* arg) const override {
        // pythonSelf is the list slot's reference as long as the slot and the Python object are
        // the element's only owners.
        for (const auto* list : {&pendingElements, &elements})
            for (const auto& element : *list)
                if (element && element->pythonSelf && element.use_count() == 2)
                    Py_VISIT(element->pythonSelf.ptr());
        return 0;
    }

    void clearElements() override {
        // Copies: releasing a Python object may run code that changes the lists.
        std::vector<std::shared_ptr<T>> pending = pendingElements;
        std::vector<std::shared_ptr<T>> live = elements;
        std::vector<py::object> selves = takePythonSelves(pending, live);
        // `selves` goes last, once no element refers to what it releases.
    }

    std::shared_ptr<ManagedElement> create(const py::object& type, const py::tuple& args) override {
        return createElement(type, args);
    }

    std::shared_ptr<ManagedElement> createAt(const py::object& type, int position, const py::tuple& args) override {
        return createElementAt(type, position, args);
    }

    std::vector<std::shared_ptr<ManagedElement>> getElements(const Filter& filter) override {
        applyPendingChanges();
        // The walk runs on a snapshot: the filter may create, delete or list elements.
        const std::vector<std::shared_ptr<T>> snapshot = elements;
        std::vector<std::shared_ptr<ManagedElement>> result;
        for (const auto& element : snapshot)
            if (!filter || filter(element)) result.push_back(element);
        return result;
    }

    void removeElement(std::size_t index, bool inPendingList) override {
        auto& list = inPendingList ? pendingElements : elements;
        if (index >= list.size()) return;
        // Moved out first: the release may run arbitrary code.
        std::shared_ptr<T> released = std::move(list[index]);
        list[index].reset();
        (inPendingList ? pendingDirty : elementsDirty) = true;
    }

    bool holdsElement(const ManagedElement& element) const override {
        const auto& list = element.inPendingList ? pendingElements : elements;
        return element.index < list.size() && list[element.index].get() == &element;
    }

    virtual std::shared_ptr<T> createElement(const py::object& type, const py::tuple& args) {
        py::object self = py::cast(static_cast<ManagerBase*>(this), py::return_value_policy::reference);
        const std::size_t n = args.size();
        py::tuple callArgs(n + 1);
        callArgs[0] = self;
        for (std::size_t i = 0; i < n; ++i) callArgs[i + 1] = args[i];

        py::object result = py::reinterpret_steal<py::object>(PyObject_Call(type.ptr(), callArgs.ptr(), nullptr));
        if (!result) throw py::error_already_set();

        std::shared_ptr<T> element = result.template cast<std::shared_ptr<T>>();
        if (!element)
            throw py::cast_error("Unable to cast Python instance of type " + std::string(py::str(result.get_type())) +
                                 " to C++ type '" + py::type_id<std::shared_ptr<T>>() + "'");
        // An element already in a list, deleted or built for another manager would later empty
        // a slot that is not its own, or never leave this manager.
        if (element->pythonSelf) throw std::runtime_error("The created element is already managed");
        if (element->deleted) throw std::runtime_error("The created element is already deleted");
        if (element->manager.lock().get() != static_cast<ManagerBase*>(this))
            throw std::runtime_error("The created element was not built for this manager");

        element->pythonSelf = std::move(result);
        element->index = pendingElements.size();
        pendingElements.push_back(element);
        return element;
    }

    virtual std::shared_ptr<T> createElementAt(const py::object& type, int position, const py::tuple& args) {
        std::shared_ptr<T> element = createElement(type, args);
        element->insertionIndex = position;
        return element;
    }

    virtual std::vector<std::shared_ptr<T>> getElements() {
        applyPendingChanges();
        return elements;
    }

    virtual std::vector<std::shared_ptr<T>> getElements(const TypedFilter& filter) {
        applyPendingChanges();
        const std::vector<std::shared_ptr<T>> snapshot = elements;
        std::vector<std::shared_ptr<T>> result;
        for (const auto& element : snapshot)
            if (filter(element)) result.push_back(element);  // an empty filter throws bad_function_call
        return result;
    }

    void applyPendingChanges() {
        if (elementsDirty) {
            compact(elements);
            elementsDirty = false;
        }
        if (pendingDirty) {
            compact(pendingElements);
            pendingDirty = false;
        }
        if (pendingElements.empty()) return;

        // Taken out first so that nothing sees a half-applied pending list.
        std::vector<std::shared_ptr<T>> pending = std::move(pendingElements);
        pendingElements.clear();
        std::int32_t count = static_cast<std::int32_t>(elements.size());
        elements.resize(elements.size() + pending.size());
        for (auto& element : pending) {
            element->inPendingList = false;
            const std::int32_t p = element->insertionIndex;
            if (p < 0 || p >= count) {
                element->index = static_cast<std::size_t>(count);
                elements[count] = std::move(element);
            } else {
                for (std::int32_t j = count; j > p; --j) {
                    elements[j] = std::move(elements[j - 1]);
                    elements[j]->index = static_cast<std::size_t>(j);
                }
                element->index = static_cast<std::size_t>(p);
                elements[p] = std::move(element);
            }
            ++count;
        }
    }

protected:
    std::vector<std::shared_ptr<T>> elements;
    std::vector<std::shared_ptr<T>> pendingElements;
    bool elementsDirty = false;
    bool pendingDirty = false;

private:
    // Moves the elements' holds on their Python objects out of them; std::bad_alloc before any
    // is moved.
    static std::vector<py::object> takePythonSelves(const std::vector<std::shared_ptr<T>>& pending,
                                                    const std::vector<std::shared_ptr<T>>& live) {
        std::vector<py::object> selves;
        selves.reserve(pending.size() + live.size());
        for (const auto* list : {&pending, &live})
            for (const auto& element : *list)
                if (element && element->pythonSelf) selves.push_back(std::move(element->pythonSelf));
        return selves;
    }

    static void compact(std::vector<std::shared_ptr<T>>& list) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i]) continue;
            if (i != kept) list[kept] = std::move(list[i]);
            list[kept]->index = kept;
            ++kept;
        }
        list.resize(kept);
    }
};
