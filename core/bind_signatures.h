#pragma once
// How the bindings' signatures read in help() and in the generated type stubs.
#include "core/bind_numbers.h"

#include <functional>
#include <memory>
#include <utility>

namespace bindsig {

// A Python callable that the engine calls without arguments, ignoring its result (timers,
// animation ends).
class Callback : public pybind11::function {
public:
    PYBIND11_OBJECT_DEFAULT(Callback, function, PyCallable_Check)
};

inline bool isCallableOrNone(PyObject* object) { return object == Py_None || PyCallable_Check(object); }

// A Python callable taking a T, or None, whose answer counts by its truth as Python's own filter
// takes it: reads as Callable[[T], object].
template <typename T>
class Predicate : public pybind11::object {
public:
    PYBIND11_OBJECT_DEFAULT(Predicate, object, isCallableOrNone)

    // Empty for None. The answer's truth may run Python code (__bool__, __len__), and what the
    // callable raises propagates.
    std::function<bool(std::shared_ptr<T>)> test() const {
        if (is_none()) return {};
        pybind11::object callable = *this;
        return [callable](std::shared_ptr<T> item) {
            const pybind11::object answer = callable(std::move(item));
            const int truth = PyObject_IsTrue(answer.ptr());
            if (truth < 0) throw pybind11::error_already_set();
            return truth == 1;
        };
    }
};

// A list built item by item whose items are all T: reads as List[T], not as a bare list.
template <typename T>
class ListOf : public pybind11::list {
public:
    explicit ListOf(pybind11::list items) : pybind11::list(std::move(items)) {}
};

} // namespace bindsig

namespace pybind11::detail {
// A parameter or result that must be a Python callable reads as `Callable`, a name that type
// checkers know, not as pybind11's "function". (The stubs say Callable[..., object]: stubgen reads
// no "..." in a docstring.)
template <>
struct handle_type_name<function> {
    static constexpr auto name = const_name("Callable");
};

template <>
struct handle_type_name<bindsig::Callback> {
    static constexpr auto name = const_name("Callable[[], object]");
};

template <typename T>
struct handle_type_name<bindsig::Predicate<T>> {
    static constexpr auto name = const_name("Callable[[") + make_caster<std::shared_ptr<T>>::name + const_name("], object]");
};

template <typename T>
struct handle_type_name<bindsig::ListOf<T>> {
    static constexpr auto name = const_name("List[") + make_caster<T>::name + const_name("]");
};
} // namespace pybind11::detail

namespace bindsig {

// pybind11 writes a member's signature when the member is defined, names a class that is
// registered later by its native name, and never says that a shared pointer may be None. A member
// that takes or returns such a class, or None as a normal value, is defined while one of these
// lives, with its signature written in its docstring in pybind11's own form.
class Written {
public:
    Written() { options.disable_function_signatures(); }

private:
    pybind11::options options;
};

} // namespace bindsig
