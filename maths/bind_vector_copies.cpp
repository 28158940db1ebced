// The copy rule in the docstrings of the vector properties.
#include <string>

#include "maths/bind_vectors.h"

namespace {

// The return annotations that count as vectors; a getter returning any other class gets no note.
const char* const vectorClasses[] = {"Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4", "uVec2", "uVec3", "uVec4"};

// Whether the getter's signature line, "(self: ...) -> quarnengine.Vec2", names a vector class.
bool givesVector(const py::handle& getter) {
    // A getter without __doc__ yields None, which the string check then refuses.
    const py::object doc = py::getattr(getter, "__doc__", py::none());
    if (!py::isinstance<py::str>(doc)) return false;
    std::string line = doc.cast<std::string>();
    line = line.substr(0, line.find('\n'));
    // Takes the last arrow of the first line, so "(self: Plot) -> quarnengine.Vec2" gives
    // "quarnengine.Vec2".
    const std::size_t arrow = line.rfind(" -> ");
    if (arrow == std::string::npos) return false;
    const std::string result = line.substr(arrow + 4);
    for (const char* name : vectorClasses)
        if (result == name || result == std::string("quarnengine.") + name) return true;
    return false;
}

} // namespace

void vectorbind::noteCopies(py::module_& m) {
    const py::handle property = reinterpret_cast<PyObject*>(&PyProperty_Type);
    for (auto item : m.attr("__dict__").cast<py::dict>()) {
        if (!PyType_Check(item.second.ptr())) continue;
        // Only properties in the class's own __dict__ are visited, so inherited ones are not seen
        // through this class.
        for (auto member : item.second.attr("__dict__").cast<py::dict>()) {
            if (!py::isinstance(member.second, property)) continue;
            const py::object getter = member.second.attr("fget");
            if (getter.is_none() || !givesVector(getter)) continue;
            const py::object doc = member.second.attr("__doc__");
            std::string text = py::isinstance<py::str>(doc) ? doc.cast<std::string>() : std::string();
            // Views are left alone. Both notes contain copyPhrase, so a second run adds nothing.
            if (text.find(viewPhrase) != std::string::npos || text.find(copyPhrase) != std::string::npos) continue;
            // A property without a setter gets the short note; a writable one is told to assign a
            // whole vector.
            text += member.second.attr("fset").is_none()
                        ? " It gives a copy."
                        : " It gives a copy: setting a component of what it gives (its .x) changes nothing; assign a "
                          "whole vector.";
            member.second.attr("__doc__") = text;
        }
    }
}
