/*
 * Registers the Python class Texture: an empty constructor, one that loads an image file from a
 * path argument, and the read-only path it came from. The path is turned into bytes by bindpath,
 * which refuses a NUL before the Texture constructor sees it. The stored path goes back out
 * through the same file system decoding, so a name that is no UTF-8 round-trips.
 */
#include "core/bind_sequences.h"

#include "core/registration.h"
#include "engine/bind_path.h"
#include "engine/Texture.h"

void bindTexture(py::module_& m) {
    // Held by shared_ptr, so the Python object and any native code holding the texture share one
    // instance.
    py::class_<Texture, std::shared_ptr<Texture>>(
        m, "Texture", "An image in GPU memory, drawn by image() and image_button(); needs a window to exist.")
        .def(py::init<>(), "An empty texture.")
        .def(py::init([](const bindpath::Path& path) { return std::make_shared<Texture>(bindpath::bytesOf(path, "path")); }),
             "The image file at path arg0 (a str, bytes or os.PathLike, as open() takes it; ValueError for a NUL in it), a "
             "regular file of at most 1 GiB: a folder, a FIFO or a device is refused unread; raises RuntimeError without a window, when the file cannot be loaded "
             "or when the image it declares is wider or taller than the texture limit or more than its bytes can hold "
             "(read before it is decoded). A texture takes pictures of 24 or 32 bits whose red comes first: PNG of RGB, "
             "RGBA or grey with alpha, JPEG of colour or grey, PPM, QOI, TIFF, WebP and 24-bit PCX. ValueError for "
             "any other: 'format is not true color' for a palette, grey or fewer bits (GIF, XV, PGM, PBM, grey or "
             "palette PNG, XPM of up to 256 colours, BMP, TGA, LBM and PCX of 8 bits or fewer, 16-bit TGA), 'format not "
             "handled' for blue first or CMYK (every ICO and CUR, BMP and TGA of 24 and 32 bits, 24-bit LBM, XPM of "
             "more colours, CMYK JPEG); unit assets take all of these.")
        .def_property_readonly(
            "filePath", [](const Texture& texture) { return bindpath::toPython(texture.getFilePath()); },
            "The path the texture was loaded from, as os.fsdecode gives it.");
}
