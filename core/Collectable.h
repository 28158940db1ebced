#pragma once
// Lets Python's cycle collector see the Python objects that native objects hold. A Python object
// reports them only while it is the one owner of its native object: whatever else owns that
// object may still call them, so they are not garbage however the Python side looks.
#include "core/PybindInternals.h"

#include <memory>

namespace py = pybind11;

namespace collectable {

// The native object that `self` owns; empty for an instance that was never initialised.
template <typename T>
std::shared_ptr<T> heldBy(PyObject* self) noexcept {
    try {
        pybindinternals::SharedHolderCaster<T> caster;
        if (!caster.load(py::handle(self), false)) return nullptr;
        return static_cast<std::shared_ptr<T>&>(caster);
    } catch (...) {
        return nullptr;
    }
}

// The dealloc of every collectable class. pybind11 frees an instance while the collector still
// tracks it: a finaliser that collects while the native object goes (an element's __del__ as its
// window ends) would find the instance, copy its dying holder and free it a second time.
inline void untrackedDealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    pybindinternals::deallocInstance(self);
}

// Whether `held`, a copy from heldBy, has no owners but its Python object and `known` others.
template <typename T>
bool ownedAlone(const std::shared_ptr<T>& held, long known = 0) {
    return held.use_count() == 2 + known;
}

// Type hooks for a class T with `int traverse(visitproc, void*) const` and `void clear()`.
template <typename T>
py::custom_type_setup typeSetup() {
    return py::custom_type_setup([](PyHeapTypeObject* heapType) {
        PyTypeObject* type = &heapType->ht_type;
        type->tp_flags |= Py_TPFLAGS_HAVE_GC;
        type->tp_dealloc = untrackedDealloc;
        type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
            Py_VISIT(Py_TYPE(self));
            const std::shared_ptr<T> native = heldBy<T>(self);
            if (!native || !ownedAlone(native)) return 0;
            return native->traverse(visit, arg);
        };
        type->tp_clear = [](PyObject* self) -> int {
            const std::shared_ptr<T> native = heldBy<T>(self);
            try {
                if (native && ownedAlone(native)) native->clear();
            } catch (...) {
                // A release that fails has nothing to tell the collector.
            }
            return 0;
        };
    });
}

// The hooks of ManagedElement and Manager, inherited by every element and manager class.
py::custom_type_setup elementTypeSetup();
py::custom_type_setup managerTypeSetup();

} // namespace collectable
