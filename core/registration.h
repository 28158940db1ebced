#pragma once
// The registration functions of every Python class, called by defineModule in a fixed order.
// A missing or renamed one fails the link.
#include "core/bind_numbers.h"

#include "core/bind_signatures.h"

namespace py = pybind11;

#define QUARN_REGISTRATION(name) void name(py::module_& m)

QUARN_REGISTRATION(bindManagedElement);
QUARN_REGISTRATION(bindManager);
QUARN_REGISTRATION(bindTestManagedElement);
QUARN_REGISTRATION(bindTestManager);
QUARN_REGISTRATION(bindCamera);
QUARN_REGISTRATION(bindComponent);
QUARN_REGISTRATION(bindContext);
QUARN_REGISTRATION(bindWindow);
QUARN_REGISTRATION(bindClock);
QUARN_REGISTRATION(bindChrono);
QUARN_REGISTRATION(bindColor);
QUARN_REGISTRATION(bindDelegate);
QUARN_REGISTRATION(bindTimer);
QUARN_REGISTRATION(bindTimerManager);
QUARN_REGISTRATION(bindEventListener);
QUARN_REGISTRATION(bindEventManager);
QUARN_REGISTRATION(bindHeightmap);
QUARN_REGISTRATION(bindHeightmapCamera);
QUARN_REGISTRATION(bindHeightmapSelector);
QUARN_REGISTRATION(bindUnit);
QUARN_REGISTRATION(bindUnitVector);  // by bindUnit, right after Unit
QUARN_REGISTRATION(bindUnitAsset);
QUARN_REGISTRATION(bindAnimatedUnitAsset);
QUARN_REGISTRATION(bindUnitManager);
QUARN_REGISTRATION(bindUnitSelector);
QUARN_REGISTRATION(bindUIElement);
QUARN_REGISTRATION(bindPlot);
QUARN_REGISTRATION(bindInGameText);
QUARN_REGISTRATION(bindDebugFPS);
QUARN_REGISTRATION(bindUIManager);
QUARN_REGISTRATION(bindTexture);

#undef QUARN_REGISTRATION
