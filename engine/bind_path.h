#pragma once
// File paths across the Python boundary as Python's own file functions take and give them: a str,
// encoded as os.fsencode encodes it, bytes, or an os.PathLike giving either, in; a str out, as
// os.fsdecode gives it. A name that is no UTF-8 then reads back whole and can be handed in again.
#include "core/bind_numbers.h"

#include <string>
#include <vector>

namespace bindpath {

// A path argument's bytes, as the system names the file.
struct Path {
    std::string bytes;
};

// os.fsdecode of `path`.
pybind11::str toPython(const std::string& path);
// os.fsdecode of each path, as a list of str.
std::vector<pybind11::str> toPython(const std::vector<std::string>& paths);

// The bytes of a path argument; ValueError "<parameter>: embedded null character" for a NUL in it.
std::string bytesOf(const Path& path, const char* parameter);
// The bytes of each path of a list; a NUL names the item, "<parameter>[index]".
std::vector<std::string> bytesOf(const std::vector<Path>& paths, const char* parameter);

} // namespace bindpath

namespace pybind11::detail {

template <>
struct type_caster<bindpath::Path> {
    PYBIND11_TYPE_CASTER(bindpath::Path, const_name("Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]"));

    bool load(handle source, bool) {
        if (!PyUnicode_Check(source.ptr()) && !PyBytes_Check(source.ptr())) {
            // An object without __fspath__ is no path: another overload may take it.
            if (!PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(source.ptr())), "__fspath__")) return false;
            // What __fspath__ raises propagates, and an answer that is no str or bytes is a TypeError, as open() does.
            object path = reinterpret_steal<object>(PyOS_FSPath(source.ptr()));
            if (!path) throw error_already_set();
            return load(path, true);
        }
        if (PyUnicode_Check(source.ptr())) {
            // A str that can't be encoded (a lone surrogate outside the escapes) raises, as open() does.
            object encoded = reinterpret_steal<object>(PyUnicode_EncodeFSDefault(source.ptr()));
            if (!encoded) throw error_already_set();
            value.bytes.assign(PyBytes_AS_STRING(encoded.ptr()), size_t(PyBytes_GET_SIZE(encoded.ptr())));
            return true;
        }
        if (PyBytes_Check(source.ptr())) {
            value.bytes.assign(PyBytes_AS_STRING(source.ptr()), size_t(PyBytes_GET_SIZE(source.ptr())));
            return true;
        }
        return false;
    }

    static handle cast(const bindpath::Path& path, return_value_policy, handle) {
        return bindpath::toPython(path.bytes).release();
    }
};

} // namespace pybind11::detail
