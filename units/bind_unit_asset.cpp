/*
 * Exposes UnitAsset to Python through pybind11, held by std::shared_ptr so that Python and every
 * C++ owner share one asset object. The path constructors and the assetPaths setter pass Python
 * paths through bindpath::bytesOf before UnitAsset sees them. The getter turns them back with
 * bindpath::toPython, so inside C++ the paths are kept as byte strings. The setter only assigns
 * the field and reads no file. Loading, and the checks that go with it, belong to UnitAsset::load,
 * which is bound directly.
 */
#include "core/bind_sequences.h"

#include "core/registration.h"
#include "engine/bind_path.h"
#include "units/UnitAsset.h"

// Must run on the extension module before Python code names UnitAsset. The types in its
// signatures, such as Color and the glm vectors, need their own bindings or casters before these
// constructors can accept arguments.
void bindUnitAsset(py::module_& m) {
    // With the shared_ptr holder, functions that take std::shared_ptr<UnitAsset> can accept the
    // Python object directly. The asset is then shared with them rather than copied into a second
    // owner.
    py::class_<UnitAsset, std::shared_ptr<UnitAsset>>(
        m, "UnitAsset",
        "Sprites shared by units: one texture layer per path, loaded by the first unit made with it. A path "
        "names an image (one sprite: the whole image, standing on its bottom centre), an SLP file (ending in "
        "\".slp\": one sprite per frame), nothing (\"\": a rectangle of the asset's colour and size), or an "
        "image and its sprite sheet joined by the asset path separator \":\", as in \"knight.png:knight.rects\" "
        "(the separator is the engine's own, not exposed to Python: write the colon; the path is split at its "
        "first one). A sprite sheet is a text file of one sprite a line: x, y, width, height, anchorX, anchorY, "
        "whole numbers in texels separated by commas or spaces; x, y is the top left corner in the image, a "
        "negative width mirrors the sprite (x is then its right edge), and the anchor, from the top left of the "
        "sprite as shown, is the point that stands on the ground. A line starting with \"#\" is a comment; every "
        "other line is one sprite, an empty one too, and a field that can't be read is 0 with all after it. "
        "Units of a UnitAsset show a random sprite of layer 0; an AnimatedUnitAsset reads the lines as frames in "
        "eight orientations.")
        .def(py::init<>(), "An asset without paths.")
        .def(py::init<const Color&, const glm::ivec2&>(),
             "A plain rectangle of the colour arg0 and arg1 pixels (iVec2: width, height).")
        .def(py::init([](const bindpath::Path& path) {
                 // The conversion runs before the asset is made, so a path that bytesOf refuses
                 // (one holding a NUL, per the assetPaths docstring) raises without building
                 // anything. The second argument is the Python parameter name, passed along with
                 // the path.
                 return std::make_shared<UnitAsset>(bindpath::bytesOf(path, "path"));
             }),
             "An asset of one layer from the path arg0: an image, \"image:sheet\", an SLP file, or \"\".")
        .def(py::init([](const std::vector<bindpath::Path>& paths) {
                 // pybind11's sequence caster refuses str and bytes, so a single path string never
                 // lands here split into characters; it matches the overload above instead. An
                 // empty list gives an asset with no paths, and each item is converted like the
                 // single path.
                 return std::make_shared<UnitAsset>(bindpath::bytesOf(paths, "paths"));
             }),
             "An asset of one layer per file path in the list arg0.")
        .def("isLoaded", &UnitAsset::isLoaded,
             "True when a texture with one layer per path is loaded in the OpenGL context of the current window. "
             "Once a window's run is over its context is gone, and an asset loaded for it counts as unloaded: "
             "UnitManager.create in the next window loads it again.")
        .def("load", &UnitAsset::load,
             "Loads (again) every layer from its path (needs a window); raises RuntimeError or ValueError for images "
             "and SLP files that cannot be read, and RuntimeError for an image wider or taller than the texture limit. A sprite sheet that can't be opened or holds no sprite line, a line "
             "whose six numbers can't all be read and a rect reaching outside its image load all the same, each with "
             "a warning on standard error that names the sheet (and the line). A sheet that can't be opened (the "
             "warning says why) or holds no sprite line leaves its layer without sprites: units on it show nothing. "
             "A load that raises leaves the asset as "
             "it was: its sprites, its texture and its units stay as the last load that succeeded made them.")
        .def("textureExists", &UnitAsset::textureExists,
             "True when the asset is loaded and layer arg0 exists with a non-empty path.")
        .def_property(
            "assetPaths", [](const UnitAsset& a) { return bindpath::toPython(a.assetPaths); },
            [](UnitAsset& a, const std::vector<bindpath::Path>& paths) {
                // bytesOf builds the whole new vector before the assignment runs. One bad item
                // therefore raises and leaves assetPaths exactly as it was, and nothing here
                // touches the texture or the units.
                a.assetPaths = bindpath::bytesOf(paths, "assetPaths");
            },
            "The file paths, one per layer, each a str, bytes or os.PathLike as open() takes it, read back as str as "
            "os.fsdecode gives it; setting them loads nothing until load(), and a path holding a NUL is refused with "
            "ValueError. load() reads only regular files no larger than any real file of their kind (an image 1 GiB, "
            "a sprite sheet 16 MiB, an SLP file 256 MiB, a palette 1 MiB): a folder, a FIFO, a device or a larger "
            "file is refused as a file that can't be opened, with the reason in the error.")
        .def_readwrite("unitID", &UnitAsset::unitID, "A free number for the game (-1); the engine never reads it.");
}
