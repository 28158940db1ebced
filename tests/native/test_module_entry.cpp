// A module whose definition fails part way leaves none of its classes registered with pybind11, so
// that defining it again succeeds: the module entry's roll-back, with the failure injected at each
// registration step in turn.
#include "core/PybindInternals.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "embedded_python.h"

namespace {

struct First {};
struct Second {};
struct Third {};

// Registers the three classes and a function, throwing `failure` before step `failAt` (0 to 3;
// 4 never fails).
void define(py::module_& m, int failAt, bool memory) {
    auto step = [&](int i) {
        if (i != failAt) return;
        if (memory) throw std::bad_alloc();
        throw std::runtime_error("injected at step " + std::to_string(i));
    };
    step(0);
    py::class_<First>(m, "First").def(py::init<>());
    step(1);
    py::class_<Second>(m, "Second").def(py::init<>());
    step(2);
    py::class_<Third>(m, "Third").def(py::init<>());
    step(3);
    m.def("answer", [] { return 42; });
}

PyModuleDef moduleDef;

std::string importErrorText() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    const bool isImportError = type && PyErr_GivenExceptionMatches(type, PyExc_ImportError);
    const std::string text = value ? py::str(value).cast<std::string>() : "";
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return isImportError ? text : "(no ImportError) " + text;
}

TEST(ModuleEntry, ADefinitionThatFailsAtAnyStepCanBeRunAgain) {
    ensurePythonInterpreter();
    py::gil_scoped_acquire gil;
    const struct {
        int failAt;
        bool memory;
        const char* error;
    } cases[] = {{0, true, "std::bad_alloc"}, {1, true, "std::bad_alloc"}, {2, false, "injected at step 2"},
                 {3, true, "std::bad_alloc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("failing at step " + std::to_string(c.failAt));
        EXPECT_EQ(pybindinternals::initModule("entry_test", &moduleDef, [&](py::module_& m) { define(m, c.failAt, c.memory); }),
                  nullptr);
        EXPECT_EQ(importErrorText(), c.error);
        EXPECT_EQ(py::detail::get_type_info(typeid(First)), nullptr);
        EXPECT_EQ(py::detail::get_type_info(typeid(Third)), nullptr);
    }
    PyObject* made = pybindinternals::initModule("entry_test", &moduleDef, [](py::module_& m) { define(m, 4, false); });
    ASSERT_NE(made, nullptr) << importErrorText();
    const py::module_ m = py::reinterpret_steal<py::module_>(made);
    EXPECT_EQ(m.attr("answer")().cast<int>(), 42);
    const py::object third = m.attr("Third")();
    EXPECT_NE(py::detail::get_type_info(typeid(Third)), nullptr);
    EXPECT_TRUE(py::isinstance<Third>(third));
}

} // namespace
