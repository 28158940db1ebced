#include "core/Delegate.h"

#include <string>
#include <utility>

#include "core/PythonRelease.h"

// Owners may be released by native code that does not hold the interpreter lock.
Delegate::~Delegate() { releasePython(callbacks); }

void Delegate::bind(const py::object& callable) {
    if (!enabled) return;
    callbacks.push_back(callable);
}

void Delegate::unbind(const py::object& callable) {
    std::size_t i = 0;
    while (i < callbacks.size()) {
        // Held here so that erasing never drops the last reference inside the vector's own move.
        py::object entry = callbacks[i];
        const int equal = PyObject_RichCompareBool(entry.ptr(), callable.ptr(), Py_EQ);
        if (equal < 0) throw py::error_already_set();
        // The comparison may have changed the list: only erase the entry that was compared.
        if (equal == 1 && i < callbacks.size() && callbacks[i].is(entry))
            callbacks.erase(callbacks.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

void Delegate::unbindAll() {
    std::vector<py::object> released;
    released.swap(callbacks);
    // Released here, after the list is empty: a finaliser may bind again.
}

int Delegate::traverse(visitproc visit, void* arg) const {
    for (const auto& callback : callbacks) Py_VISIT(callback.ptr());
    return 0;
}

void Delegate::disable() {
    enabled = false;
    unbindAll();
}

namespace {

// "Invalid broadcast arguments when calling callback " + the printed callback + the error text, a
// TypeError whose cause is the callback's own error, so that its traceback still shows the line
// that failed.
[[noreturn]] void rethrowNamingCallback(const py::object& callback, py::error_already_set& error) {
    const std::string errorText = error.what();
    py::module_ sys = py::module_::import("sys");
    py::object savedOut = sys.attr("stdout");
    py::object savedErr = sys.attr("stderr");
    std::string printed;
    try {
        py::module_ io = py::module_::import("io");
        py::object out = io.attr("StringIO")();
        py::object err = io.attr("StringIO")();
        sys.attr("stdout") = out;
        sys.attr("stderr") = err;
        py::print(callback);
        out.attr("seek")(0);
        printed = py::str(out.attr("read")());
    } catch (...) {
        sys.attr("stdout") = savedOut;
        sys.attr("stderr") = savedErr;
        throw;
    }
    sys.attr("stdout") = savedOut;
    sys.attr("stderr") = savedErr;
    const std::string text = "Invalid broadcast arguments when calling callback " + printed + errorText;
    py::raise_from(error, PyExc_TypeError, text.c_str());
    throw py::error_already_set();
}

} // namespace

void Delegate::broadcast(const py::tuple& args) {
    // The list is read afresh at each step: callbacks may bind, unbind or broadcast again.
    for (std::size_t i = 0; i < callbacks.size(); ++i) {
        py::object callback = callbacks[i];
        PyObject* result = PyObject_Call(callback.ptr(), args.ptr(), nullptr);
        if (!result) {
            py::error_already_set error;
            if (!error.matches(PyExc_TypeError)) throw error;
            rethrowNamingCallback(callback, error);
        }
        Py_DECREF(result);
    }
}
