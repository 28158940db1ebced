// Terrain frames with and without edits: a frame is the terrain's frame update (the rebuild of
// what the edit changed) and its draw into a 1280 x 720 scene, finished. Frames take the edit
// kinds in turn, so that the machine's load falls alike on each; bench/heightmap_edits.py runs
// two builds of this in turns.
//
//     heightmap_rebuild [CELLS ...]     (default 256 512)
//
// It also times a full rebuild (every height and id written) as before. Under GALLIUM_NOOP=1 the
// frames are not drawn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "tests/native/gl_test_context.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

enum Kind { NoEdit, Brush1, Brush32, TextureID, FullRebuild, KindCount };
const char* const kindNames[KindCount] = {"none", "1x1", "32x32", "setTextureID", "full"};

// A brush write of s x s cells at the r-th place of a diagonal stroke: its (s + 1)^2 vertices.
void brush(Heightmap& h, int cells, int s, int r) {
    const int at = 8 + (r * 5) % (cells - s - 16);
    for (int x = 0; x <= s; ++x)
        for (int y = 0; y <= s; ++y) h.setHeight(glm::ivec2(at + x, at + y), float(r % 7) * 0.5f + float(x + y) * 0.01f);
}

void edit(Heightmap& h, Kind kind, int cells, int r, std::vector<float>& heights, std::vector<int32_t>& ids) {
    switch (kind) {
    case Brush1:
        brush(h, cells, 1, r);
        break;
    case Brush32:
        brush(h, cells, 32, r);
        break;
    case TextureID: {
        const int at = 8 + (r * 5) % (cells - 16);
        h.setTextureID(glm::ivec2(at, cells - 1 - at), int32_t(r % 3) - 1);
        break;
    }
    case FullRebuild:
        for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = float((i * 7 + std::size_t(r)) % 13) * 0.25f;
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = int32_t((i / 97 + std::size_t(r)) % 4) - 1;
        h.setHeights(heights);
        h.setTextureIDs(ids);
        break;
    default:
        break;
    }
}

void run(int cells, int rounds, bool draw) {
    auto window = std::make_shared<Window>();
    Heightmap h(window, glm::ivec2(cells, cells));
    std::vector<float> heights(h.vertexCount());
    std::vector<int32_t> ids(h.cellCount());
    // Hills and two textures' worth of groups, as a game's map would have.
    for (int x = 0; x <= cells; ++x)
        for (int y = 0; y <= cells; ++y) heights[h.vertexIndex(x, y)] = float((x * 7 + y * 3) % 13) * 0.25f;
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = int32_t((i / 97) % 3) - 1;
    h.setHeights(heights);
    h.setTextureIDs(ids);

    Camera camera;
    camera.setViewportSize(glm::ivec2(1280, 720));
    const float n = float(cells);
    camera.targetPosition = glm::vec3(n / 2, -n * 0.2f, n * 0.6f);
    camera.targetDirection = glm::normalize(glm::vec3(n / 2, n / 2, 0) - camera.targetPosition);
    camera.targetUpVector = glm::vec3(0, 0, 1);
    camera.update(0);

    std::vector<double> frame[KindCount], update[KindCount];
    const int warmUp = 2;
    for (int r = 0; r < rounds + warmUp; ++r)
        for (int k = 0; k < KindCount; ++k) {
            const Kind kind = Kind(k);
            edit(h, kind, cells, r, heights, ids);
            const auto t0 = Clock::now();
            h.updateVisuals(16, camera);
            const auto t1 = Clock::now();
            if (draw) {
                glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneTarget->id);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                h.render(camera);
                glFinish();
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
            const auto t2 = Clock::now();
            if (r < warmUp) continue;
            frame[k].push_back(ms(t0, t2));
            update[k].push_back(ms(t0, t1));
        }
    for (int k = 0; k < KindCount; ++k)
        std::printf("%d %s frame %.3f update %.3f\n", cells, kindNames[k], median(frame[k]), median(update[k]));
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!std::getenv("QUARN_SOURCE_PATH")) {
        std::fprintf(stderr, "Set QUARN_SOURCE_PATH to the repository root\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    GLTestContext gl(1280, 720);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {256, 512};
    std::printf("cells kind: median ms of the frame (update, draw, finish) and of its update alone\n");
    // Mesa's no-op driver (22.3) crashes, at times, in a buffer write after a draw, in the build
    // before too: under it the frame is its update, all the CPU work there is.
    const bool draw = std::getenv("GALLIUM_NOOP") == nullptr;
    for (int cells : sizes) run(cells, cells >= 512 ? 15 : 30, draw);
    return 0;
}
