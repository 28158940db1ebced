// Simulation step of the unit manager (movement, animation clock, visibility rebuild) for 1k,
// 10k and 100k animated units of two types on a 256 x 256 map, each type seeing the other with
// a line of sight of 8, all walking towards random targets. Prints ms per step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/bind_numbers.h"
#include <pybind11/embed.h>

#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "tests/native/enrolling.h"
#include "tests/native/gl_test_context.h"
#include "units/AnimatedUnitAsset.h"
#include "units/UnitManager.h"

namespace {

using BenchUnitManager = Enrolling<UnitManager>;

float random01() { return float(std::rand()) / float(RAND_MAX); }

struct Figures {
    double step;
    double rebuild;
};

Figures msPerStep(int count, const std::shared_ptr<Window>& window, const std::shared_ptr<Heightmap>& map,
                 const std::shared_ptr<AnimatedUnitAsset>& asset) {
    auto manager = std::make_shared<BenchUnitManager>(window, map);
    manager->setVisibleTypes(0, {1}, 8.f);
    manager->setVisibleTypes(1, {0}, 8.f);
    for (int i = 0; i < count; ++i) {
        auto u = std::make_shared<Unit>(manager, asset, glm::vec2(random01() * 255.f, random01() * 255.f));
        u->setType(i % 2);
        u->speed = 2.f;
        u->setTarget(glm::vec2(random01() * 255.f, random01() * 255.f));
        manager->enrol(u);
    }
    manager->updateSimulation(16);  // warms the grids up
    const int steps = count >= 100000 ? 30 : 200;
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) manager->updateSimulation(16);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    const auto rebuildStart = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) manager->rebuildVisibilityGrids();
    const std::chrono::duration<double, std::milli> rebuild = std::chrono::steady_clock::now() - rebuildStart;
    return Figures{elapsed.count() / steps, rebuild.count() / steps};
}

} // namespace

int main() {
    pybind11::scoped_interpreter python;
    GLTestContext gl;
    auto window = std::make_shared<Window>();
    auto map = std::make_shared<Heightmap>(window, glm::ivec2(256, 256));
    // Ten frames in each of eight orientations, one second a loop.
    auto asset = std::make_shared<AnimatedUnitAsset>(std::vector<std::string>{":x"}, std::vector<float>{1.f},
                                                     std::vector<float>{0.f});
    asset->load();
    asset->sprites[0].assign(80, SpriteRect{0, 0, 1, 1, 0, 1});
    std::srand(1);
    for (int count : {1000, 10000, 100000}) {
        const Figures f = msPerStep(count, window, map, asset);
        std::printf("units_step_bench: %6d units  %.3f ms per simulation step (with the visibility rebuild), "
                    "%.3f ms the rebuild alone\n",
                    count, f.step, f.rebuild);
    }
    return 0;
}
