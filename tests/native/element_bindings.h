#pragma once
// The element model's own Python registrations in an embedded module "quarn_elements",
// with stand-ins for the window and event manager classes, so native tests can drive
// the classes that scripts see.
#include "embedded_python.h"

// Starts the interpreter when needed and returns a scope where `q` is the module.
py::dict elementScope();
