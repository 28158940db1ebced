// Python class UIManager_ and the image functions.
#include "core/bind_numbers.h"

#include "core/registration.h"
#include "engine/Texture.h"
#include "engine/Window.h"
#include "engine/bind_path.h"
#include "maths/bind_vectors.h"
#include "ui/UIManager.h"

// How image buttons keep their identity, which a press and its release must find again.
#define QUARN_BUTTON_IDENTITY                                                                                     \
    "A button is known from frame to frame by its texture and its place among the image buttons of that texture " \
    "(image_button and image_button_fixed_ratio alike) drawn in its window that frame: buttons of one texture, "  \
    "even of other parts of it by uv, each answer their own clicks while they are drawn in the same order every " \
    "frame; one that is drawn only in some frames moves the ones of that texture after it, and a press on them "  \
    "is lost."

// Registers the Python class UIManager_ and the module functions image, image_button and
// image_button_fixed_ratio on m. The lambdas in the class only adapt Python arguments to UIManager
// methods. The three image functions are bound straight to their C++ functions.
void bindUIManager(py::module_& m) {
    // Component and ManagerBase are named as bases, so pybind11 needs both registered before this
    // call. The std::shared_ptr holder lets C++ code that holds a shared_ptr to the manager and
    // Python share one object. The long class docstring is shown as help(UIManager_).
    py::class_<UIManager, Component, ManagerBase, std::shared_ptr<UIManager>>(
        m, "UIManager_",
        "The Dear ImGui interface of a window: builds a frame each frame from its elements (ui.create(UIElement "
        "subclass)) and draws it in its turn among the window's components, so a terrain or units made after it "
        "cover it: make it last. Unit texts need one. Python elements draw into the one shared \"Debug\" window, "
        "which a game cannot size or title from Python: a game places it with imgui.ini (its [Window][Debug##Default] "
        "entry, read from the working folder at the first frame) or by the order in which elements are made (a "
        "Python element's position, with no Plot made after it, moves the \"Debug\" window). The windows' layout "
        "is saved into the imgui.ini read at the first frame (in the working folder as it was then) when the "
        "window's run ends, however it ends, and a few seconds after the player moves, resizes or folds a window. "
        "A file that is no regular file (a folder, a FIFO, a device) or is over 256 KiB is not read: a warning "
        "names it and why, the windows take their default places, and the file stays as it is. The save replaces "
        "the file by a new one; a folder, FIFO, device or read-only file of that name stays as it is, with a "
        "warning, as does a file in a folder that can't be written, and a layout over 256 KiB is not saved.")
        .def(py::init<std::shared_ptr<Window>>(),
             "The interface manager of the window arg0; normally made by window.create(UIManager_).")
        .def("setDefaultFont",
             [](UIManager& self, const bindpath::Path& fontPath, float sizePx, const bindpath::Path& italicPath,
                const bindpath::Path& boldPath) {
                 // Each bindpath::Path is passed on as its bytes, whether the argument came as
                 // str, bytes or os.PathLike. The two "" defaults go through that same conversion,
                 // so the manager always gets four byte paths.
                 self.setDefaultFont(fontPath.bytes, sizePx, italicPath.bytes, boldPath.bytes);
             },
             py::arg("fontPath"), py::arg("sizePx"),
             py::arg("italicPath") = "", py::arg("boldPath") = "",
             "Loads the TrueType or OpenType font fontPath (of a collection, its first face) at sizePx pixels (1 to "
             "400) with the italic and bold ones for markdown (italicPath and boldPath, or fontPath slanted and "
             "emboldened), and sets the style sizes to Dear ImGui's own times floor(sizePx / 13), at least 1. A later "
             "call sets that scale anew from its own sizePx, not on top of the last one (a refused fontPath leaves it "
             "as it was). The first font loaded stays the default one: later calls add fonts to the atlas, which holds about 4096 x 8192 px of "
             "glyphs (some 400 calls at 20 px, fewer at larger sizes) and refuses every font after that. A refused "
             "file (missing, no usable font, lacking a printable ASCII glyph, or over 256 MiB, which no real font "
             "reaches: the largest are under 50 MiB) gives a warning naming it and why, and its text is drawn in the "
             "default font; nothing of it is kept. Each path is a str, bytes or os.PathLike, as open() takes it. "
             "ValueError for a path holding a NUL; RuntimeError while a frame is built.")
        .def("markdown",
             [](UIManager& self, const py::str& text) {
                 // The str's own UTF-8 bytes, which stay put while it lives: the same str from frame
                 // to frame keeps its hovered link.
                 Py_ssize_t size = 0;
                 // PyUnicode_AsUTF8AndSize returns the UTF-8 buffer cached inside the str object,
                 // so nothing is copied and the pointer stays valid while text lives. It fails,
                 // returning null, for a str that can't be encoded, such as one holding a lone
                 // surrogate.
                 const char* bytes = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
                 // The failed conversion has already set a Python exception; error_already_set
                 // carries it back to the caller unchanged.
                 if (bytes == nullptr) throw py::error_already_set();
                 // The view is given the explicit size, so a NUL character inside the text stays
                 // part of it instead of ending it.
                 self.markdown(std::string_view(bytes, static_cast<size_t>(size)));
             },
             "Draws the markdown text arg0 into the current window (the shared \"Debug\" window for a Python "
             "element); only from buildFrame(). It draws a subset: headings (\"# \" to \"### \" in their fonts, deeper "
             "levels as level 3), emphasis (*T* or _T_ italic, **T** or __T__ bold), list items, "
             "separators (a line of ___ or ***), links shown but not followed, and images as a placeholder text "
             "\"( Image path not loaded )\". Emphasis opens only at a line's start or after a space or tab, and closes "
             "on the same line: (**T**) and x**T**y stay raw, while ( **T** ) works. After a \"[\" no emphasis opens "
             "for the rest of its line unless a link closes first, since the link waits to the line's end for the "
             "\"(\" after its \"]\": in \"[note] *T*\" the stars stay raw, while \"[a](b) *T*\" draws T in "
             "italics. A list item needs at least two "
             "leading spaces before \"* \". - bullets, numbered lists, --- and `code spans` are plain text.")
        .def(
            "setH1Font",
            [](UIManager& self, const bindpath::Path& path, float size, bool separator) {
                // Heading level 1 here, 2 and 3 in the next two bindings; the three lambdas differ
                // only in this number.
                self.setHeadingFont(1, path.bytes, size, separator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true,
            "Font of markdown level-1 headings (fontPath at sizePx pixels), with a line below them if "
            "showSeparator; a refused file gives a warning and the default font, a path holding a NUL ValueError.")
        .def(
            "setH2Font",
            [](UIManager& self, const bindpath::Path& path, float size, bool separator) {
                // Level 2, otherwise as setH1Font.
                self.setHeadingFont(2, path.bytes, size, separator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true,
            "Font of markdown level-2 headings (fontPath at sizePx pixels), with a line below them if "
            "showSeparator; a refused file gives a warning and the default font, a path holding a NUL ValueError.")
        .def(
            "setH3Font",
            [](UIManager& self, const bindpath::Path& path, float size, bool separator) {
                // Level 3, otherwise as setH1Font.
                self.setHeadingFont(3, path.bytes, size, separator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true,
            "Font of markdown level-3 headings (fontPath at sizePx pixels), with a line below them if "
            "showSeparator; a refused file gives a warning and the default font, a path holding a NUL ValueError.");

    // Default colours made once and handed by value to py::arg_v. arg_v turns each default into a
    // Python object when its def runs, so Color must already be registered here; the same holds
    // for Vec2 and the glm::vec2 defaults.
    const Color white(255, 255, 255, 255);
    const Color clear(0, 0, 0, 0);
    // Only what the signatures show for the defaults: these texts must be kept equal to white and
    // clear by hand, since nothing ties them to the values.
    const char* const whiteText = "Color(255, 255, 255, 255)";
    const char* const clearText = "Color(0, 0, 0, 0)";
    // The texture's class is registered after these functions: their signatures are written out.
    const bindsig::Written written;
    // The first docstring line is a handwritten signature. Any change to an argument's name, order
    // or default below must be copied into it, or help() will show the wrong call.
    m.def("image", &image, py::arg("texture"), py::arg("size"), py::arg_v("uv0", glm::vec2(0.0f, 0.0f), "Vec2(0, 0)"),
          py::arg_v("uv1", glm::vec2(1.0f, 1.0f), "Vec2(1, 1)"), py::arg_v("tint_col", white, whiteText),
          py::arg_v("border_col", clear, clearText),
          "image(texture: quarnengine.Texture, size: quarnengine.Vec2, uv0: quarnengine.Vec2 = Vec2(0, 0), "
          "uv1: quarnengine.Vec2 = Vec2(1, 1), tint_col: quarnengine.Color = Color(255, 255, 255, 255), "
          "border_col: quarnengine.Color = Color(0, 0, 0, 0)) -> None\n\n"
          "Draws the part uv0 to uv1 (fractions) of texture at size pixels, tinted, framed by border_col; only from "
          "buildFrame() (RuntimeError elsewhere).");
    // frame_padding defaults to the plain int -1. Here bg_col comes before tint_col, while image
    // takes tint_col before border_col, so positional colours mean different things in the two
    // functions.
    m.def("image_button", &imageButton, py::arg("texture"), py::arg("size"),
          py::arg_v("uv0", glm::vec2(0.0f, 0.0f), "Vec2(0, 0)"), py::arg_v("uv1", glm::vec2(1.0f, 1.0f), "Vec2(1, 1)"),
          py::arg("frame_padding") = -1, py::arg_v("bg_col", clear, clearText), py::arg_v("tint_col", white, whiteText),
          "image_button(texture: quarnengine.Texture, size: quarnengine.Vec2, uv0: quarnengine.Vec2 = Vec2(0, 0), "
          "uv1: quarnengine.Vec2 = Vec2(1, 1), frame_padding: int = -1, bg_col: quarnengine.Color = Color(0, 0, 0, 0), "
          "tint_col: quarnengine.Color = Color(255, 255, 255, 255)) -> bool\n\n"
          "A button showing the part uv0 to uv1 of texture at size pixels; True in the frame it was clicked; only "
          "from buildFrame(). " QUARN_BUTTON_IDENTITY);
    // Takes no uv0 or uv1, so the whole texture is always shown. QUARN_BUTTON_IDENTITY is joined
    // to both button docstrings by string-literal concatenation and is undefined after this
    // function.
    m.def("image_button_fixed_ratio", &imageButtonFixedRatio, py::arg("texture"), py::arg("size"),
          py::arg("frame_padding") = -1, py::arg_v("bg_col", clear, clearText), py::arg_v("tint_col", white, whiteText),
          "image_button_fixed_ratio(texture: quarnengine.Texture, size: quarnengine.Vec2, frame_padding: int = -1, "
          "bg_col: quarnengine.Color = Color(0, 0, 0, 0), tint_col: quarnengine.Color = Color(255, 255, 255, 255)) "
          "-> bool\n\n"
          "An image button of size pixels showing the whole texture with its aspect ratio kept; True in the frame it "
          "was clicked; only from buildFrame(). " QUARN_BUTTON_IDENTITY);
}

#undef QUARN_BUTTON_IDENTITY
