// Module entry: the version check and the error mapping of the init are pybind11's own.
#include <stdexcept>

#include "core/globals.h"
#include "core/registration.h"
#include "maths/bind_vectors.h"

namespace {

using Step = void (*)(py::module_&);

void runStep(py::module_& m, Step step) {
    if (step) step(m);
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

    runStep(m, bindManagedElement);      // 11
    runStep(m, bindManager);             // 12
    runStep(m, bindTestManagedElement);  // 13
    runStep(m, bindTestManager);         // 14
    runStep(m, bindCamera);              // 15
    runStep(m, bindComponent);           // 16
    runStep(m, bindContext);             // 17
    runStep(m, bindWindow);              // 18
    runStep(m, bindClock);               // 19
    runStep(m, bindChrono);              // 20
    runStep(m, bindColor);               // 21
    runStep(m, bindDelegate);            // 22
    runStep(m, bindTimer);               // 23
    runStep(m, bindTimerManager);        // 24
    runStep(m, bindEventListener);       // 25: SDL_Event, EventListener_
    runStep(m, bindEventManager);        // 26: EventManager_ and the EVENT_* constants
    runStep(m, bindHeightmap);           // 27
    runStep(m, bindHeightmapCamera);     // 28
    runStep(m, bindHeightmapSelector);   // 29
    runStep(m, bindUnit);                // 30: Unit, UnitVector
    runStep(m, bindUnitAsset);           // 31
    runStep(m, bindAnimatedUnitAsset);   // 32
    runStep(m, bindUnitManager);         // 33
    runStep(m, bindUnitSelector);        // 34
    runStep(m, bindUIElement);           // 35
    runStep(m, bindPlot);                // 36
    runStep(m, bindInGameText);          // 37
    runStep(m, bindDebugFPS);            // 38
    runStep(m, bindUIManager);           // 39: UIManager_, image functions
    runStep(m, bindTexture);             // 40
}

PYBIND11_MODULE(quarnengine, m) {
    defineModule(m);
}
