// Module entry: the version check and the error mapping of the init are pybind11's own.
#include "core/PybindInternals.h"

#include "core/InstanceGuard.h"
#include "core/globals.h"
#include "core/registration.h"
#include "maths/bind_vectors.h"

void defineModule(py::module_& m) {
    checkEventTypesRegistered();
    guardInstanceBaseAllocation();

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

    vectorbind::noteCopies(m);
    refuseUninitialisedInstances(m);
}

namespace {

const char* const mainInterpreterOnlyMessage =
    "quarnengine runs only in the main interpreter: SDL, its OpenGL context and the engine's Python types belong "
    "to the process, and a subinterpreter can't share them. Import it from the main interpreter";

py::module_::module_def moduleDef;
// The module that the main interpreter made, given again when it imports the module anew.
PyObject* madeModule = nullptr;

} // namespace

// PYBIND11_MODULE's entry, with the interpreter checked first: pybind11's internals wait for ever on
// a subinterpreter's lock. An import that fails (for want of memory) leaves no class registered, so
// that the next one can succeed.
QUARN_PYBIND_MODULE_ENTRY(quarnengine) {
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
        PyErr_SetString(PyExc_ImportError, mainInterpreterOnlyMessage);
        return nullptr;
    }
    if (madeModule) {
        Py_INCREF(madeModule);
        return madeModule;
    }
    return pybindinternals::initModule("quarnengine", &moduleDef, [](py::module_& m) {
        defineModule(m);
        // A state size of 0 rather than pybind11's -1: Python then calls this entry again for every
        // interpreter that imports the module, instead of handing a subinterpreter a copy of the
        // main one's attributes.
        moduleDef.m_size = 0;
        madeModule = m.inc_ref().ptr();
    });
}
