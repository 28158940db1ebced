#pragma once
// Every use of pybind11's internals, its parts that are no documented interface: the layout of an
// instance and of a function record, the registry of bound types, the base the list conversions
// derive from, the holder caster, the module entry's macros, and the fact that the number casters
// of core/bind_numbers.h take the place of pybind11's own by specialization. Such parts change
// between minor releases without notice.
//
// Written against pybind11 2.10.3, the only release this code was built and tested with; 2.10's
// later patch releases keep its internals (their version number, 4, is checked below too). 2.11
// and later are refused until tried: pybind11 3 keeps function records in a type of its own where
// 2.10 has a named capsule, and its module entry no longer ends in a return of its own.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

static_assert(PYBIND11_VERSION_HEX >= 0x020A0300 && PYBIND11_VERSION_HEX < 0x020B0000,
              "core/PybindInternals.h was written against pybind11 2.10.3 to 2.10.x: check each use below "
              "against this pybind11 before widening the range (and find_package's in CMakeLists.txt)");
static_assert(PYBIND11_INTERNALS_VERSION == 4, "pybind11's internals differ from those this code reads");

// The entry function of an extension module `name`, as PYBIND11_MODULE declares one.
#define QUARN_PYBIND_MODULE_ENTRY(name) PYBIND11_PLUGIN_IMPL(name)

namespace pybind11::detail {
template <typename Type, typename Value>
struct list_caster;
} // namespace pybind11::detail

namespace pybindinternals {

namespace py = pybind11;

// pybind11's base of every bound class.
inline PyTypeObject* instanceBase() {
    return reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base);
}

// True when `self`, an instance of a bound class (or of a Python subclass), owns its value but one
// of its holders was never constructed: made with `Class.__new__(Class)` and never initialised. A
// view of an engine member owns nothing and has no holder.
inline bool holdsNoValue(PyObject* self) {
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    if (!inst->owned) return false;
    if (inst->simple_layout) return !inst->simple_holder_constructed;
    for (auto valueAndHolder : py::detail::values_and_holders(inst))
        if (!valueAndHolder.holder_constructed()) return true;
    return false;
}

// The same for any object: false for one of no bound class.
inline bool isUninitialisedInstance(PyObject* object) {
    return PyObject_TypeCheck(object, instanceBase()) && holdsNoValue(object);
}

// pybind11's dispatcher, the method of every function object it makes.
using Dispatcher = PyObject* (*)(PyObject* record, PyObject* args, PyObject* kwargs);
struct FunctionAccess : py::cpp_function {
    static constexpr Dispatcher dispatch = &FunctionAccess::dispatcher;
};
constexpr Dispatcher dispatcher = FunctionAccess::dispatch;

// For a function object of pybind11's with `method` as its method table: whether its overloads are
// constructors; false with `isPybind` false for any other function.
inline bool isConstructor(PyObject* function, bool& isPybind) {
    const auto* record = static_cast<const py::detail::function_record*>(
        PyCapsule_GetPointer(PyCFunction_GET_SELF(function), py::detail::get_function_record_capsule_name()));
    isPybind = record != nullptr;
    if (!record) PyErr_Clear();
    return record && record->is_constructor;
}

using TypeInfo = py::detail::type_info;

// The bound class that `type` registered itself, or null (a Python subclass, or no bound class).
inline TypeInfo* ownTypeInfo(PyTypeObject* type) {
    TypeInfo* info = py::detail::get_type_info(type);
    return info && info->type == type ? info : nullptr;
}

// Whether any bound class is among the bases of `type`.
inline bool hasBoundBase(PyTypeObject* type) { return !py::detail::all_type_info(type).empty(); }

// Makes pybind11 allocate a value of the class `info` through `allocate`: it does so only for an
// instance whose value was never constructed.
inline void allocateValuesThrough(TypeInfo* info, void* (*allocate)(std::size_t)) {
    info->operator_new = allocate;
}

// The C++ types registered with pybind11 so far; a registration that fails part way is undone to
// them by forgetRegistrationsSince.
inline std::vector<std::type_index> registeredTypes() {
    std::vector<std::type_index> types;
    for (const auto& entry : py::detail::get_internals().registered_types_cpp) types.push_back(entry.first);
    return types;
}

// Unregisters every C++ type registered since `before`, so that a later registration of the same
// types starts afresh. Their Python types are kept alive for good: their instances may still be
// referenced, and pybind11 would unregister a type again, by its C++ type, when it is freed.
inline void forgetRegistrationsSince(const std::vector<std::type_index>& before) noexcept {
    // Nothing allocated: this runs where memory ran out.
    auto& internals = py::detail::get_internals();
    auto& types = internals.registered_types_cpp;
    for (auto entry = types.begin(); entry != types.end();) {
        if (std::find(before.begin(), before.end(), entry->first) != before.end()) {
            ++entry;
            continue;
        }
        Py_INCREF(reinterpret_cast<PyObject*>(entry->second->type));
        internals.direct_conversions.erase(entry->first);
        entry = types.erase(entry);
    }
}

// The entry of a module: pybind11's checks of the interpreter and its internals, then `define` on
// a new module of `def`. What `define` throws is an ImportError, as pybind11 makes it; the types it
// registered before are unregistered, so that a later import can start again.
template <typename Define>
PyObject* initModule(const char* name, PyModuleDef* def, Define&& define) {
    PYBIND11_CHECK_PYTHON_VERSION
    PYBIND11_ENSURE_INTERNALS_READY
    const std::vector<std::type_index> before = registeredTypes();
    try {
        auto m = py::module_::create_extension_module(name, nullptr, def);
        try {
            define(m);
            return m.ptr();
        } catch (...) {
            forgetRegistrationsSince(before);
            throw;
        }
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    return nullptr;
}

// pybind11's holder caster of a shared pointer to T.
template <typename T>
using SharedHolderCaster = py::detail::copyable_holder_caster<T, std::shared_ptr<T>>;

// True for the classes whose shared holders are handed to Python pointing where their value is
// (see core/HolderCaster.h, which says which and why).
template <typename T, typename = void>
struct HolderAtValue : std::false_type {};

// Selects pybind11's own holder caster, which the one of HolderAtValue classes builds on.
struct StandardHolder {};

// pybind11's dealloc of an instance of a bound class.
inline void deallocInstance(PyObject* self) { py::detail::pybind11_object_dealloc(self); }

// The list conversion of stl.h, which the checked one builds on.
template <typename Vector, typename Value>
using ListCaster = py::detail::list_caster<Vector, Value>;

} // namespace pybindinternals

namespace pybind11::detail {

template <typename T>
struct copyable_holder_caster<T, std::shared_ptr<T>, enable_if_t<pybindinternals::HolderAtValue<T>::value>>
    : copyable_holder_caster<T, std::shared_ptr<T>, pybindinternals::StandardHolder> {
    using Standard = copyable_holder_caster<T, std::shared_ptr<T>, pybindinternals::StandardHolder>;
    using Standard::Standard;
    using Standard::cast;

    // An instance never initialised is refused as the call guard refuses one, wherever it is loaded
    // (an item of a generator, for one), where pybind11 has only "Unable to cast from non-held to
    // held instance".
    bool load(handle src, bool convert) {
        if (src && pybindinternals::isUninitialisedInstance(src.ptr()))
            throw type_error(std::string("This ") + Py_TYPE(src.ptr())->tp_name +
                             " object was never initialised: build it with its constructor");
        return Standard::load(src, convert);
    }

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

#include "core/bind_numbers.h"
