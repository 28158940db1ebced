#pragma once
// How the bindings' signatures read in help() and in the generated type stubs.
#include <pybind11/pybind11.h>

namespace pybind11::detail {
// A parameter or result that must be a Python callable reads as `Callable`, a name that type
// checkers know, not as pybind11's "function".
template <>
struct handle_type_name<function> {
    static constexpr auto name = const_name("Callable");
};
} // namespace pybind11::detail

namespace bindsig {

// pybind11 writes a member's signature when the member is defined, and names a class that is
// registered later by its native name. A member that takes or returns such a class is defined
// while one of these lives, with its signature written in its docstring in pybind11's own form.
class Written {
public:
    Written() { options.disable_function_signatures(); }

private:
    pybind11::options options;
};

} // namespace bindsig
