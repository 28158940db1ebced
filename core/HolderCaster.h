#pragma once
// Shared pointers to elements and managers handed to Python.
//
// For a shared pointer to a base class, pybind11 makes the new Python object of the most-derived
// registered class, with the most-derived address as its value, but copies the holder as it came:
// a pointer typed and placed as the base. A unit manager is a Component and a Manager<Unit>; its
// Manager part sits inside the object, so a manager read back through `unit.manager` got a holder
// pointing into the middle of it, and every later load of that holder (a Unit made on it) used the
// wrong address. The holder handed over here points where the value does.
//
// Only classes of the element and manager hierarchies, the ones with several polymorphic bases,
// take this caster. It is seen wherever they are complete (their roots include this file), so every
// translation unit that casts them agrees on it.
#include <pybind11/pybind11.h>

#include <memory>
#include <type_traits>

class ManagedElement;
class ManagerBase;

namespace holdercast {

template <typename T>
constexpr bool engineHierarchy = std::is_base_of<ManagedElement, T>::value || std::is_base_of<ManagerBase, T>::value;

// Selects pybind11's own caster, which this one builds on.
struct Standard {};

} // namespace holdercast

namespace pybind11::detail {

template <typename T>
struct copyable_holder_caster<T, std::shared_ptr<T>, enable_if_t<holdercast::engineHierarchy<T>>>
    : copyable_holder_caster<T, std::shared_ptr<T>, holdercast::Standard> {
    using Standard = copyable_holder_caster<T, std::shared_ptr<T>, holdercast::Standard>;
    using Standard::Standard;
    using Standard::cast;

    static handle cast(const std::shared_ptr<T>& src, return_value_policy, handle) {
        const auto valueAndType = type_caster_base<T>::src_and_type(src.get());
        if (valueAndType.first == static_cast<const void*>(src.get()))
            return type_caster_generic::cast(valueAndType.first, return_value_policy::take_ownership, {},
                                             valueAndType.second, nullptr, nullptr, &src);
        // Same owners, most-derived address: what a holder of the most-derived class would hold.
        const std::shared_ptr<void> holder(src, const_cast<void*>(valueAndType.first));
        return type_caster_generic::cast(valueAndType.first, return_value_policy::take_ownership, {},
                                         valueAndType.second, nullptr, nullptr, &holder);
    }

protected:
    friend class type_caster_generic;

    // pybind11's own, but loading through this caster, as every other load of T does.
    bool try_implicit_casts(handle src, bool convert) {
        for (auto& implicit : this->typeinfo->implicit_casts) {
            copyable_holder_caster sub(*implicit.first);
            if (sub.load(src, convert)) {
                this->value = implicit.second(sub.value);
                this->holder = std::shared_ptr<T>(sub.holder, static_cast<T*>(this->value));
                return true;
            }
        }
        return false;
    }
};

} // namespace pybind11::detail
