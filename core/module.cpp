// Module entry: the version check and the error mapping of the init are pybind11's own.
#include <stdexcept>

#include "core/globals.h"
#include "core/registration.h"

namespace {

using Step = void (*)(py::module_&);

void runStep(py::module_& m, Step step) {
    if (step) step(m);
}

} // namespace

void defineModule(py::module_& m) {
    checkEventTypesRegistered();

    // Steps 1-10: vector functions and classes.
    // (filled in by the maths subsystem)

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
