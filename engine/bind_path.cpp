/*
 * Converts path bytes into Python str with the file system decoding, and checks path arguments
 * before their bytes go on, naming a list's item by its index.
 */
#include "engine/bind_path.h"

#include "engine/CheckedFile.h"

namespace py = pybind11;

namespace bindpath {

py::str toPython(const std::string& path) {
    // Decodes with the file system encoding and its error handler, so bytes that are no valid
    // UTF-8 become escapes that encode back unchanged.
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(path.data(), Py_ssize_t(path.size()));
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

std::vector<py::str> toPython(const std::vector<std::string>& paths) {
    std::vector<py::str> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) out.push_back(toPython(path));
    return out;
}

std::string bytesOf(const Path& path, const char* parameter) {
    ut::checkPathArgument(path.bytes, parameter);
    return path.bytes;
}

std::vector<std::string> bytesOf(const std::vector<Path>& paths, const char* parameter) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        out.push_back(bytesOf(paths[i], (std::string(parameter) + "[" + std::to_string(i) + "]").c_str()));
    return out;
}

} // namespace bindpath
