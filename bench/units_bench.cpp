// Units at scale: N animated units of two types on a 256 x 256 terrain walk towards random
// targets; each type sees the other within a line of sight of 8. Prints, for N = 1k, 10k and
// 100k, the ms of a simulation step (movement, animation, visibility rebuild), of the two types'
// visibility queries, of the frame pass (facing, sprite choice, batch fill, upload) and of the
// render pass into a 1280 x 720 scene.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapCamera.h"
#include "tests/native/embedded_python.h"
#include "tests/native/enrolling.h"
#include "tests/native/gl_test_context.h"
#include "tests/native/png_writer.h"
#include "tests/native/temp_dir.h"
#include "units/AnimatedUnitAsset.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using BenchUnitManager = Enrolling<UnitManager>;

// A walk cycle of 8 frames of 32 x 32 over 5 drawn orientations (8 after mirroring).
std::shared_ptr<AnimatedUnitAsset> walkAsset(const TempDir& dir, const std::string& name, uint8_t tint) {
    const int frame = 32, frames = 8, orientations = 5;
    std::vector<uint8_t> px;
    for (int y = 0; y < frame * orientations; ++y)
        for (int x = 0; x < frame * frames; ++x)
            px.insert(px.end(), {uint8_t(x), uint8_t(y), tint, uint8_t((x % frame) < 4 ? 0 : 255)});
    const std::string image = dir.file(name + ".png");
    testpng::write(image, frame * frames, frame * orientations, testpng::RGBA, px);
    std::string sheet;
    for (int o = 0; o < orientations; ++o)
        for (int f = 0; f < frames; ++f)
            sheet += std::to_string(f * frame) + "," + std::to_string(o * frame) + ",32,32,16,30\n";
    const std::string sheetPath = dir.write(name + ".txt", sheet);
    auto asset = std::make_shared<AnimatedUnitAsset>(std::vector<std::string>{image + ":" + sheetPath},
                                                     std::vector<float>{}, std::vector<float>{0.2f});
    asset->load();
    return asset;
}

glm::vec2 randomPoint() {
    return glm::vec2(float(rand() % 25500) / 100.f + 0.25f, float(rand() % 25500) / 100.f + 0.25f);
}

struct Figures {
    double step, queries, frame, upload, render;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Figures measure(const std::shared_ptr<Window>& window, const std::shared_ptr<Heightmap>& terrain,
                const std::shared_ptr<AnimatedUnitAsset> assets[2], int n) {
    auto manager = std::make_shared<BenchUnitManager>(window, terrain);
    manager->baseUnitSizeFactor = 0.05f;
    manager->setVisibleTypes(0, {1}, 8.f);
    manager->setVisibleTypes(1, {0}, 8.f);
    std::vector<std::shared_ptr<Unit>> units;
    units.reserve(std::size_t(n));
    // Each type in one block, as a game creating its armies would list them.
    for (int i = 0; i < n; ++i) {
        const int type = i < n / 2 ? 0 : 1;
        auto u = manager->enrol(std::make_shared<Unit>(manager, assets[type], randomPoint()));
        u->setType(type);
        u->setTarget(randomPoint());
        u->speed = 2.f;
        units.push_back(std::move(u));
    }

    HeightmapCamera camera(terrain);
    camera.radius = 60.f;
    camera.setViewportSize(glm::ivec2(1280, 720));

    const int rounds = n >= 100000 ? 10 : 40;
    const int warmUp = 5;
    std::vector<double> step, queries, frame, upload, render;
    std::size_t seen = 0;
    for (int r = 0; r < rounds + warmUp; ++r) {
        // Units that arrived get a new target (not timed).
        for (const auto& u : units)
            if (u->speed == 0.f) {
                u->setTarget(randomPoint());
                u->speed = 2.f;
            }

        auto t = Clock::now();
        manager->updateSimulation(16);
        const double stepMs = msSince(t);

        t = Clock::now();
        for (const auto& u : units) seen += manager->getVisibleUnits(u->getPosition(), u->type, u->lineOfSight).size();
        const double queryMs = msSince(t);

        camera.theta += 0.7f;  // the camera turns: every unit's facing is re-based
        camera.update(16);
        t = Clock::now();
        manager->updateVisuals(16, camera);
        const double frameMs = msSince(t);
        // The upload alone, again with the same data.
        t = Clock::now();
        manager->unitBatch.upload(GL_DYNAMIC_DRAW);
        const double uploadMs = msSince(t);

        glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneTarget->id);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        t = Clock::now();
        manager->render(camera);
        glFinish();
        const double renderMs = msSince(t);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        if (r < warmUp) continue;
        step.push_back(stepMs);
        queries.push_back(queryMs);
        frame.push_back(frameMs);
        upload.push_back(uploadMs);
        render.push_back(renderMs);
    }
    if (seen == 0) std::printf("(no unit saw another)\n");
    return {median(step), median(queries), median(frame), median(upload), median(render)};
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!std::getenv("QUARN_SOURCE_PATH")) {
        std::fprintf(stderr, "Set QUARN_SOURCE_PATH to the repository root\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ensurePythonInterpreter();
    srand(1);
    GLTestContext gl(1280, 720);
    auto window = std::make_shared<Window>();
    TempDir dir;

    std::vector<float> heights;
    for (int i = 0; i < 257 * 257; ++i) heights.push_back(float(rand() % 100) / 100.f);
    auto terrain = std::make_shared<Heightmap>(window, glm::ivec2(256, 256), heights);
    const std::shared_ptr<AnimatedUnitAsset> assets[2] = {walkAsset(dir, "a", 40), walkAsset(dir, "b", 200)};

    std::printf("Units on a 256x256 terrain, two types seeing each other within 8, median ms:\n");
    std::printf("%8s %12s %12s %12s %12s %14s\n", "units", "step", "queries", "frame pass", "(upload)", "render (GPU)");
    // Unit counts to run may be given as arguments (for profiling one size).
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 10000, 100000};
    for (int n : counts) {
        const Figures f = measure(window, terrain, assets, n);
        std::printf("%8d %12.3f %12.3f %12.3f %12.3f %14.3f\n", n, f.step, f.queries, f.frame, f.upload, f.render);
    }
    std::printf("step: movement, animation and visibility rebuild; queries: every unit's getVisibleUnits;\n"
                "frame pass: facing, sprite choice, batch fill and upload, (of which the upload alone);\n"
                "render: both passes, finished.\n");
    return 0;
}
