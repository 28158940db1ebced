#pragma once
// Heights across the Python boundary: one flat sequence of floats, x-major. A 2-D array or a
// list of rows, which pybind11 would refuse with its generic text, is taken aside so that the
// binding can say which layout it wants.
#include "core/bind_numbers.h"
#include "core/bind_sequences.h"

#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace bindheights {

struct Heights {
    std::vector<float> values;
    std::string nested;  // how a nested argument looked ("an array of shape (5, 5)"); empty when flat
};

// The values; TypeError naming `call`, the count of nbCells + 1 vertices and their order for a
// nested argument.
std::vector<float> flat(Heights&& heights, glm::ivec2 nbCells, const char* call);

// How a sequence of sequences looks, or empty when `source` is none.
std::string nestedShape(pybind11::handle source);

} // namespace bindheights

namespace pybind11::detail {

template <>
struct type_caster<bindheights::Heights> {
    PYBIND11_TYPE_CASTER(bindheights::Heights, const_name("List[float]"));

    bool load(handle source, bool convert) {
        make_caster<std::vector<float>> list;
        if (list.load(source, convert)) {
            value.values = cast_op<std::vector<float>&&>(std::move(list));
            return true;
        }
        if (!convert) return false;
        value.nested = bindheights::nestedShape(source);
        return !value.nested.empty();
    }
};

} // namespace pybind11::detail
