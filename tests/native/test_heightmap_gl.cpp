// Terrain component and selector on a real GL context: upload, lazy rebuilds, drawing read back.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "engine/Camera.h"
#include "engine/GLContext.h"
#include "engine/Texture.h"
#include "engine/Window.h"
#include "gl_test_context.h"
#include "memory_limit.h"
#include "png_writer.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapSelector.h"

namespace {

using Rgba = HeightmapGrid::Rgba;
using Pixel = std::array<std::uint8_t, 4>;
// Viewport, scene target and readbacks are all 64 x 64 pixels, so pixelOf scales normalised device
// coordinates by this size.
constexpr int kSize = 64;

// A GL context, a window to own components and a camera looking straight down at (5, 5) from
// 10 above, screen right = +x, screen up = +y.
struct Scene {
    // Declared first, so the context is built before the window and camera and destroyed after
    // them, in reverse member order.
    GLTestContext gl{kSize, kSize};
    std::shared_ptr<Window> window = std::make_shared<Window>();
    Camera camera;

    Scene() {
        camera.setViewportSize(glm::ivec2(kSize, kSize));
        camera.targetPosition = glm::vec3(5, 5, 10);
        camera.targetDirection = glm::vec3(0, 0, -1);
        camera.targetUpVector = glm::vec3(0, 1, 0);
        // The target values are all set before this update; pixelOf and draw then use
        // camera.viewProjectionMatrix and camera.sceneTarget.
        camera.update(0);
    }

    // Clears the scene target to transparent black and draws the components into it; leaves it
    // bound for reading.
    template <class... C>
    void draw(C&... components) {
        // Rendering goes into the camera's scene target, and Scene::at reads pixels back from it
        // while it stays bound.
        glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneTarget->id);
        glClearColor(0, 0, 0, 0);
        // The depth buffer is cleared too, so a previous draw's depth cannot hide fragments of the
        // next one.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        (components.render(camera), ...);
    }

    // Pixel (x down from the top) of a world point.
    glm::ivec2 pixelOf(glm::vec3 p) const {
        // A world point is projected and divided by w to get normalised device coordinates in [-1,
        // 1].
        glm::vec4 c = camera.viewProjectionMatrix * glm::vec4(p, 1.f);
        c /= c.w;
        // The y axis is flipped because rows count down from the top. The camera looks down at (5,
        // 5), so that point has NDC (0, 0) and lands on pixel ((0 + 1) * 0.5 * 64, (1 - 0) * 0.5 *
        // 64) = (32, 32).
        return glm::ivec2(int((c.x + 1.f) * 0.5f * kSize), int((1.f - c.y) * 0.5f * kSize));
    }
    // Samples the pixel over a map point at height 0, which is where the flat test terrains lie.
    Pixel at(glm::vec2 world) const {
        glm::ivec2 px = pixelOf(glm::vec3(world, 0.f));
        return GLTestContext::pixel(px.x, px.y, kSize);
    }
};

// Puts a grid colour into the same channel order as a readback pixel, so the two can be compared
// directly.
Pixel rgba(Rgba c) { return Pixel{c.r, c.g, c.b, c.a}; }

GLint integer(GLenum what) {
    // Room for four values, because some queries such as GL_POLYGON_MODE write more than one
    // integer. Only the first is returned.
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(what, v);
    return v[0];
}

// Triangles a draw of the component generates.
template <class C>
GLuint primitivesDrawn(Scene& s, C& component) {
    GLuint query = 0;
    glGenQueries(1, &query);
    // GL_PRIMITIVES_GENERATED counts every primitive the draw emits, so a map with N cells gives 2
    // N triangles.
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    s.draw(component);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint n = 0;
    // Asking for GL_QUERY_RESULT waits until the draw has finished, so the count is complete when
    // it is read.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &query);
    return n;
}

GLint bufferParameter(const Heightmap& h, GLenum what) {
    // Starts at -1, so a query that writes nothing cannot be mistaken for a zero-byte buffer.
    GLint v = -1;
    glBindBuffer(GL_ARRAY_BUFFER, h.vertexBufferName());
    glGetBufferParameteriv(GL_ARRAY_BUFFER, what, &v);
    // The array buffer binding is reset to 0, leaving no binding behind for the next draw or
    // query.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return v;
}

std::vector<float> uploaded(const Heightmap& h, std::size_t firstFloat, std::size_t count) {
    std::vector<float> out(count);
    glBindBuffer(GL_ARRAY_BUFFER, h.vertexBufferName());
    // Offsets and lengths are in bytes: 4 per float. For example, (firstFloat 2, count 1) reads
    // the z of the first mesh vertex.
    glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(firstFloat * 4), GLsizeiptr(count * 4), out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
}

// A private folder as the working directory, for relative texture paths.
struct TempDir {
    std::string path;
    std::string previous;
    TempDir() {
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder. The result is
        // copied into path before tmpl leaves scope.
        char tmpl[] = "/tmp/quarn_terrain_XXXXXX";
        path = mkdtemp(tmpl);
        char cwd[4096];
        previous = getcwd(cwd, sizeof cwd);
        // Relative paths such as "green.png" in the tests then resolve inside the private folder.
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~TempDir() {
        // The earlier working directory is restored before the folder is removed, so later tests
        // run where they started.
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::system(("rm -rf " + path).c_str());
    }
};

void solidPNG(const std::string& path, Rgba c) {
    std::vector<std::uint8_t> px;
    // 16 pixels of three bytes each: a 4 x 4 RGB image with no alpha channel, 48 bytes in all.
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {c.r, c.g, c.b});
    testpng::write(path, 4, 4, testpng::RGB, px);
}

} // namespace

TEST(Heightmap, NeedsAGLContextAndAWindow) {
    auto window = std::make_shared<Window>();
    // No GL context exists yet, so the constructor has to refuse with the exact message below.
    try {
        Heightmap h(window, glm::ivec2(2, 2));
        FAIL() << "made without a context";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
    }
    // From here on a context exists, so each refusal below comes from the arguments themselves.
    GLTestContext gl;
    EXPECT_THROW(Heightmap(nullptr, glm::ivec2(2, 2)), std::invalid_argument);
    // A bad list is refused before any GL object is made.
    EXPECT_THROW(Heightmap(window, glm::ivec2(2, 2), std::vector<float>(3)), std::out_of_range);
    EXPECT_THROW(Heightmap(window, glm::ivec2(-1, -1)), std::length_error);
}

// A 1 x 1 map with heights {0, 1, 2, 3} in x-major order: h(0,0)=0, h(0,1)=1, h(1,0)=2, h(1,1)=3.
TEST(Heightmap, ConstructionUploadsTheMesh) {
    Scene s;
    Heightmap h(s.window, glm::ivec2(1, 1), {0, 1, 2, 3});
    EXPECT_FALSE(h.isGeometryDirty());
    EXPECT_FALSE(h.isTextureIDsDirty());
    // 6 mesh vertices times 40 bytes: 3 position, 3 normal and 4 colour floats per vertex.
    EXPECT_EQ(bufferParameter(h, GL_BUFFER_SIZE), 240);
    EXPECT_EQ(bufferParameter(h, GL_BUFFER_USAGE), GL_DYNAMIC_DRAW);
    // The first 18 floats are the positions of two triangles: (0,0), (1,0), (0,1) and then (0,1),
    // (1,0), (1,1), each carrying its height.
    EXPECT_EQ(uploaded(h, 0, 18), (std::vector<float>{0, 0, 0, 1, 0, 2, 0, 1, 1, 0, 1, 1, 1, 0, 2, 1, 1, 3}));
    // Cells without a texture go to group -1; one cell gives 6 indices.
    EXPECT_EQ(h.getGroupSizes(), (std::unordered_map<int32_t, std::size_t>{{-1, 6}}));
    EXPECT_EQ(primitivesDrawn(s, h), 2u);
}

TEST(Heightmap, MapWithoutCellsDrawsNothing) {
    Scene s;
    // 3 x 0 cells still has vertices but no cells, so the mesh, the buffer and the groups are all
    // empty.
    Heightmap h(s.window, glm::ivec2(3, 0));
    EXPECT_EQ(bufferParameter(h, GL_BUFFER_SIZE), 0);
    EXPECT_TRUE(h.getGroupSizes().empty());
    EXPECT_EQ(primitivesDrawn(s, h), 0u);
}

TEST(Heightmap, EditsWaitForTheNextFrameUpdate) {
    Scene s;
    Heightmap h(s.window, glm::ivec2(2, 2));
    h.setHeight(glm::ivec2(0, 0), 4.f);
    h.setTextureID(glm::ivec2(1, 1), 3);
    // Nothing rebuilt yet: the mesh, the normals and the groups are those of the flat map.
    EXPECT_EQ(uploaded(h, 2, 1)[0], 0.f);
    EXPECT_EQ(h.getVertexNormal(glm::ivec2(0, 0)), glm::vec3(0, 0, 1));
    EXPECT_EQ(h.getGroupSizes().size(), 1u);
    // updateVisuals is the step that rebuilds normals, mesh, upload and groups from the pending
    // edits.
    h.updateVisuals(16, s.camera);
    EXPECT_EQ(uploaded(h, 2, 1)[0], 4.f);
    EXPECT_NE(h.getVertexNormal(glm::ivec2(0, 0)), glm::vec3(0, 0, 1));
    // 4 cells: three stay at -1 (18 indices) and cell (1, 1) moved to id 3 (6 indices).
    EXPECT_EQ(h.getGroupSizes(), (std::unordered_map<int32_t, std::size_t>{{-1, 18}, {3, 6}}));
    EXPECT_FALSE(h.isGeometryDirty());
    EXPECT_FALSE(h.isTextureIDsDirty());

    // resize rebuilds at once.
    h.resize(glm::ivec2(3, 2));
    // Growing to 3 x 2 cells keeps cell (1, 1) at id 3. The 5 other cells are -1, giving 30
    // indices, and there are 6 cell normals.
    EXPECT_EQ(h.getGroupSizes(), (std::unordered_map<int32_t, std::size_t>{{-1, 30}, {3, 6}}));
    EXPECT_EQ(h.getCellNormals().size(), 6u);
    // ivec4 is (origin x, origin y, cells x, cells y). The 1 x 1 window at (1, 1) keeps only the
    // cell that had id 3.
    h.resize(glm::ivec4(1, 1, 1, 1));
    EXPECT_EQ(h.getGroupSizes(), (std::unordered_map<int32_t, std::size_t>{{3, 6}}));
    EXPECT_EQ(primitivesDrawn(s, h), 2u);
}

TEST(Heightmap, VertexColoursShowExactlyWithoutNormals) {
    Scene s;
    Heightmap h(s.window, glm::ivec2(10, 10));
    const Rgba c(200, 30, 90, 255);
    // vertexCount() gives the number of grid vertices, (10 + 1)^2 = 121 here.
    h.setColors(std::vector<Rgba>(h.vertexCount(), c));
    h.updateVisuals(0, s.camera);
    // With noNormalInShader set, lighting is skipped, so the drawn colour must equal the vertex
    // colour byte for byte.
    h.noNormalInShader = true;
    s.draw(h);
    EXPECT_EQ(s.at({5.5f, 5.5f}), rgba(c));
    EXPECT_EQ(s.at({1.2f, 8.7f}), rgba(c));
    // Bindings are given back.
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);

    // Lit: level ground keeps its colour, a slope facing away from the sun is darker.
    h.noNormalInShader = false;
    // Vertex columns x = 7..10 are raised to 1. Only cells x = 6 slope, rising from 0 to 1 along
    // x.
    for (int x = 7; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) h.setHeight(glm::ivec2(x, y), 1.f);
    // Flat normals give each cell its own normal, so the sloped cells do not tilt the lighting of
    // their level neighbours.
    h.setSmoothNormals(false);
    h.updateVisuals(0, s.camera);
    s.draw(h);
    const Pixel level = s.at({3.5f, 5.5f});
    // Level ground lit from above keeps its colour to within one step per channel.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(level[std::size_t(k)], rgba(c)[std::size_t(k)], 1);
    const Pixel slope = s.at({6.5f, 5.5f});  // rises towards +x, where the sun shines from
    EXPECT_LT(slope[0], level[0] - 20);
}

TEST(Heightmap, FlatColoursTakeTheCellsFirstCorner) {
    Scene s;
    Heightmap h(s.window, glm::ivec2(10, 10));
    h.noNormalInShader = true;
    // Only vertex (5, 5), the first corner of cell (5, 5), is red. The cell's three other corners
    // are blue.
    const Rgba first(250, 0, 0, 255), other(0, 0, 250, 255);
    h.setColor(glm::ivec2(5, 5), first);
    h.setColor(glm::ivec2(6, 5), other);
    h.setColor(glm::ivec2(5, 6), other);
    h.setColor(glm::ivec2(6, 6), other);
    h.updateVisuals(0, s.camera);
    s.draw(h);
    EXPECT_EQ(s.at({5.2f, 5.2f}), rgba(first));
    // Even near the far corner (6, 6), flat colouring keeps the red of the first corner.
    EXPECT_EQ(s.at({5.85f, 5.85f}), rgba(first));
    h.setSmoothColors(true);
    h.updateVisuals(0, s.camera);
    s.draw(h);
    const Pixel nearFar = s.at({5.85f, 5.85f});
    // Once colours are interpolated, three blue corners outweigh one red near (5.85, 5.85).
    EXPECT_GT(nearFar[2], nearFar[0]);  // the far corners' blue dominates there
}

TEST(Heightmap, TexturedCellsShowTheirTexture) {
    TempDir dir;
    Scene s;
    const Rgba texColor(10, 220, 40, 255), vertexColor(120, 60, 200, 255);
    solidPNG("green.png", texColor);
    // Columns of cells: x < 4 colour only, 4 <= x < 7 texture 0, x >= 7 id 5 (no such texture).
    std::vector<int32_t> ids(100, -1);
    // Ids are indexed x * 10 + y. Columns 4..6 give 30 cells at id 0 and columns 7..9 give 30
    // cells at id 5.
    for (int x = 4; x < 10; ++x)
        for (int y = 0; y < 10; ++y) ids[std::size_t(x * 10 + y)] = x < 7 ? 0 : 5;
    Heightmap h(s.window, glm::ivec2(10, 10), std::vector<float>(121, 0.f), ids);
    h.setColors(std::vector<Rgba>(121, vertexColor));
    h.noNormalInShader = true;
    // The first texture loaded gets id 0.
    EXPECT_EQ(h.loadTexture("green.png"), 0);
    h.updateVisuals(0, s.camera);
    // 40 cells at -1 give 240 indices; 30 cells at each of ids 0 and 5 give 180 indices each.
    EXPECT_EQ(h.getGroupSizes(), (std::unordered_map<int32_t, std::size_t>{{-1, 240}, {0, 180}, {5, 180}}));
    s.draw(h);
    EXPECT_EQ(s.at({2.5f, 5.5f}), rgba(vertexColor));
    EXPECT_EQ(s.at({5.5f, 5.5f}), rgba(texColor));
    const Pixel missing = s.at({8.5f, 5.5f});  // texture 0 bound: samples as black
    EXPECT_EQ(missing[0], 0);
    EXPECT_EQ(missing[1], 0);
    EXPECT_EQ(missing[2], 0);

    // The texture repeats with the expected parameters.
    glBindTexture(GL_TEXTURE_2D, h.getTexture(0)->id);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(h.getTexture(0)->id));
    GLint wrap = 0, minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrap, GL_REPEAT);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
}

TEST(Heightmap, LoadTextureIsDeduplicatedByPath) {
    TempDir dir;
    GLTestContext gl;
    auto window = std::make_shared<Window>();
    solidPNG("a.png", Rgba(1, 2, 3, 255));
    solidPNG("b.png", Rgba(4, 5, 6, 255));
    Heightmap h(window, glm::ivec2(2, 2));
    // A point outside the map counts as id 0, and no texture is loaded yet, so the result is null.
    EXPECT_EQ(h.getTexture(glm::vec2(-1, -1)), nullptr);  // outside counts as id 0, none loaded
    EXPECT_EQ(h.loadTexture("a.png"), 0);
    EXPECT_EQ(h.loadTexture("b.png"), 1);
    // The same path text returns the id it already has, without loading again.
    EXPECT_EQ(h.loadTexture("a.png"), 0);
    EXPECT_EQ(h.textureCount(), 2u);
    // Paths are compared as text, so "./a.png" gets a new id even though it names the same file.
    EXPECT_EQ(h.loadTexture("./a.png"), 2);  // another text for the same file
    EXPECT_THROW(h.loadTexture("missing.png"), std::runtime_error);
    // The failed load of missing.png added nothing: the count is still 3, the third being
    // "./a.png".
    EXPECT_EQ(h.textureCount(), 3u);

    EXPECT_EQ(h.getTexture(1)->filePath, "b.png");
    // Ids 0..2 exist, so 3 is past the end; -1 means no texture.
    EXPECT_EQ(h.getTexture(3), nullptr);
    EXPECT_EQ(h.getTexture(-1), nullptr);
    EXPECT_EQ(h.getTexture(glm::vec2(0.5f, 0.5f)), nullptr);  // id -1
    // A NaN position counts as outside, so it resolves to id 0.
    EXPECT_EQ(h.getTexture(glm::vec2(std::nanf(""), 0.f)), h.getTexture(0));
    h.setTextureID(glm::ivec2(1, 1), 1);
    EXPECT_EQ(h.getTexture(glm::vec2(1.5f, 1.5f)), h.getTexture(1));
    h.setTextureID(glm::ivec2(1, 1), 9);
    // An id with no loaded texture behind it gives null.
    EXPECT_EQ(h.getTexture(glm::vec2(1.5f, 1.5f)), nullptr);
}

TEST(Heightmap, WireframeDrawsLinesAndRestoresFill) {
    Scene s;
    Heightmap h(s.window, glm::ivec2(10, 10));
    const Rgba c(255, 255, 0, 255);
    h.setColors(std::vector<Rgba>(121, c));
    h.noNormalInShader = true;
    h.updateVisuals(0, s.camera);
    h.wireframe = true;
    s.draw(h);
    // The wireframe draw must put the polygon mode back to fill afterwards.
    EXPECT_EQ(integer(GL_POLYGON_MODE), GL_FILL);
    EXPECT_EQ(s.at({5.5f, 5.3f}), (Pixel{0, 0, 0, 0}));  // inside a cell, off its edges
    int lit = 0;
    const std::vector<std::uint8_t> all = GLTestContext::readAll(kSize, kSize);
    // A pixel counts as lit when its red and green are both 255, the yellow of the lines.
    for (std::size_t i = 0; i < all.size(); i += 4) lit += all[i] == 255 && all[i + 1] == 255;
    EXPECT_GT(lit, 200);
    // More than 200 of the 4096 pixels are lit, but fewer than half, because only the edges are
    // drawn.
    EXPECT_LT(lit, kSize * kSize / 2);

    // Without wireframe the polygon mode is left as found.
    h.wireframe = false;
    // With wireframe off, the draw must leave a polygon mode set by the caller untouched.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    s.draw(h);
    EXPECT_EQ(integer(GL_POLYGON_MODE), GL_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TEST(Heightmap, OriginOffsetMovesTheDrawnMeshOnly) {
    Scene s;
    Heightmap h(s.window, glm::ivec2(4, 4));
    h.noNormalInShader = true;
    h.setColors(std::vector<Rgba>(25, Rgba(255, 255, 255, 255)));
    h.updateVisuals(0, s.camera);
    s.draw(h);
    // The 4 x 4 map covers 0..4, so (6.5, 6.5) is empty before the offset.
    EXPECT_EQ(s.at({6.5f, 6.5f}), (Pixel{0, 0, 0, 0}));
    h.originOffset = glm::vec3(4, 4, 0);
    s.draw(h);
    // An offset of (4, 4) moves the drawn mesh to cover 4..8.
    EXPECT_EQ(s.at({6.5f, 6.5f}), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(s.at({2.5f, 2.5f}), (Pixel{0, 0, 0, 0}));
    // Height queries ignore originOffset: (6.5, 6.5) is outside the 4 x 4 map and reads 0.
    EXPECT_EQ(h.getHeight(glm::vec2(6.5f, 6.5f)), 0.f);  // queries stay in map coordinates
}

TEST(Heightmap, StaleContextIsRefusedAtRebuildAndDraw) {
    auto window = std::make_shared<Window>();
    auto gl = std::make_unique<GLTestContext>();
    Heightmap h(window, glm::ivec2(2, 2));
    Camera camera;
    // The context the heightmap was made on is destroyed here.
    gl.reset();
    // Marking the ids dirty means the next updateVisuals has to rebuild, and so has to touch GL.
    h.setTextureIDs(std::vector<int32_t>(4, 1));
    EXPECT_THROW(h.updateVisuals(0, camera), std::runtime_error);
    EXPECT_THROW(h.resize(glm::ivec2(3, 3)), std::runtime_error);
    // A newer context does not count: the draw still refuses, because the heightmap's own context
    // is gone.
    GLTestContext other;
    EXPECT_THROW(h.render(camera), std::runtime_error);
}

// ---- selector ----

namespace {

// A 10 x 10 terrain whose vertex (x, y) has height x + y / 100.
std::shared_ptr<Heightmap> numberedTerrain(Scene& s) {
    // Pushed in x-major order to match vertexIndex. A height reads back as its coordinates, for
    // example vertex (3, 7) is 3.07.
    std::vector<float> h;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) h.push_back(float(x) + float(y) / 100.f);
    return std::make_shared<Heightmap>(s.window, glm::ivec2(10, 10), h);
}

} // namespace

// A resize makes its grid, mesh and buffers aside: whichever of them runs short of memory (GL's
// buffer storage too), the terrain keeps its size, lists, buffers and drawing. Before, the grid
// was taken first and a rebuild that failed left an 8 x 8 map that said 4000 x 4000.
TEST(Heightmap, AResizeThatRunsShortOfMemoryChangesNothing) {
    // The test is skipped where an allocation failure ends the process instead of throwing
    // std::bad_alloc.
    SKIP_WHERE_ALLOCATION_FAILURES_ABORT();
    Scene s;
    std::vector<float> heights(121);
    // Heights cycle through 0, 0.25, 0.5, 0.75 and 1, so the lit drawing varies from pixel to
    // pixel.
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = float(i % 5) * 0.25f;
    std::vector<int32_t> ids(100, -1);
    // Cell index 7 is cell (0, 7), the only cell with a texture id.
    ids[7] = 3;
    Heightmap h(s.window, glm::ivec2(10, 10), heights, ids);
    const auto drawn = [&] {
        s.draw(h);
        // Three sample pixels spread over the map, used to compare drawings before and after a
        // failed resize.
        return std::vector<Pixel>{s.at(glm::vec2(1.5f, 1.5f)), s.at(glm::vec2(5.5f, 4.5f)), s.at(glm::vec2(9.5f, 9.5f))};
    };
    const std::vector<Pixel> pixels = drawn();
    const GLuint buffer = h.vertexBufferName();
    const auto groups = h.getGroupSizes();
    int failures = 0;
    // The headroom grows in 2 MiB steps, so successive attempts run short of memory at different
    // stages of the resize.
    for (std::size_t headroom = 0;; headroom += std::size_t(2) << 20) {
        ASSERT_LT(headroom, std::size_t(256) << 20) << "the resize never went through";
        try {
            AddressSpaceLimit limit(headroom);
            // 300 x 300 cells make 540000 mesh vertices, 21.6 MB of vertex data.
            h.resize(glm::ivec2(300, 300));
        } catch (const std::bad_alloc&) {
            ++failures;
            SCOPED_TRACE(headroom);
            EXPECT_EQ(h.getNbCells(), glm::ivec2(10, 10));
            EXPECT_TRUE(h.isOutsideBounds(glm::vec2(20, 20)));
            EXPECT_EQ(h.getHeights(), heights);
            EXPECT_EQ(h.getTextureIDs(), ids);
            // 100 cells times 6 gives 600 mesh vertices; the buffer keeps 600 * 40 bytes and the
            // same name.
            EXPECT_EQ(h.getMesh().meshVertexCount(), 600u);
            EXPECT_EQ(h.vertexBufferName(), buffer);
            EXPECT_EQ(bufferParameter(h, GL_BUFFER_SIZE), 600 * 40);
            EXPECT_EQ(h.getGroupSizes(), groups);
            EXPECT_FALSE(h.isGeometryDirty());
            EXPECT_EQ(drawn(), pixels);
            continue;
        }
        break;
    }
    // Several different headrooms failed, so more than one point of failure has been covered.
    EXPECT_GT(failures, 3);
    EXPECT_EQ(h.getNbCells(), glm::ivec2(300, 300));
    EXPECT_EQ(h.getMesh().meshVertexCount(), 6u * 300 * 300);
    EXPECT_EQ(bufferParameter(h, GL_BUFFER_SIZE), 6 * 300 * 300 * 40);
    // Every cell is -1 except cell (0, 7), kept at id 3 because the resize keeps the overlap at
    // origin (0, 0).
    EXPECT_EQ(h.getGroupSizes(), (std::unordered_map<int32_t, std::size_t>{{-1, 6 * (300 * 300 - 1)}, {3, 6}}));
    // Vertex (1, 2) is old index 1 * 11 + 2 = 13, kept in place by the resize.
    EXPECT_EQ(h.getHeight(glm::vec2(1.f, 2.f)), heights[13]);
    EXPECT_EQ(drawn()[0], pixels[0]);
}

namespace {

template <class T>
std::vector<T> bufferContents(GLenum target, GLuint name, std::size_t count) {
    std::vector<T> out(count);
    glBindBuffer(target, name);
    // Reads the first count elements of type T from offset 0 of the buffer.
    glGetBufferSubData(target, 0, GLsizeiptr(count * sizeof(T)), out.data());
    glBindBuffer(target, 0);
    return out;
}

// The vertex buffer and each group's index buffer as GL holds them, to their draw counts.
struct Uploaded {
    std::vector<std::uint8_t> vertices;
    // An ordered map, so equality does not depend on the order getGroupSizes lists its groups.
    std::map<int32_t, std::vector<uint32_t>> groups;
    explicit Uploaded(const Heightmap& h)
        : vertices(bufferContents<std::uint8_t>(GL_ARRAY_BUFFER, h.vertexBufferName(), h.getMesh().byteSize())) {
        for (const auto& g : h.getGroupSizes())
            groups[g.first] = bufferContents<uint32_t>(GL_ELEMENT_ARRAY_BUFFER, h.indexBufferName(g.first), g.second);
    }
    bool operator==(const Uploaded& o) const { return vertices == o.vertices && groups == o.groups; }
};

} // namespace

// Frames of edits (brush strokes, paint, ids, at edges and corners) leave in GL what a terrain
// made whole from the same lists holds.
TEST(Heightmap, EditedBuffersHoldWhatAWholeRebuildHolds) {
    Scene s;
    const glm::ivec2 n(23, 17);
    Heightmap h(s.window, n);
    // A fixed seed makes the edit sequence the same on every run.
    std::mt19937 rng(7);
    for (int frame = 0; frame < 30; ++frame) {
        for (int e = 0, edits = 1 + int(rng() % 3); e < edits; ++e) {
            const int kind = int(rng() % 3), w = 1 + int(rng() % 5), d = 1 + int(rng() % 5);
            // A third of the time the rectangle starts at x 0. A width up to 5 can run past the
            // edges, where the setters write nothing.
            const int x0 = int(rng() % 3) == 0 ? 0 : int(rng() % unsigned(n.x)), y0 = int(rng() % unsigned(n.y + 1));
            for (int x = x0; x < x0 + w; ++x)
                for (int y = y0; y < y0 + d; ++y) {
                    if (kind == 0) h.setHeight({x, y}, float(rng() % 3));
                    if (kind == 1) h.setColor({x, y}, Rgba(rng() % 256, 9, 9, 255));
                    // Ids drawn from -1..1, so cells move in and out of the untextured group.
                    if (kind == 2) h.setTextureID({x, y}, int32_t(rng() % 3) - 1);
                }
        }
        h.updateVisuals(16, s.camera);
        // Every tenth frame (9, 19 and 29) the result is compared with a terrain built whole from
        // the same lists.
        if (frame % 10 != 9) continue;
        // The terrain is built from the edited heights and ids, then given the same colours; its
        // first updateVisuals uploads everything at once.
        Heightmap whole(s.window, n, h.getHeights(), h.getTextureIDs());
        whole.setColors(h.getColors());
        whole.updateVisuals(16, s.camera);
        EXPECT_TRUE(Uploaded(h) == Uploaded(whole)) << "frame " << frame;
    }
}

TEST(HeightmapSelector, PlacementTruncatesToWholeCells) {
    Scene s;
    auto terrain = numberedTerrain(s);
    // The patch's z is expected at the terrain's z plus 0.01.
    terrain->originOffset.z = 2.f;
    struct Case {
        glm::ivec2 size;
        glm::vec2 p;
        glm::vec2 offset, pointed;
    };
    const Case cases[] = {
        {{1, 1}, {3.7f, 2.2f}, {3, 2}, {3, 2}},
        {{3, 3}, {3.7f, 2.2f}, {2, 1}, {3, 2}},
        {{2, 2}, {3.7f, 2.2f}, {2, 1}, {3, 2}},
        {{1, 1}, {-0.5f, 0.5f}, {0, 0}, {0, 0}},
        {{4, 1}, {-2.5f, 9.9f}, {-4, 9}, {-2, 9}},
        {{0, 0}, {3.7f, 2.2f}, {3, 2}, {3, 2}},
    };
    for (const Case& c : cases) {
        HeightmapSelector sel(s.window, terrain, c.size);
        sel.setPointedPos(c.p);
        EXPECT_EQ(glm::vec2(sel.getPatch().originOffset), c.offset) << c.size.x << "x" << c.size.y;
        EXPECT_EQ(sel.getPatch().originOffset.z, 2.01f);
        EXPECT_EQ(sel.getPointedPos(), c.pointed);
        // A patch of sx x sy cells has (sx + 1) * (sy + 1) heights.
        EXPECT_EQ(sel.getHeights().size(), std::size_t((c.size.x + 1) * (c.size.y + 1)));
    }
}

TEST(HeightmapSelector, NonFinitePositionsStayInRange) {
    Scene s;
    auto terrain = numberedTerrain(s);
    HeightmapSelector sel(s.window, terrain, glm::ivec2(3, 3));
    // Before any placement the patch stays at the zero offset.
    EXPECT_EQ(sel.getPatch().originOffset, glm::vec3(0, 0, 0));  // never placed
    sel.setPointedPos({4.5f, 4.5f});
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    sel.setPointedPos({nan, 1.f});
    // The NaN position is dropped, and the last accepted position stays.
    EXPECT_EQ(sel.getPointedPos(), glm::vec2(4, 4));  // ignored
    // Infinite and out-of-range positions still give a finite pointed position.
    for (glm::vec2 p : {glm::vec2(inf, -inf), glm::vec2(-inf, 3e38f), glm::vec2(2e9f, -2e9f)}) {
        sel.setPointedPos(p);
        EXPECT_TRUE(std::isfinite(sel.getPointedPos().x));
        sel.getHeights();  // entirely off the terrain: old values stay
        // A patch of 3 x 3 cells has 16 vertices; writes that fall wholly off the map change no
        // terrain vertex.
        sel.setHeights(std::vector<float>(16, 1.f));
        sel.setPointedColor(Color(1, 2, 3));
    }
    EXPECT_EQ(terrain->getHeight({0.f, 0.f}), 0.f);
    // None of the far-away edits reached the terrain's heights or colours.
    EXPECT_EQ(terrain->getColors(), std::vector<Rgba>(121, HeightmapGrid::defaultColor));
}

TEST(HeightmapSelector, BrushHalfOffTheEdge) {
    Scene s;
    auto terrain = numberedTerrain(s);
    HeightmapSelector sel(s.window, terrain, glm::ivec2(2, 2));
    // autoUpdatePointedPos is turned off so the position set below is the one used.
    sel.autoUpdatePointedPos = false;
    sel.setPointedPos({0.5f, 9.5f});  // patch vertices x -1..1, y 8..10
    std::vector<float> h = sel.getHeights();
    ASSERT_EQ(h.size(), 9u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int tx = i - 1, ty = j + 8;
            // Patch heights are x-major with 3 per column. Vertices off the map (x = -1) read 0.
            EXPECT_EQ(h[std::size_t(i * 3 + j)], tx < 0 ? 0.f : float(tx) + float(ty) / 100.f) << i << "," << j;
        }
    // The flag is cleared first, so the check below sees only what setHeights marks.
    terrain->clearGeometryDirty();
    sel.setHeights(std::vector<float>(9, 7.f));
    EXPECT_TRUE(terrain->isGeometryDirty());
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) {
            // Only patch vertices on the map, x 0..1 and y 8..10, are written.
            const bool under = x <= 1 && y >= 8;
            EXPECT_EQ(terrain->getHeights()[terrain->vertexIndex(x, y)], under ? 7.f : float(x) + float(y) / 100.f);
        }
    // All 9 read back as 7, including the off-map ones, which keep the values last written to the
    // patch.
    EXPECT_EQ(sel.getHeights(), std::vector<float>(9, 7.f));

    // Wrong length: refused, nothing written.
    try {
        // The 2 x 2 patch needs 9 heights, so 4 are refused.
        sel.setHeights(std::vector<float>(4, 9.f));
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Wrong size of argument, expected size 9");
    }
    EXPECT_EQ(terrain->getHeights()[terrain->vertexIndex(0, 9)], 7.f);
    EXPECT_EQ(sel.getHeights(), std::vector<float>(9, 7.f));
}

TEST(HeightmapSelector, PaintingTakesOneCornerPerCell) {
    Scene s;
    auto terrain = numberedTerrain(s);
    HeightmapSelector sel(s.window, terrain, glm::ivec2(2, 2));
    // The 2 x 2 patch at (5, 5) has origin (4, 4) and covers cells 4..5 on each axis.
    sel.setPointedPos({5.f, 5.f});  // cells 4..5 on each axis
    const Color paint(9, 8, 7, 255);
    sel.setPointedColor(paint);
    int painted = 0;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y)
            if (terrain->getColors()[terrain->vertexIndex(x, y)] == Rgba(9, 8, 7, 255)) {
                ++painted;
                EXPECT_TRUE(x >= 4 && x <= 5 && y >= 4 && y <= 5) << x << "," << y;
            }
    // One first corner per cell, 2 x 2 cells, gives 4 vertices.
    EXPECT_EQ(painted, 4);
    // Colours are part of the vertex buffer, so painting marks the geometry dirty.
    EXPECT_TRUE(terrain->isGeometryDirty());
}

TEST(HeightmapSelector, ColourAndSize) {
    Scene s;
    auto terrain = numberedTerrain(s);
    HeightmapSelector sel(s.window, terrain);
    EXPECT_EQ(sel.getSize(), glm::ivec2(1, 1));
    // The default patch colour is black at alpha 0x50.
    EXPECT_TRUE(sel.getColor() == Color(0, 0, 0, 0x50));
    sel.setColor(Color(1, 2, 3, 4));
    // A 1 x 1 patch has 4 vertices, all given the new colour.
    EXPECT_EQ(sel.getPatch().getColors(), std::vector<Rgba>(4, Rgba(1, 2, 3, 4)));
    sel.setSize(glm::ivec2(1, 1));
    // Setting the same size keeps the custom colour.
    EXPECT_TRUE(sel.getColor() == Color(1, 2, 3, 4));
    sel.setPointedPos({6.3f, 2.9f});
    sel.setSize(glm::ivec2(3, 2));
    EXPECT_EQ(sel.getSize(), glm::ivec2(3, 2));
    // A different size resets the colour to the default.
    EXPECT_TRUE(sel.getColor() == Color(0, 0, 0, 0x50));
    // 3 x 2 cells give 4 x 3 = 12 patch colours.
    EXPECT_EQ(sel.getPatch().getColors().size(), 12u);
    EXPECT_EQ(sel.getPointedPos(), glm::vec2(6, 2));
    // A negative size is refused and the size stays as it was.
    EXPECT_THROW(sel.setSize(glm::ivec2(-1, 2)), std::length_error);
    EXPECT_EQ(sel.getSize(), glm::ivec2(3, 2));
    sel.setSize(glm::ivec2(0, 0));
    EXPECT_TRUE(sel.getColor() == Color());
    sel.setPointedColor(Color(255, 255, 255));
    // A 0 x 0 patch covers no cell, so painting changes nothing on the terrain.
    EXPECT_EQ(terrain->getColors(), std::vector<Rgba>(121, HeightmapGrid::defaultColor));

    EXPECT_THROW(HeightmapSelector(s.window, nullptr), std::invalid_argument);
    EXPECT_THROW(HeightmapSelector(s.window, terrain, glm::ivec2(-2, -2)), std::length_error);
}

TEST(HeightmapSelector, FollowsTheMouseUnlessTheInterfaceWantsIt) {
    Scene s;
    auto terrain = numberedTerrain(s);
    HeightmapSelector sel(s.window, terrain);
    s.draw(*terrain);
    int mx = 0, my = 0;
    // The real pointer position is used, so the assertion below requires the pointer to lie over
    // the terrain.
    SDL_GetMouseState(&mx, &my);
    const glm::vec2 under = s.camera.screenToWorldPos(glm::ivec2(mx, my));
    ASSERT_FALSE(terrain->isOutsideBounds(under)) << under.x << "," << under.y;
    sel.updateVisuals(16, s.camera);
    // Following the mouse, the pointed position is the truncated world point under the pointer.
    EXPECT_EQ(sel.getPointedPos(), glm::vec2(std::trunc(under.x), std::trunc(under.y)));

    // While Dear ImGui wants the mouse the patch stays, but still follows the terrain's heights.
    sel.setPointedPos({7.5f, 3.5f});
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // With WantCaptureMouse set, updateVisuals keeps the set position instead of following the
    // pointer.
    ImGui::GetIO().WantCaptureMouse = true;
    terrain->setHeight(glm::ivec2(7, 3), 42.f);
    sel.updateVisuals(16, s.camera);
    EXPECT_EQ(sel.getPointedPos(), glm::vec2(7, 3));
    // For a 1 x 1 patch the origin is the pointed vertex (7, 3), so its first height shows the
    // terrain edit.
    EXPECT_EQ(sel.getPatch().getHeights()[0], 42.f);
    EXPECT_FALSE(sel.getPatch().isGeometryDirty());  // rebuilt in the same update
    ImGui::GetIO().WantCaptureMouse = false;
    sel.updateVisuals(16, s.camera);
    // Once the interface releases the mouse, the patch follows the pointer again.
    EXPECT_NE(sel.getPointedPos(), glm::vec2(7, 3));
    ImGui::DestroyContext();

    // With auto update off, updateVisuals keeps the set position regardless of the mouse.
    sel.autoUpdatePointedPos = false;
    sel.setPointedPos({7.5f, 3.5f});
    sel.updateVisuals(16, s.camera);
    EXPECT_EQ(sel.getPointedPos(), glm::vec2(7, 3));
}

TEST(HeightmapSelector, PatchIsBlendedOverTheTerrain) {
    Scene s;
    auto terrain = std::make_shared<Heightmap>(s.window, glm::ivec2(10, 10));
    terrain->noNormalInShader = true;
    terrain->setColors(std::vector<Rgba>(121, Rgba(200, 200, 200, 255)));
    terrain->updateVisuals(0, s.camera);
    HeightmapSelector sel(s.window, terrain, glm::ivec2(1, 1));
    sel.autoUpdatePointedPos = false;
    sel.setPointedPos({5.5f, 5.5f});
    sel.updateVisuals(0, s.camera);
    s.draw(*terrain, sel);
    // Blending has to be switched off again after the patch is drawn.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    const Pixel under = s.at({5.5f, 5.5f}), beside = s.at({3.5f, 5.5f});
    EXPECT_EQ(beside, (Pixel{200, 200, 200, 255}));
    // Lit black at alpha 0x50 over grey 200: about 200 * (1 - 80 / 255).
    EXPECT_NEAR(under[0], 137, 2);
    // Equal red and green show the result is the grey scaled, with no tint.
    EXPECT_EQ(under[0], under[1]);
}
