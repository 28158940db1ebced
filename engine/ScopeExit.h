#pragma once
#include <utility>

// Runs a call when the scope ends, also on the way out by an exception. GL state has its own
// (glstate::ResetOnExit in engine/GLContext.h).
template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f(std::move(f)) {}
    ~ScopeExit() { f(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f;
};
