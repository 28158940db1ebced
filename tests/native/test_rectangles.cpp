/*
 * GL tests for ColoredRectangles and TexturedRectangle. They check the vertex arrays built from
 * pixel rectangles, then draw into a test context and read the pixels back. The helpers clear the
 * target, turn readback bytes into red masks, test rectangle membership, and confirm that each
 * draw leaves program, vertex array, texture and buffer bindings at zero. The tests also cover
 * buffer reuse when rectangles are replaced, blending being switched off after a draw, recovery
 * from a shader program that fails to build, and which way up a textured quad shows its image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/ColoredRectangles.h"
#include "engine/FrameBufferObject.h"
#include "engine/Texture.h"
#include "engine/TexturedRectangle.h"
#include "gl_test_context.h"
#include "png_writer.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// Depth is cleared too, and the clear colour is reset to transparent black afterwards, so a later
// plain glClear in the same context does not reuse this colour.
void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
}

// Readback is tightly packed RGBA, four bytes per pixel, row y starting at y * w. The cast to
// size_t comes before the multiply, so large windows cannot overflow int.
const std::uint8_t* at(const Pixels& p, int w, int x, int y) { return &p[(static_cast<size_t>(y) * w + x) * 4]; }

// Pixels whose red channel is set, as a mask, rows from the top.
std::vector<bool> redMask(const Pixels& p, int w, int h) {
    // One flag per pixel, indexed the same way as the readback, y * w + x.
    std::vector<bool> m(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m[static_cast<size_t>(y) * w + x] = at(p, w, x, y)[0] > 127;
    return m;
}

// Half-open on both axes: r.x and r.y are included, r.x + r.z and r.y + r.w are not. A {10, 2, 3,
// 3} rectangle covers x 10..12 and y 2..4.
bool inside(const glm::ivec4& r, int x, int y) { return x >= r.x && x < r.x + r.z && y >= r.y && y < r.y + r.w; }

void expectUnbound() {
    // Starting at -1 means a query that writes nothing fails the zero checks instead of passing by
    // accident.
    GLint program = -1, vao = -1, texture = -1, buffer = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(vao, 0);
    EXPECT_EQ(texture, 0);
    EXPECT_EQ(buffer, 0);
}

} // namespace

TEST(ColoredRectangles, VerticesFollowThePixelToDeviceMapping) {
    struct Case {
        glm::ivec4 rect;
        glm::ivec2 viewport;
        float L, B, R, T;
    };
    // Pixel y counts from the top. For {10, 20, 30, 40} in 100 x 200: L = 2*10/100 - 1 = -0.8, R =
    // 2*40/100 - 1 = -0.2, T = 1 - 2*20/200 = 0.8, B = 1 - 2*60/200 = 0.4. A zero-sized rectangle
    // collapses to one point.
    const Case cases[] = {
        {{0, 0, 64, 48}, {64, 48}, -1.f, -1.f, 1.f, 1.f},
        {{10, 20, 30, 40}, {100, 200}, -0.8f, 0.4f, -0.2f, 0.8f},
        {{50, 100, 0, 0}, {100, 200}, 0.f, 0.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        // Filled: two triangles of three (x, y) pairs, so 12 floats. The 1e-6 tolerance is tighter
        // than the 1e-5 inset, which shows the inset is not applied to filled rectangles.
        const auto v = ColoredRectangles::buildVertices({c.rect}, c.viewport, true, 1e-5f);
        ASSERT_EQ(v.size(), 12u);
        const float expected[12] = {c.L, c.B, c.R, c.T, c.L, c.T, c.L, c.B, c.R, c.B, c.R, c.T};
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(v[i], expected[i], 1e-6f) << "vertex value " << i;
    }

    // Outlines: eight vertices, left/bottom pulled in by the inset, right/top by twice it.
    const float i = 1e-5f;
    // Outline: four line segments, two vertices each, ordered left edge, top edge, right edge,
    // bottom edge.
    const auto o = ColoredRectangles::buildVertices({{10, 20, 30, 40}}, {100, 200}, false, i);
    ASSERT_EQ(o.size(), 16u);
    const float L = -0.8f + i, B = 0.4f + i, R = -0.2f - 2 * i, T = 0.8f - 2 * i;
    const float expected[16] = {L, B, L, T, L, T, R, T, R, T, R, B, R, B, L, B};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(o[k], expected[k], 1e-7f) << "outline value " << k;

    // Rectangles are laid out one after another, so three filled ones give 3 * 12 floats.
    EXPECT_EQ(ColoredRectangles::buildVertices({{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}}, {8, 8}, true, i).size(), 36u);
}

TEST(ColoredRectangles, HugeRectanglesMapWithoutOverflow) {
    // 2 * x leaves the int range from 2^30 on; the sanitizer build traps any overflow here.
    const int big = 1 << 30, top = 2147483647, bottom = -2147483647 - 1;
    const auto v = ColoredRectangles::buildVertices({{big, top, top, top}, {bottom, bottom, big, big}}, {2, 2}, false,
                                                    1e-5f);
    // Two outlines at 16 floats each.
    ASSERT_EQ(v.size(), 32u);
    for (float f : v) EXPECT_TRUE(std::isfinite(f)) << f;
    // With a 2 x 2 viewport, x maps to x - 1. At 2^30 the 1e-5 inset is lost to float precision,
    // so the first value is exactly big - 1.
    EXPECT_FLOAT_EQ(v[0], static_cast<float>(big) - 1.f);
}

TEST(ColoredRectangles, NewRectanglesGoIntoTheSameBuffer) {
    const int W = 16, H = 16;
    GLTestContext gl(W, H);
    ColoredRectangles r({{0, 0, 4, 4}, {8, 8, 4, 4}}, {W, H}, true, {1, 0, 0, 1});
    // Kept so the test can show that replacing the rectangles reuses the same GL objects instead
    // of making new ones.
    const GLuint buffer = r.vertexBuffer.id, array = r.vertexArray.id;
    r.setRectangles({{10, 2, 3, 3}}, {W, H});
    EXPECT_EQ(r.vertexBuffer.id, buffer);
    EXPECT_EQ(r.vertexArray.id, array);
    EXPECT_EQ(r.nbRects, 1);
    clearTo(0, 0, 0);
    r.draw();
    const auto mask = redMask(gl.readAll(), W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(mask[static_cast<size_t>(y) * W + x], inside({10, 2, 3, 3}, x, y)) << "pixel " << x << "," << y;
    expectUnbound();

    r.setRectangles({}, {W, H});
    EXPECT_EQ(r.nbRects, 0);
    clearTo(0, 0, 0);
    r.draw();
    // (11, 3) lay inside the previous rectangle. Once the list is emptied, draw must not reuse the
    // stale vertices there.
    EXPECT_EQ(gl.pixel(11, 3)[0], 0);
}

TEST(ColoredRectangles, FilledRectanglesCoverExactlyTheirPixels) {
    // Odd sizes. The {30, 20, 31, 27} rectangle ends exactly on the right and bottom edges (x 60,
    // y 46), and {0, 0, 1, 1} is a single pixel.
    const int W = 61, H = 47;
    GLTestContext gl(W, H);
    clearTo(0, 0, 0);
    const std::vector<glm::ivec4> rects = {{0, 0, 1, 1}, {5, 7, 10, 6}, {30, 20, 31, 27}, {40, 2, 3, 1}};
    ColoredRectangles r(rects, {W, H}, true, {1, 0, 0, 1});
    r.draw();
    const auto mask = redMask(gl.readAll(), W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool expected = false;
            for (const auto& rect : rects) expected = expected || inside(rect, x, y);
            ASSERT_EQ(mask[static_cast<size_t>(y) * W + x], expected) << "pixel " << x << "," << y;
        }
    expectUnbound();
    // Draw leaves blending off afterwards even though this test never enabled it.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// The inwards pull of the outlines is a fixed fraction of the viewport: it outweighs the rasteriser's
// sub-pixel snapping at window sizes, so the test uses the default window size.
TEST(ColoredRectangles, OutlinesAreTheRectanglesBorderPixels) {
    const int W = 1024, H = 768;
    GLTestContext gl(W, H);
    clearTo(0, 0, 0);
    // {1000, 700, 24, 68} reaches the window's right and bottom edges. In the 2 x 2 rectangle
    // every pixel is a corner, so only its surroundings are checked.
    const std::vector<glm::ivec4> rects = {{4, 5, 10, 8}, {30, 10, 20, 30}, {0, 0, 3, 3}, {1000, 700, 24, 68},
                                           {517, 389, 2, 2}};
    ColoredRectangles r(rects, {W, H}, false, {1, 0, 0, 1});
    r.draw();
    const auto mask = redMask(gl.readAll(), W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool border = false, corner = false;
            for (const auto& rc : rects) {
                if (!inside(rc, x, y)) continue;
                const bool vertical = x == rc.x || x == rc.x + rc.z - 1;
                const bool horizontal = y == rc.y || y == rc.y + rc.w - 1;
                border = border || vertical || horizontal;
                corner = corner || (vertical && horizontal);
            }
            if (corner) continue;  // where two lines end the rasteriser may leave the corner out
            ASSERT_EQ(mask[static_cast<size_t>(y) * W + x], border) << "pixel " << x << "," << y;
        }
}

TEST(ColoredRectangles, BlendsWithAlphaAndTurnsBlendingOffAfterwards) {
    GLTestContext gl(16, 16);
    clearTo(1, 1, 1);
    // Enabled beforehand so the test can see draw switch it off again afterwards.
    glEnable(GL_BLEND);
    ColoredRectangles r({{0, 0, 8, 16}}, {16, 16}, true, {0, 0, 1, 0.5f});
    r.draw();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    const auto blended = gl.pixel(2, 2);
    // Blue at alpha 0.5 over white: red = 255 * (1 - 0.5) ≈ 128, and blue = 255 * 0.5 + 255 * 0.5
    // = 255.
    EXPECT_NEAR(blended[0], 128, 2);
    EXPECT_NEAR(blended[2], 255, 1);
    // x 12 lies outside the rectangle's x range of 0..7, so it keeps the white clear colour.
    EXPECT_EQ(gl.pixel(12, 2)[0], 255);

    // An empty batch draws nothing but still leaves blending off.
    glEnable(GL_BLEND);
    ColoredRectangles empty({}, {16, 16}, false, {1, 0, 0, 1});
    EXPECT_EQ(empty.nbRects, 0);
    empty.draw();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(gl.pixel(12, 2)[0], 255);
}

TEST(ColoredRectangles, AProgramThatFailsToBuildLeavesTheStateCleanAndIsRetried) {
    GLTestContext gl(8, 8);
    // The rectangles are built before the path is redirected, so the shader program is loaded at
    // the first draw, not in the constructor.
    const std::string root = std::getenv("QUARN_SOURCE_PATH");
    ColoredRectangles r({{0, 0, 8, 8}}, {8, 8}, true, {1, 0, 0, 1});
    ::setenv("QUARN_SOURCE_PATH", testing::TempDir().c_str(), 1);
    glEnable(GL_BLEND);
    // With shaders looked up under an empty temp directory, the build throws. Blending and all
    // bindings must still be restored.
    EXPECT_THROW(r.draw(), std::runtime_error);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    expectUnbound();

    ::setenv("QUARN_SOURCE_PATH", root.c_str(), 1);
    clearTo(0, 0, 0);
    // The same object succeeds once the path is restored, which shows the failed build was not
    // cached.
    r.draw();
    EXPECT_EQ(gl.pixel(3, 3)[0], 255);
}

// The window shows the scene framebuffer through a full-viewport rectangle: what was drawn at the
// top-left of the scene must appear at the top-left of the window.
TEST(TexturedRectangle, ShowsAFramebufferUnflipped) {
    const int W = 40, H = 30;
    GLTestContext gl(W, H);
    FrameBufferObject scene({W, H}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    glBindFramebuffer(GL_FRAMEBUFFER, scene.id);
    clearTo(0, 0, 0);
    // Rectangle pixel rows count from the top, so red marks the scene's top-left corner and green
    // its bottom-right corner.
    ColoredRectangles({{0, 0, 10, 5}}, {W, H}, true, {1, 0, 0, 1}).draw();
    ColoredRectangles({{W - 4, H - 3, 4, 3}}, {W, H}, true, {0, 1, 0, 1}).draw();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    clearTo(0, 0, 1);
    TexturedRectangle screen(scene.colorTexture, -1.f, -1.f, 2.f, 2.f);
    screen.draw();
    expectUnbound();
    const auto p = gl.readAll();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t* c = at(p, W, x, y);
            const bool red = x < 10 && y < 5;
            const bool green = x >= W - 4 && y >= H - 3;
            ASSERT_EQ(c[0], red ? 255 : 0) << x << "," << y;
            ASSERT_EQ(c[1], green ? 255 : 0) << x << "," << y;
            // The window was cleared to blue, so zero blue everywhere proves the quad covered
            // every window pixel.
            ASSERT_EQ(c[2], 0) << "the rectangle covers the whole window at " << x << "," << y;
        }
}

// An image's first row is texel row 0, v = 0, which lies along the rectangle's edge at y.
TEST(TexturedRectangle, MapsUAlongXAndVFromTheEdgeAtY) {
    GLTestContext gl(20, 20);
    // The process id keeps parallel test runs from sharing one file.
    const std::string path = testing::TempDir() + "quad_" + std::to_string(::getpid()) + ".png";
    // 2x2: first row red, green; second row blue, white.
    testpng::write(path, 2, 2, testpng::RGB, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    auto texture = std::make_shared<Texture>(path);
    // The file is deleted once the texture is built; the draw below relies on the data already
    // being loaded.
    std::remove(path.c_str());
    glBindTexture(GL_TEXTURE_2D, texture->id);
    // Nearest filtering keeps each quarter of the quad a single texel colour, with no blending
    // between neighbours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    clearTo(0, 0, 0);
    // Right half of the viewport only: x 0..1 in device units.
    TexturedRectangle quad(texture, 0.f, -1.f, 1.f, 2.f);
    EXPECT_EQ(quad.vertices[0], 0.f);
    EXPECT_EQ(quad.vertices[2], 0.f);
    EXPECT_EQ(quad.vertices[3], 0.f);
    quad.draw();
    const auto rgb = [&](int x, int y) {
        const auto p = gl.pixel(x, y);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Readback row 17 is near the bottom, yet it shows the image's first row. So v = 0 lies on the
    // quad's edge at y = -1, and x 12 falls in the right half the quad covers.
    EXPECT_EQ(rgb(12, 17), (std::vector<int>{255, 0, 0}));     // bottom-left of the quad: first row, first pixel
    EXPECT_EQ(rgb(17, 17), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(rgb(12, 2), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(rgb(17, 2), (std::vector<int>{255, 255, 255}));
    // The left half lies outside the quad and keeps the black clear colour.
    EXPECT_EQ(rgb(5, 10), (std::vector<int>{0, 0, 0}));
}

TEST(TexturedRectangle, DrawsWithAGivenProgram) {
    GLTestContext gl(8, 8);
    auto texture = std::make_shared<Texture>();
    Program plain("2D_shaders/2D.vert", "2D_shaders/plainColor.frag");
    glUseProgram(plain.id);
    // The uniform is set on the program object ahead of time; the draw then uses the program as it
    // stands.
    const float yellow[4] = {1, 1, 0, 1};
    glUniform4fv(glGetUniformLocation(plain.id, "color"), 1, yellow);
    glUseProgram(0);
    clearTo(0, 0, 0);
    // With the given program the texture's contents do not matter: every pixel takes the yellow
    // uniform.
    TexturedRectangle(texture, -1, -1, 2, 2).draw(&plain);
    const auto p = gl.pixel(4, 4);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    expectUnbound();
}
