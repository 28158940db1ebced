// Module entry: the version check and the error mapping of the init are pybind11's own.
#include <stdexcept>

#include "core/globals.h"
#include "core/registration.h"
#include "maths/bind_vectors.h"

namespace {

// An instance made with `Class.__new__(Class)` and never initialised holds no native object:
// pybind11 would hand methods a null pointer. Its attributes refuse instead, but for the
// interpreter's own double-underscore names.
bool refusedOnUninitialised(PyObject* self, PyObject* name) {
    for (auto valueAndHolder : py::detail::values_and_holders(reinterpret_cast<py::detail::instance*>(self))) {
        if (valueAndHolder.value_ptr()) continue;
        const char* text = PyUnicode_AsUTF8(name);
        if (text && text[0] == '_' && text[1] == '_') return false;
        if (text)
            PyErr_Format(PyExc_TypeError, "This %s object was never initialised: build it with its constructor",
                         Py_TYPE(self)->tp_name);
        return true;
    }
    return false;
}

PyObject* getAttributeOfInitialised(PyObject* self, PyObject* name) {
    if (refusedOnUninitialised(self, name)) return nullptr;
    return PyObject_GenericGetAttr(self, name);
}

int setAttributeOfInitialised(PyObject* self, PyObject* name, PyObject* value) {
    if (refusedOnUninitialised(self, name)) return -1;
    return PyObject_GenericSetAttr(self, name, value);
}

void refuseUninitialisedInstances(py::module_& m) {
    for (auto item : m.attr("__dict__").cast<py::dict>()) {
        PyObject* value = item.second.ptr();
        if (!PyType_Check(value) || !py::detail::get_type_info(reinterpret_cast<PyTypeObject*>(value))) continue;
        auto* type = reinterpret_cast<PyTypeObject*>(value);
        if (type->tp_getattro == PyObject_GenericGetAttr) type->tp_getattro = getAttributeOfInitialised;
        if (type->tp_setattro == PyObject_GenericSetAttr) type->tp_setattro = setAttributeOfInitialised;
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
