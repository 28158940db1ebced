// Module entry: the version check and the error mapping of the init are pybind11's own.
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "core/globals.h"
#include "core/registration.h"
#include "maths/bind_vectors.h"

namespace {

// An instance made with `Class.__new__(Class)` and never initialised holds no native object:
// pybind11 would hand its methods raw, unconstructed memory. Its attributes refuse instead (but
// for the interpreter's own double-underscore names), and so do the type slots that reach the
// native object without an attribute lookup (len, repr, iteration, indexing, comparison, and
// constructors given one as argument).
// The holder tells: the value pointer may already have been allocated lazily by such a call.
// `self` is an instance of one of the module's classes (or of a Python subclass).
bool isUninitialised(PyObject* self) {
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    // A view of an engine member owns nothing and has no holder; an owning instance always has one.
    if (!inst->owned) return false;
    for (auto valueAndHolder : py::detail::values_and_holders(inst))
        if (!valueAndHolder.holder_constructed()) return true;
    return false;
}

// Any object, as met among the arguments of a call.
bool isUninitialisedArgument(PyObject* object) {
    return py::detail::get_type_info(Py_TYPE(object)) && isUninitialised(object);
}

void refuseUninitialised(PyObject* self) {
    PyErr_Format(PyExc_TypeError, "This %s object was never initialised: build it with its constructor",
                 Py_TYPE(self)->tp_name);
}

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

// The slots a class had before guarding, by class; a Python subclass finds its base's.
struct Slots {
    reprfunc repr = nullptr;
    getiterfunc iter = nullptr;
    richcmpfunc compare = nullptr;
    lenfunc length = nullptr;
    binaryfunc subscript = nullptr;
    objobjargproc assignSubscript = nullptr;
    objobjproc contains = nullptr;
    initproc init = nullptr;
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
PyObject* guardedIter(PyObject* self) {
    if (isUninitialised(self)) return refuseUninitialised(self), nullptr;
    return original(self, &Slots::iter)(self);
}
PyObject* guardedCompare(PyObject* self, PyObject* other, int op) {
    if (isUninitialised(self) || isUninitialisedArgument(other)) Py_RETURN_NOTIMPLEMENTED;
    return original(self, &Slots::compare)(self, other, op);
}
Py_ssize_t guardedLength(PyObject* self) {
    if (isUninitialised(self)) return refuseUninitialised(self), -1;
    return original(self, &Slots::length)(self);
}
PyObject* guardedSubscript(PyObject* self, PyObject* key) {
    if (isUninitialised(self)) return refuseUninitialised(self), nullptr;
    return original(self, &Slots::subscript)(self, key);
}
int guardedAssignSubscript(PyObject* self, PyObject* key, PyObject* value) {
    if (isUninitialised(self)) return refuseUninitialised(self), -1;
    return original(self, &Slots::assignSubscript)(self, key, value);
}
int guardedContains(PyObject* self, PyObject* value) {
    if (isUninitialised(self)) return refuseUninitialised(self), -1;
    return original(self, &Slots::contains)(self, value);
}

// A constructor given an uninitialised instance (a copy constructor, say) would read raw memory.
int guardedInit(PyObject* self, PyObject* args, PyObject* kwargs) {
    for (Py_ssize_t i = 0; args && i < PyTuple_GET_SIZE(args); ++i)
        if (isUninitialisedArgument(PyTuple_GET_ITEM(args, i))) return refuseUninitialised(PyTuple_GET_ITEM(args, i)), -1;
    PyObject *key, *value;
    for (Py_ssize_t pos = 0; kwargs && PyDict_Next(kwargs, &pos, &key, &value);)
        if (isUninitialisedArgument(value)) return refuseUninitialised(value), -1;
    return original(self, &Slots::init)(self, args, kwargs);
}

// Guards a slot the class defines itself, keeping the original; inherited ones are guarded at
// their base.
template <class F>
void guardOwnSlot(PyTypeObject* type, F PyTypeObject::*slot, F& original, F guard) {
    const F own = type->*slot;
    if (!own || (type->tp_base && own == type->tp_base->*slot)) return;
    original = own;
    type->*slot = guard;
}

void refuseUninitialisedInstances(py::module_& m) {
    for (auto item : m.attr("__dict__").cast<py::dict>()) {
        PyObject* value = item.second.ptr();
        if (!PyType_Check(value) || !py::detail::get_type_info(reinterpret_cast<PyTypeObject*>(value))) continue;
        auto* type = reinterpret_cast<PyTypeObject*>(value);
        if (type->tp_getattro == PyObject_GenericGetAttr) type->tp_getattro = getAttributeOfInitialised;
        if (type->tp_setattro == PyObject_GenericSetAttr) type->tp_setattro = setAttributeOfInitialised;
        Slots slots;
        guardOwnSlot(type, &PyTypeObject::tp_repr, slots.repr, guardedRepr);
        guardOwnSlot(type, &PyTypeObject::tp_iter, slots.iter, guardedIter);
        guardOwnSlot(type, &PyTypeObject::tp_richcompare, slots.compare, guardedCompare);
        guardOwnSlot(type, &PyTypeObject::tp_init, slots.init, guardedInit);
        if (PyMappingMethods* mapping = type->tp_as_mapping) {
            if (mapping->mp_length) slots.length = mapping->mp_length, mapping->mp_length = guardedLength;
            if (mapping->mp_subscript) slots.subscript = mapping->mp_subscript, mapping->mp_subscript = guardedSubscript;
            if (mapping->mp_ass_subscript)
                slots.assignSubscript = mapping->mp_ass_subscript, mapping->mp_ass_subscript = guardedAssignSubscript;
        }
        if (PySequenceMethods* sequence = type->tp_as_sequence) {
            if (sequence->sq_length) {
                if (!slots.length) slots.length = sequence->sq_length;
                sequence->sq_length = guardedLength;
            }
            if (sequence->sq_contains) slots.contains = sequence->sq_contains, sequence->sq_contains = guardedContains;
        }
        guardedSlots().emplace(type, slots);
        PyType_Modified(type);
    }
}


} // namespace

void defineModule(py::module_& m) {
    checkEventTypesRegistered();

    // Steps 1-10: the vector functions, then each vector class after the smaller sizes of its
    // kind, so that its mixed constructors name registered classes. Engine members exposed as
    // views are bound with def_readwrite (see maths/bind_vectors.h).
    bindVectorFunctions(m);                                               // 1
    vectorbind::addNormalize<2>(vectorbind::bindVec2<float>(m, "Vec2"));  // 2
    vectorbind::addNormalize<3>(vectorbind::bindVec3<float>(m, "Vec3"));  // 3
    vectorbind::addNormalize<4>(vectorbind::bindVec4<float>(m, "Vec4"));  // 4
    vectorbind::bindVec2<int>(m, "iVec2");                                // 5
    vectorbind::bindVec3<int>(m, "iVec3");                                // 6
    vectorbind::bindVec4<int>(m, "iVec4");                                // 7
    vectorbind::bindVec2<unsigned int>(m, "uVec2");                       // 8
    vectorbind::bindVec3<unsigned int>(m, "uVec3");                       // 9
    vectorbind::bindVec4<unsigned int>(m, "uVec4");                       // 10

    bindManagedElement(m);               // 11
    bindManager(m);                      // 12
    bindTestManagedElement(m);           // 13
    bindTestManager(m);                  // 14
    bindCamera(m);                       // 15
    bindComponent(m);                    // 16
    bindContext(m);                      // 17
    bindWindow(m);                       // 18
    bindClock(m);                        // 19
    bindChrono(m);                       // 20
    bindColor(m);                        // 21
    bindDelegate(m);                     // 22
    bindTimer(m);                        // 23
    bindTimerManager(m);                 // 24
    bindEventListener(m);                // 25: SDL_Event, EventListener_
    bindEventManager(m);                 // 26: EventManager_ and the EVENT_* constants
    bindHeightmap(m);                    // 27
    bindHeightmapCamera(m);              // 28
    bindHeightmapSelector(m);            // 29
    bindUnit(m);                         // 30: Unit, UnitVector
    bindUnitAsset(m);                    // 31
    bindAnimatedUnitAsset(m);            // 32
    bindUnitManager(m);                  // 33
    bindUnitSelector(m);                 // 34
    bindUIElement(m);                    // 35
    bindPlot(m);                         // 36
    bindInGameText(m);                   // 37
    bindDebugFPS(m);                     // 38
    bindUIManager(m);                    // 39: UIManager_, image functions
    bindTexture(m);                      // 40

    refuseUninitialisedInstances(m);
}

PYBIND11_MODULE(quarnengine, m) {
    defineModule(m);
}
