// Per-frame cost of the run loop with 10 empty components: the scheduler alone, and whole
// frames of a window (scene pass, picture, swap) under whatever SDL video driver is set.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/Context.h"
#include "engine/RunLoop.h"
#include "engine/Window.h"
#include "tests/native/enrolling.h"

namespace {

using BenchWindow = Enrolling<Window>;

struct Empty : Component {
    using Component::Component;
};

// Closes the window after a number of frames.
struct Closer : Component {
    using Component::Component;
    // Frames still to run; it is decremented once per updateVisuals. Set to 2000, it closes the
    // window on the 2000th call.
    int left = 0;
    void updateVisuals(int, Camera&) override {
        if (--left == 0) getWindow()->close();
    }
};

// These stub hooks let runLoop run with no window or GL, so the first measurement is the
// scheduling logic alone.
struct CountingHooks : LoopHooks {
    LoopState& state;
    uint32_t now = 0;
    int frames = 0, limit = 0;
    explicit CountingHooks(LoopState& s) : state(s) {}
    // The fake clock advances by one on every query, so simulated time depends only on how often
    // the loop asks.
    uint32_t ticks() override { return now += 1; }
    void simulationStep(int32_t) override {}
    void updateVisuals(int32_t) override {}
    void renderAndPresent() override {
        // The flag is set on the limit-th present. state is the same LoopState passed to runLoop,
        // so the loop and these hooks share the flag.
        if (++frames == limit) state.closeRequested = true;
    }
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main() {
    {
        LoopState state;
        CountingHooks hooks(state);
        hooks.limit = 2000000;
        auto t0 = std::chrono::steady_clock::now();
        runLoop(state, hooks, -1);
        double s = seconds(std::chrono::steady_clock::now() - t0);
        // Nanoseconds per frame are s * 1e9 / frames; 0.02 s over 2,000,000 frames prints 10 ns.
        std::printf("scheduler only: %.1f ns per frame (%d frames, %lld simulated ms)\n", s * 1e9 / hooks.frames,
                    hooks.frames, static_cast<long long>(state.simulationTime));
    }

    Context context;
    auto window = std::make_shared<BenchWindow>(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240), 0u);
    // The ten components have no overrides, so they add only the window's per-component dispatch
    // to each frame.
    for (int i = 0; i < 10; ++i) window->enrol(std::make_shared<Empty>(window));
    auto closer = std::make_shared<Closer>(window);
    const int frames = 2000;
    closer->left = frames;
    window->enrol(closer);
    auto t0 = std::chrono::steady_clock::now();
    window->run(-1);
    double s = seconds(std::chrono::steady_clock::now() - t0);
    std::printf("window frame with 10 empty components (320 x 240, driver %s): %.1f us per frame\n",
                SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?", s * 1e6 / frames);
    return 0;
}
