// The uninitialised-instance guard sits where everything passes, so that no binding needs its own:
// - calls: every function of the module (methods, constructors, property accessors, module
//   functions, and the dunder methods behind len, iteration, indexing and the operators) checks
//   its arguments, and the items of those that are lists or tuples, before pybind11's dispatcher
//   loads them;
// - loads: pybind11 allocates an instance's value on its first load when none was ever
//   constructed; refusing that allocation refuses the instance wherever it is loaded (inside a
//   list, in a cast made by engine code);
// - attributes, and the slots that reach the native object without a call (repr, comparison,
//   the buffer).
#include "core/InstanceGuard.h"
#include "core/PybindInternals.h"

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

PyTypeObject* instanceBase = nullptr;  // pybind11's base of every bound class

bool isUninitialised(PyObject* self) { return pybindinternals::holdsNoValue(self); }

// Any object, as met among the arguments of a call.
bool isUninitialisedArgument(PyObject* object) {
    return PyObject_TypeCheck(object, instanceBase) && isUninitialised(object);
}

std::string refusal(const char* typeName) {
    return std::string("This ") + typeName + " object was never initialised: build it with its constructor";
}

void refuseUninitialised(PyObject* self) {
    PyErr_SetString(PyExc_TypeError, refusal(Py_TYPE(self)->tp_name).c_str());
}

// Calls.

using pybindinternals::Dispatcher;

PyCFunction asMethod(Dispatcher f) { return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f)); }

// The argument itself, or for a list or tuple one of its items, when uninitialised; else null.
// Items are looked at because a held instance among them (a unit for a UnitVector) fails to load
// with a cast error that names no Python type, where a value instance meets the load refusal.
PyObject* uninitialisedIn(PyObject* object) {
    if (isUninitialisedArgument(object)) return object;
    if (!PyList_Check(object) && !PyTuple_Check(object)) return nullptr;
    PyObject** items = PySequence_Fast_ITEMS(object);
    PyTypeObject* plain = nullptr;  // the last item type met that is no bound class: long lists of numbers
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(object); ++i) {
        PyTypeObject* type = Py_TYPE(items[i]);
        if (type == plain) continue;
        if (!PyType_IsSubtype(type, instanceBase)) {
            plain = type;
            continue;
        }
        if (isUninitialised(items[i])) return items[i];
    }
    return nullptr;
}

// The first uninitialised argument from position `first` on, keywords included; null if none.
PyObject* uninitialisedArgument(PyObject* args, PyObject* kwargs, Py_ssize_t first) {
    for (Py_ssize_t i = first; i < PyTuple_GET_SIZE(args); ++i)
        if (PyObject* bad = uninitialisedIn(PyTuple_GET_ITEM(args, i))) return bad;
    PyObject *key, *value;
    for (Py_ssize_t pos = 0; kwargs && PyDict_Next(kwargs, &pos, &key, &value);)
        if (PyObject* bad = uninitialisedIn(value)) return bad;
    return nullptr;
}

// pybind11's own objects that fail only for want of memory: a result it can't convert then
// raises RuntimeError "Could not allocate list object!" and the like.
bool isPybindAllocationFailure(PyObject* error) {
    static const char* const texts[] = {"Could not allocate list object!", "Could not allocate tuple object!",
                                        "Could not allocate dict object!", "Could not allocate set object!",
                                        "Could not allocate float object!", "Could not allocate int object!"};
    if (!PyErr_GivenExceptionMatches(error, PyExc_RuntimeError)) return false;
    PyObject* args = reinterpret_cast<PyBaseExceptionObject*>(error)->args;
    bool matches = false;
    if (args && PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 1 && PyUnicode_Check(PyTuple_GET_ITEM(args, 0)))
        for (const char* text : texts)
            matches = matches || PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(args, 0), text) == 0;
    return matches;
}

// A call that ran out of memory while pybind11 converted its arguments or its result raises
// MemoryError: pybind11 reports a TypeError from the MemoryError ("Unable to convert function
// return value"), or a RuntimeError for an object of its own it could not allocate.
PyObject* keepingMemoryErrors(PyObject* result) {
    if (result || !PyErr_Occurred()) return result;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && PyErr_GivenExceptionMatches(value, PyExc_TypeError)) {
        PyObject* cause = PyException_GetCause(value);  // new reference
        if (cause && PyErr_GivenExceptionMatches(cause, PyExc_MemoryError)) {
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(cause)), cause);
            Py_DECREF(cause);
            return nullptr;
        }
        Py_XDECREF(cause);
    } else if (value && isPybindAllocationFailure(value)) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return PyErr_NoMemory();
    }
    PyErr_Restore(type, value, traceback);
    return nullptr;
}

// The error a call ended with, chained to its conversions' and kept a MemoryError where memory ran out.
[[gnu::noinline]] PyObject* failedCall(const quarnnumbers::ConversionErrors& conversions) {
    return keepingMemoryErrors(conversions.chained(nullptr));
}

// pybind11's call, with what the arguments' own conversions raised as the cause of its TypeError.
// Only a failed call pays for the error bookkeeping.
PyObject* dispatched(PyObject* record, PyObject* args, PyObject* kwargs) {
    const quarnnumbers::ConversionErrors conversions;
    PyObject* result = pybindinternals::dispatcher(record, args, kwargs);
    return result ? result : failedCall(conversions);
}

PyObject* guardedCall(PyObject* record, PyObject* args, PyObject* kwargs) {
    if (PyObject* bad = uninitialisedArgument(args, kwargs, 0)) return refuseUninitialised(bad), nullptr;
    return dispatched(record, args, kwargs);
}

// A constructor's self is uninitialised until it returns.
PyObject* guardedConstructorCall(PyObject* record, PyObject* args, PyObject* kwargs) {
    if (PyObject* bad = uninitialisedArgument(args, kwargs, 1)) return refuseUninitialised(bad), nullptr;
    return dispatched(record, args, kwargs);
}

// Routes a pybind11 function object (bare or as an instance method) through the guard. Its method
// table belongs to pybind11's function record and is read at each call.
void guardFunction(PyObject* function) {
    if (function && PyInstanceMethod_Check(function)) function = PyInstanceMethod_GET_FUNCTION(function);
    if (!function || !PyCFunction_Check(function)) return;
    PyMethodDef* method = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
    if (method->ml_meth != asMethod(pybindinternals::dispatcher)) return;
    bool isPybind = false;
    const bool constructor = pybindinternals::isConstructor(function, isPybind);
    if (isPybind) method->ml_meth = asMethod(constructor ? guardedConstructorCall : guardedCall);
}

// A value of a class or module dictionary: a function, or a property or static method holding some.
void guardMember(py::handle value) {
    if (PyObject_TypeCheck(value.ptr(), &PyProperty_Type)) {
        for (const char* accessor : {"fget", "fset", "fdel"}) guardFunction(py::getattr(value, accessor, py::none()).ptr());
    } else if (PyObject_TypeCheck(value.ptr(), &PyStaticMethod_Type) ||
               PyObject_TypeCheck(value.ptr(), &PyClassMethod_Type)) {
        guardFunction(py::getattr(value, "__func__", py::none()).ptr());
    } else {
        guardFunction(value.ptr());
    }
}

// Loads.

// pybind11 allocates a value through its type's allocator only for an instance that was never
// constructed; each bound type gets a refusal that names it.
constexpr std::size_t namedRefusals = 128;
std::array<std::string, namedRefusals> refusalTexts;

template <std::size_t I>
void* refuseValue(std::size_t) {
    throw py::type_error(refusalTexts[I]);
}
void* refuseAnyValue(std::size_t) { throw py::type_error(refusal("engine")); }

template <std::size_t... I>
constexpr std::array<void* (*)(std::size_t), sizeof...(I)> valueRefusals(std::index_sequence<I...>) {
    return {{&refuseValue<I>...}};
}

void refuseValueAllocation(PyTypeObject* type, pybindinternals::TypeInfo* info) {
    static const auto refusals = valueRefusals(std::make_index_sequence<namedRefusals>());
    static std::size_t used = 0;
    if (used == namedRefusals) {
        pybindinternals::allocateValuesThrough(info, refuseAnyValue);
        return;
    }
    refusalTexts[used] = refusal(type->tp_name);
    pybindinternals::allocateValuesThrough(info, refusals[used++]);
}

// Attributes.

bool refusedOnUninitialised(PyObject* self, PyObject* name) {
    if (!isUninitialised(self)) return false;
    const char* text = PyUnicode_AsUTF8(name);
    if (!text) return true;
    // The interpreter's own double-underscore names stay; the class's bound ones (`__len__`,
    // `__getitem__`, ...) refuse like its other methods. `__init__` is how one gets initialised.
    if (text[0] == '_' && text[1] == '_') {
        if (std::strcmp(text, "__init__") == 0) return false;
        PyObject* found = _PyType_Lookup(Py_TYPE(self), name);
        if (!found || !PyInstanceMethod_Check(found)) return false;
    }
    refuseUninitialised(self);
    return true;
}

PyObject* getAttributeOfInitialised(PyObject* self, PyObject* name) {
    if (refusedOnUninitialised(self, name)) return nullptr;
    return PyObject_GenericGetAttr(self, name);
}

int setAttributeOfInitialised(PyObject* self, PyObject* name, PyObject* value) {
    if (refusedOnUninitialised(self, name)) return -1;
    return PyObject_GenericSetAttr(self, name, value);
}

// Slots.

// The slots a class had before guarding, by class; a Python subclass finds its base's.
struct Slots {
    reprfunc repr = nullptr;
    richcmpfunc compare = nullptr;
    getbufferproc getBuffer = nullptr;
};

std::unordered_map<PyTypeObject*, Slots>& guardedSlots() {
    static std::unordered_map<PyTypeObject*, Slots> slots;
    return slots;
}

// The nearest class up the chain that had this slot before guarding.
template <class F>
F original(PyObject* self, F Slots::*slot) {
    const auto& guarded = guardedSlots();
    for (PyTypeObject* type = Py_TYPE(self); type; type = type->tp_base) {
        auto found = guarded.find(type);
        if (found != guarded.end() && found->second.*slot) return found->second.*slot;
    }
    return nullptr;
}

PyObject* guardedRepr(PyObject* self) {
    if (isUninitialised(self)) return PyUnicode_FromFormat("<uninitialised %s object>", Py_TYPE(self)->tp_name);
    return original(self, &Slots::repr)(self);
}
PyObject* guardedCompare(PyObject* self, PyObject* other, int op) {
    if (isUninitialised(self) || isUninitialisedArgument(other)) Py_RETURN_NOTIMPLEMENTED;
    return original(self, &Slots::compare)(self, other, op);
}
// pybind11's buffer slot loads the instance: an exception there could not cross the C caller.
int guardedGetBuffer(PyObject* self, Py_buffer* view, int flags) {
    if (isUninitialised(self)) {
        if (view) view->obj = nullptr;
        return refuseUninitialised(self), -1;
    }
    return original(self, &Slots::getBuffer)(self, view, flags);
}

// Guards a slot the class defines itself, keeping the original; inherited ones are guarded at
// their base.
template <class Table, class F>
void guardOwnSlot(PyTypeObject* type, Table* table, Table* baseTable, F Table::*slot, F& original, F guard) {
    if (!table) return;
    const F own = table->*slot;
    if (!own || (baseTable && own == baseTable->*slot)) return;
    original = own;
    table->*slot = guard;
}

// Allocation.

// pybind11 writes into a new instance without checking that its type's allocator gave one: where
// none is left, the allocation throws std::bad_alloc, which pybind11 raises as MemoryError.
PyObject* checkedInstanceAlloc(PyTypeObject* type, Py_ssize_t items) {
    PyObject* self = PyType_GenericAlloc(type, items);
    if (!self) {
        PyErr_Clear();
        throw std::bad_alloc();
    }
    return self;
}

void checkInstanceAllocation(PyTypeObject* type) {
    if (type->tp_alloc == PyType_GenericAlloc) type->tp_alloc = checkedInstanceAlloc;
}

void guardClass(PyTypeObject* type, pybindinternals::TypeInfo* info, std::unordered_set<PyTypeObject*>& seen) {
    if (!seen.insert(type).second) return;
    checkInstanceAllocation(type);
    if (type->tp_getattro == PyObject_GenericGetAttr) type->tp_getattro = getAttributeOfInitialised;
    if (type->tp_setattro == PyObject_GenericSetAttr) type->tp_setattro = setAttributeOfInitialised;
    PyTypeObject* base = type->tp_base;
    Slots slots;
    guardOwnSlot(type, type, base, &PyTypeObject::tp_repr, slots.repr, guardedRepr);
    guardOwnSlot(type, type, base, &PyTypeObject::tp_richcompare, slots.compare, guardedCompare);
    guardOwnSlot(type, type->tp_as_buffer, base ? base->tp_as_buffer : nullptr, &PyBufferProcs::bf_getbuffer,
                 slots.getBuffer, guardedGetBuffer);
    guardedSlots().emplace(type, slots);
    refuseValueAllocation(type, info);

    PyObject *key, *value;
    for (Py_ssize_t pos = 0; PyDict_Next(type->tp_dict, &pos, &key, &value);) {
        if (PyType_Check(value)) {
            auto* nested = reinterpret_cast<PyTypeObject*>(value);
            if (pybindinternals::TypeInfo* nestedInfo = pybindinternals::ownTypeInfo(nested))
                guardClass(nested, nestedInfo, seen);
        } else {
            guardMember(value);
        }
    }
    PyType_Modified(type);
}

newfunc baseNew = nullptr;  // pybind11's own

PyObject* guardedNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // Nothing may leave through the interpreter as a C++ exception (pybind11 caches a new class's
    // bases on first sight).
    try {
        if (!pybindinternals::hasBoundBase(type)) {
            PyErr_Format(PyExc_TypeError, "cannot create '%s' instances: no engine class is among its bases",
                         type->tp_name);
            return nullptr;
        }
        // A Python subclass gets the interpreter's allocator when it is made.
        checkInstanceAllocation(type);
        return baseNew(type, args, kwargs);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_TypeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_TypeError, "instance allocation failed");
    }
    return nullptr;
}

} // namespace

void guardInstanceBaseAllocation() {
    PyTypeObject* base = pybindinternals::instanceBase();
    if (base->tp_new == guardedNew) return;
    baseNew = base->tp_new;
    base->tp_new = guardedNew;
    PyType_Modified(base);
}

void refuseUninitialisedInstances(py::module_& m) {
    instanceBase = pybindinternals::instanceBase();
    std::unordered_set<PyTypeObject*> seen;
    for (auto item : m.attr("__dict__").cast<py::dict>()) {
        PyObject* value = item.second.ptr();
        if (!PyType_Check(value)) {
            guardMember(value);
            continue;
        }
        auto* type = reinterpret_cast<PyTypeObject*>(value);
        if (pybindinternals::TypeInfo* info = pybindinternals::ownTypeInfo(type)) guardClass(type, info, seen);
    }
}
