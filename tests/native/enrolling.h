#pragma once
// Elements put into a manager natively, for tests and benchmarks that have no Python type for
// the manager's `create` to call.
#include <memory>

// Manager class M, with elements added straight to its pending list as `create` adds them.
template <typename M>
struct Enrolling : M {
    using M::M;
    // Appends `element` to the pending list; it joins the live list at the next listing.
    template <typename E>
    std::shared_ptr<E> enrol(std::shared_ptr<E> element) {
        element->index = this->pendingElements.size();
        this->pendingElements.push_back(element);
        return element;
    }
};
