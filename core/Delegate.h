#pragma once
// A multicast list of Python callables, broadcast from native code.
#include "core/bind_numbers.h"

#include <vector>

namespace py = pybind11;

class Delegate {
public:
    Delegate() = default;
    ~Delegate();
    Delegate(const Delegate&) = delete;
    Delegate& operator=(const Delegate&) = delete;

    // Ignored once disabled.
    void bind(const py::object& callable);
    // Removes every entry equal (Python ==) to the callable.
    void unbind(const py::object& callable);
    void unbindAll();
    // Calls every entry with `args`; entries bound meanwhile are called too. A TypeError from a
    // callback is rethrown as a TypeError that names the callback.
    void broadcast(const py::tuple& args);

    // For the cycle collector: visits every callback; clear() drops them.
    int traverse(visitproc visit, void* arg) const;
    void clear() { unbindAll(); }

    bool isEnabled() const { return enabled; }
    // Whether a broadcast would call anything (and so run Python).
    bool hasCallbacks() const { return enabled && !callbacks.empty(); }
    // For the element that owns the delegate, at its deletion: no callbacks, and no more binds.
    void disable();

private:
    bool enabled = true;
    std::vector<py::object> callbacks;
};
