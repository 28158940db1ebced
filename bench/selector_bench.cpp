// Unit selector costs with 10,000 units on screen and 1,000 of them selected with gauges: the
// frame update (projection, purge, overlays) and a rectangle selection over the whole window.
// Native filter only: a game's Python filter adds its own calls on top.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/bind_numbers.h"
#include <pybind11/embed.h>

#include "engine/Context.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapCamera.h"
#include "tests/native/enrolling.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"
#include "units/UnitSelector.h"

namespace {

using BenchUnitManager = Enrolling<UnitManager>;

using Clock = std::chrono::steady_clock;

// Only the fastest run is kept, so a run slowed by another process does not raise the figure.
template <typename F>
double bestMs(int runs, F&& f) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// One clock read surrounds all runs, and the total is divided by runs, so this is a mean that
// includes every slow run.
template <typename F>
double meanMs(int runs, F&& f) {
    const auto start = Clock::now();
    for (int r = 0; r < runs; ++r) f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

} // namespace

int main() {
    // The third argument 0 keeps any driver the caller already chose.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The shaders are read below the source tree this file belongs to.
    const std::string here = __FILE__;
    // The path is cut at its last "/bench/": "/src/quarn/bench/selector_bench.cpp" gives
    // "/src/quarn". If there is no "/bench/", rfind returns npos and the whole path is used. An
    // existing setting is kept.
    setenv("QUARN_SOURCE_PATH", here.substr(0, here.rfind("/bench/")).c_str(), 0);
    // Declared before the engine objects, so it is destroyed after them, in reverse order of
    // declaration.
    pybind11::scoped_interpreter python;

    Context context;
    const int W = 1280, H = 720;
    auto window = std::make_shared<Window>(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, W, H), 0u);
    // Each unit below stands at a cell centre (i + 0.5, j + 0.5) of this 100 x 100 grid.
    auto terrain = std::make_shared<Heightmap>(window, glm::ivec2(100, 100));
    auto manager = std::make_shared<BenchUnitManager>(window, terrain);
    auto asset = std::make_shared<UnitAsset>(Color{200, 40, 40, 255}, glm::ivec2(20, 30));
    asset->load();
    auto camera = std::make_shared<HeightmapCamera>(terrain);
    camera->radius = 130.f;
    camera->phi = 40.f;
    window->setCamera(camera);
    // The camera is updated once before any projection reads it.
    camera->update(0);

    auto selector = std::make_shared<UnitSelector>(window, manager);
    const glm::vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            auto u = std::make_shared<Unit>(manager, asset, glm::vec2(i + 0.5f, j + 0.5f));
            u->setSizeFactor(0.03f);
            u->canBeSelected = true;
            u->displayablePercentageValue = float((i * 7 + j) % 101);
            u->displayableValueColor = colours[(i + j) % 4];
            manager->enrol(u);
            // i * 100 is a multiple of 10, so this picks the units with j % 10 == 0: 10 per row
            // over 100 rows gives 1000 selected.
            if ((i * 100 + j) % 10 == 0) selector->addToSelection(u);
        }

    // One frame update before counting fills in the screen rectangles that getScreenRect reports.
    selector->updateVisuals(0, *camera);
    int onScreen = 0;
    for (const auto& u : manager->getElements()) {
        const glm::ivec4 r = u->getScreenRect();
        // Only rectangles of positive size lying wholly inside the window are counted.
        if (r.z > 0 && r.w > 0 && r.x >= 0 && r.y >= 0 && r.x + r.z <= W && r.y + r.w <= H) ++onScreen;
    }
    std::printf("Unit selector: %d units, %d on screen, %zu selected with gauges, window %dx%d\n",
                int(manager->getElements().size()), onScreen, selector->getSelection().size(), W, H);

    const int frames = 200;
    // Each part is timed alone over 200 frames, then the whole update with a frame time of 16, so
    // the parts can be compared against the total.
    const double project = meanMs(frames, [&] { selector->projectUnits(*camera); });
    const double purge = meanMs(frames, [&] { selector->purgeSelection(); });
    const double overlays = meanMs(frames, [&] { selector->buildOverlays(); });
    const double frame = meanMs(frames, [&] { selector->updateVisuals(16, *camera); });
    std::printf("  frame update %.3f ms (projection %.3f, purge %.3f, overlays %.3f), mean of %d frames\n", frame,
                project, purge, overlays, frames);

    // With false, the whole-window selection is rebuilt on each run; the count printed afterwards
    // shows how many units it took.
    const double select = bestMs(50, [&] { selector->select(glm::ivec4(0, 0, W, H), false); });
    std::printf("  select over the whole window %.3f ms (best of 50), %zu selected\n", select,
                selector->getSelection().size());
    // With true, the units are added to the selection the previous line left full.
    const double add = bestMs(50, [&] { selector->select(glm::ivec4(0, 0, W, H), true); });
    std::printf("  select adding to a full selection %.3f ms (best of 50)\n", add);
    // Picks the unit near the window centre within 20 pixels.
    const double point = bestMs(50, [&] { selector->getSelectableUnit(glm::ivec2(W / 2, H / 2), 20.f); });
    std::printf("  getSelectableUnit %.3f ms (best of 50)\n", point);
    return 0;
}
