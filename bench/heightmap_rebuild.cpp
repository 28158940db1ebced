// CPU cost of a full terrain rebuild: normals, vertex blocks, index lists and their upload.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/Camera.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "tests/native/gl_test_context.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void run(int vertices, int rounds) {
    auto window = std::make_shared<Window>();
    const glm::ivec2 cells(vertices - 1, vertices - 1);
    Heightmap h(window, cells);
    std::vector<float> heights(h.vertexCount());
    std::vector<int32_t> ids(h.cellCount());
    std::vector<double> total, geometry, groups;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = float((i * 7 + std::size_t(r)) % 13) * 0.25f;
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = int32_t((i / 97 + std::size_t(r)) % 4) - 1;
        h.setHeights(heights);
        h.setTextureIDs(ids);
        const auto t0 = Clock::now();
        h.rebuildTextureIndexBuffers();
        const auto t1 = Clock::now();
        h.rebuildGeometry();
        const auto t2 = Clock::now();
        glFinish();
        groups.push_back(ms(t0, t1));
        geometry.push_back(ms(t1, t2));
        total.push_back(ms(t0, t2));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%dx%d vertices (%zu cells): full rebuild median %.2f ms, min %.2f ms "
                "(index lists and upload %.2f ms; normals, vertex blocks and upload %.2f ms)\n",
                vertices, vertices, h.cellCount(), median(total), *std::min_element(total.begin(), total.end()),
                median(groups), median(geometry));
}

} // namespace

int main() {
    GLTestContext gl;
    run(256, 30);
    run(512, 20);
    return 0;
}
