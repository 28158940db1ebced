#pragma once
// Shared pointers to elements and managers handed to Python.
//
// For a shared pointer to a base class, pybind11 makes the new Python object of the most-derived
// registered class, with the most-derived address as its value, but copies the holder as it came:
// a pointer typed and placed as the base. A unit manager is a Component and a Manager<Unit>; its
// Manager part sits inside the object, so a manager read back through `unit.manager` got a holder
// pointing into the middle of it, and every later load of that holder (a Unit made on it) used the
// wrong address. The holder handed over points where the value does (the caster of
// pybindinternals::HolderAtValue classes, in core/PybindInternals.h).
//
// Only classes of the element and manager hierarchies, the ones with several polymorphic bases,
// take that caster. It is seen wherever they are complete (their roots include this file), so every
// translation unit that casts them agrees on it.
#include "core/PybindInternals.h"

#include <type_traits>

class ManagedElement;
class ManagerBase;

template <typename T>
struct pybindinternals::HolderAtValue<
    T, std::enable_if_t<std::is_base_of<ManagedElement, T>::value || std::is_base_of<ManagerBase, T>::value>>
    : std::true_type {};
