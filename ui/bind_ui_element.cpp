// Python classes UIElement and InGameText.
#include "core/bind_numbers.h"

#include "core/registration.h"
#include "maths/bind_vectors.h"
#include "ui/InGameText.h"
#include "ui/UIElement.h"
#include "ui/UIManager.h"

void bindUIElement(py::module_& m) {
    // PyUIElement is listed as the alias class, which is what lets a Python subclass's buildFrame
    // override the C++ one. ManagedElement is the second base.
    py::class_<UIElement, PyUIElement, ManagedElement, std::shared_ptr<UIElement>> cls(
        m, "UIElement",
        "An interface element: subclass it and define buildFrame(self), called every frame while enabled to draw "
        "with the manager's markdown() and the image functions; make it with ui.create(YourElement). What it draws "
        "goes into the one shared \"Debug\" window, which a game cannot size or title from Python: imgui.ini or the "
        "elements' order places it (see position).");
    {
        const bindsig::Written written;
        // The constructor sits alone in the `written` block, the only def whose docstring gives
        // its signature line itself.
        cls.def(py::init<std::shared_ptr<UIManager>>(),
                "__init__(self: quarnengine.UIElement, arg0: quarnengine.UIManager_) -> None\n\n"
                "An element of the interface manager arg0; normally made by the manager's create().");
    }
    // What an element without its own buildFrame does: nothing. The engine calls a Python override
    // only (this compiled one counts as none), and never a drawing element's own, which needs a frame.
    cls.def("buildFrame", [](UIElement&) {},
            "Defined by a subclass: the interface manager calls it every frame while the element is enabled, inside "
            "the Dear ImGui frame, to draw with the manager's markdown() and the image functions; its result is "
            "ignored. Plot, InGameText and DebugFPS draw themselves: a buildFrame of their subclasses is never "
            "called. This base version, which a subclass reaches through super(), draws nothing.");
    // `id` has a getter only, so Python can read the text but not replace it. `enabled` is bound
    // to the field directly.
    cls.def_property_readonly("id", [](const UIElement& self) { return self.id; },
                              "A text unique in the process (\"0\", \"1\", ...), in order of construction.")
        .def_readwrite("enabled", &UIElement::enabled, "Only enabled elements get buildFrame() (True).")
        .def_property(
            "position", [](const UIElement& self) { return self.position; },
            [](UIElement& self, glm::vec2 value) { self.position = value; },
            "Screen position in pixels (Vec2) of the next window begun after this element's turn each frame "
            "(unplaced by default): a Plot's own window. Python elements draw into Dear ImGui's shared \"Debug\" "
            "window, begun before any element, so their position goes to the next element's window (a Plot made "
            "later) or, with none, to the \"Debug\" window from the next frame on.")
        .def_property(
            "pivot", [](const UIElement& self) { return self.pivot; },
            [](UIElement& self, glm::vec2 value) { self.pivot = value; },
            "The point of that window put at position, in fractions of its size ((0, 0) top left, (1, 1) bottom right).");
}

// InGameText is bound with UIElement as its base and held by shared_ptr, matching the holder of
// the element classes.
void bindInGameText(py::module_& m) {
    py::class_<InGameText, UIElement, std::shared_ptr<InGameText>> cls(
        m, "InGameText", "Texts floating over the scene, written by the engine (the unit selector's unit texts).");
    // Unlike the other bindings, `written` is not in its own block here and lives until the
    // function returns, covering the one def that follows.
    const bindsig::Written written;
    cls.def(py::init<std::shared_ptr<UIManager>>(),
            "__init__(self: quarnengine.InGameText, arg0: quarnengine.UIManager_) -> None\n\n"
            "An empty text element of the interface manager arg0.");
}
