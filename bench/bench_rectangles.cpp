// CPU cost of the screen rectangles: a 10,000-rectangle ColoredRectangles batch (built, uploaded and
// drawn with one buffer upload and one draw call) and a full-window TexturedRectangle draw.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/ColoredRectangles.h"
#include "engine/FrameBufferObject.h"
#include "engine/TexturedRectangle.h"
#include "tests/native/gl_test_context.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts to a double so the divisions by rounds and by rectangles below keep their fractions.
// For example, 1 s of build time over 50 rounds of 10,000 rectangles prints as 2 us a rectangle.
double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

} // namespace

int main() {
    // The variable is only checked here, never set. Without it the run stops with status 1 before
    // any GL context is made.
    if (!std::getenv("QUARN_SOURCE_PATH")) {
        std::fprintf(stderr, "Set QUARN_SOURCE_PATH to the repository root\n");
        return 1;
    }
    const int W = 1024, H = 768, count = 10000, rounds = 50;
    GLTestContext gl(W, H);

    std::vector<glm::ivec4> rects;
    rects.reserve(count);
    // Positions wrap at W - 20 and H - 10, so each 20 x 10 rectangle lies inside the 1024 x 768
    // window. For i = 100, x = 3700 % 1004 = 688 and y = 5300 % 758 = 752, whose bottom edge is
    // 762.
    for (int i = 0; i < count; ++i) rects.push_back({(i * 37) % (W - 20), (i * 53) % (H - 10), 20, 10});

    for (bool filled : {true, false}) {
        // The first draw's one-time cost lands here, outside the timed rounds, and glFinish drains
        // it.
        ColoredRectangles({{0, 0, 1, 1}}, {W, H}, filled, {1, 1, 1, 1}).draw();  // builds the program
        glFinish();
        Clock::duration build{}, draw{};
        for (int r = 0; r < rounds; ++r) {
            const auto t0 = Clock::now();
            // Construction is timed apart from the draw call, so each round makes a fresh batch
            // from the same 10,000 rectangles.
            ColoredRectangles batch(rects, {W, H}, filled, {1, 0, 0, 0.5f});
            const auto t1 = Clock::now();
            batch.draw();
            const auto t2 = Clock::now();
            // This waits after t2, so the draw figure is CPU submission only, and one round's GPU
            // work cannot spill into the next round's timings.
            glFinish();
            build += t1 - t0;
            draw += t2 - t1;
        }
        std::printf("ColoredRectangles %-8s %d rects: build+upload %.3f us/rect, draw call %.3f us/rect (CPU)\n",
                    filled ? "filled" : "outlines", count, microseconds(build) / rounds / count,
                    microseconds(draw) / rounds / count);
    }

    FrameBufferObject scene({W, H}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    // Spans -1 to 1 on both axes, which is the full-window draw that the heading describes.
    TexturedRectangle screen(scene.colorTexture, -1.f, -1.f, 2.f, 2.f);
    // This untimed draw takes any first-use cost before the rounds begin.
    screen.draw();
    glFinish();
    Clock::duration draw{}, total{};
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        screen.draw();
        const auto t1 = Clock::now();
        glFinish();
        // t2 is read after glFinish, so total includes the wait for the GPU while draw stops at
        // the call's return.
        const auto t2 = Clock::now();
        draw += t1 - t0;
        total += t2 - t0;
    }
    std::printf("TexturedRectangle %dx%d: draw call %.2f us (CPU), %.2f us until finished\n", W, H,
                microseconds(draw) / rounds, microseconds(total) / rounds);
    return 0;
}
