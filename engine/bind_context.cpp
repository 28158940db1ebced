// Python class Context: the engine's scope object, owned by its Python object alone.
#include "core/bind_numbers.h"

#include "core/registration.h"
#include "engine/Context.h"

// Exposes only the constructor and the static getDisplayRect; the lifetime rules in the class
// docstring belong to Context itself, as nothing here keeps state.
void bindContext(py::module_& m) {
    // No holder type is named, so pybind11 uses its default unique_ptr holder: the Python object
    // is the only owner, and deleting it runs Context's destructor.
    py::class_<Context>(m, "Context",
                        "Starts SDL video and image loading; create one before any window and keep it while the "
                        "game runs. Several may live at once: SDL, the windows and their OpenGL context are kept "
                        "until the last Context is deleted, which alone logs \"Shutting down Quarn Engine\", "
                        "deletes the OpenGL context and stops SDL. Windows, and every call that needs OpenGL, "
                        "belong to the thread on which the Context that started SDL was made: on another thread "
                        "they raise RuntimeError. A child forked from the process can't use its video: there they raise "
                        "RuntimeError too (see Window_.run).")
        .def(py::init<>(), "Starts SDL; raises RuntimeError when SDL or SDL_image cannot start.")
        .def_static("getDisplayRect", &Context::getDisplayRect, py::arg("index") = 0,
                    "The desktop of display number index as an iVec4 (0, 0, width, height) in pixels; IndexError for an index "
                    "past the displays, RuntimeError without a Context.");
}
