// The terrain and units drawn by the engine against the same scenes drawn the plain way: light
// and near-plane test per pixel, every layer lookup interpolated, and whole drawn quads in both
// unit passes. The engine's cheaper drawing must give the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "embedded_python.h"
#include "engine/Camera.h"
#include "engine/Window.h"
#include "gl_test_context.h"
#include "enrolling.h"
#include "png_writer.h"
#include "temp_dir.h"
#include "terrain/Heightmap.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"

namespace {

using TestUnitManager = Enrolling<UnitManager>;

constexpr int kSize = 96;

const char* const plainUnitVertex = R"(
layout(location = 0) in vec3 cornerOffset;
layout(location = 1) in vec3 unitPosition;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in float layer;
layout(location = 4) in vec3 normal;
uniform mat4 VP;
uniform mat4 MODEL;
uniform vec3 camPos;
out vec3 vTexCoord;
out float vLight;
out float vEyeDistance;
const vec3 sunDirection = vec3(0.4, 0.3, 0.866);
const float ambient = 0.35;
void main() {
    vec3 world = unitPosition + (MODEL * vec4(cornerOffset, 1.0)).xyz;
    gl_Position = VP * vec4(world, 1.0);
    vTexCoord = vec3(texCoord, layer);
    float len = length(normal);
    vec3 n = len > 0.0 ? normal / len : vec3(0.0, 0.0, 1.0);
    vec3 sun = normalize(sunDirection);
    vLight = ambient + (1.0 - ambient) * max(dot(n, sun), 0.0) / sun.z;
    vEyeDistance = distance(unitPosition, camPos);
}
)";

const char* const plainUnitFragment = R"(
in vec3 vTexCoord;
in float vLight;
in float vEyeDistance;
uniform sampler2DArray sprites;
uniform int onlyOpaqueParts;
uniform float elementNearPlane;
out vec4 fragColor;
const float opaqueAlpha = 0.999;
void main() {
    if (vEyeDistance <= elementNearPlane) discard;
    vec4 texel = texture(sprites, vTexCoord);
    if (onlyOpaqueParts != 0) {
        if (texel.a < opaqueAlpha) discard;
        fragColor = vec4(min(texel.rgb * vLight, vec3(1.0)), 1.0);
    } else {
        if (texel.a >= opaqueAlpha || texel.a <= 0.0) discard;
        fragColor = vec4(min(texel.rgb * vLight, vec3(1.0)), texel.a);
    }
}
)";

const char* const plainTerrainVertex = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;
uniform mat4 MVP;
uniform vec3 originOffset;
out vec3 vNormal;
out vec4 vColor;
out vec2 vTexCoord;
void main() {
    gl_Position = MVP * vec4(position + originOffset, 1.0);
    vNormal = normal;
    vColor = color;
    vTexCoord = position.xy;
}
)";

const char* const plainTerrainFragment = R"(
in vec3 vNormal;
in vec4 vColor;
in vec2 vTexCoord;
uniform sampler2D tex;
uniform int useColor;
uniform int noNormal;
out vec4 fragColor;
const vec3 sunDirection = vec3(0.4, 0.3, 0.866);
const float ambient = 0.35;
void main() {
    vec4 base = useColor != 0 ? vColor : texture(tex, vTexCoord);
    if (noNormal != 0) {
        fragColor = base;
        return;
    }
    float len = length(vNormal);
    vec3 n = len > 0.0 ? vNormal / len : vec3(0.0, 0.0, 1.0);
    vec3 sun = normalize(sunDirection);
    float diffuse = max(dot(n, sun), 0.0) / sun.z;
    float light = ambient + (1.0 - ambient) * diffuse;
    fragColor = vec4(base.rgb * light, base.a);
}
)";

// Components made while this lives build their programs from the plain shaders above.
class PlainShaders {
public:
    PlainShaders() {
        dir.write("shaders/unit.vert", std::string(plainUnitVertex));
        dir.write("shaders/unit.frag", std::string(plainUnitFragment));
        dir.write("shaders/heightmap.vert", std::string(plainTerrainVertex));
        dir.write("shaders/heightmap.frag", std::string(plainTerrainFragment));
        const char* root = std::getenv("QUARN_SOURCE_PATH");
        previous = root ? root : "";
        setenv("QUARN_SOURCE_PATH", dir.path().c_str(), 1);
    }
    ~PlainShaders() { setenv("QUARN_SOURCE_PATH", previous.c_str(), 1); }

private:
    TempDir dir;
    std::string previous;
};


// Slopes up to about 40 degrees at height 0.8, 15 at 0.3.
std::vector<float> hills(float height = 0.8f) {
    std::vector<float> h;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) h.push_back(height * std::sin(0.9f * x) * std::cos(0.7f * y));
    return h;
}

std::vector<HeightmapGrid::Rgba> colours() {
    std::vector<HeightmapGrid::Rgba> c;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y)
            c.push_back(HeightmapGrid::Rgba{std::uint8_t(40 + 20 * x), std::uint8_t(200 - 15 * y), std::uint8_t(90 + 7 * (x ^ y)), 255});
    return c;
}

struct Picture {
    std::vector<std::uint8_t> rgba;
    int differing(const Picture& o, int tolerance) const {
        int n = 0;
        for (std::size_t i = 0; i < rgba.size(); ++i) n += std::abs(int(rgba[i]) - int(o.rgba[i])) > tolerance;
        return n;
    }
    int maxDifference(const Picture& o) const {
        int m = 0;
        for (std::size_t i = 0; i < rgba.size(); ++i) m = std::max(m, std::abs(int(rgba[i]) - int(o.rgba[i])));
        return m;
    }
    int shown() const {
        int n = 0;
        for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] != 0;
        return n;
    }
};

void look(Camera& camera, glm::vec3 eye, glm::vec3 at) {
    camera.setViewportSize(glm::ivec2(kSize, kSize));
    camera.targetPosition = eye;
    camera.targetDirection = glm::normalize(at - eye);
    camera.targetUpVector = glm::vec3(0, 0, 1);
    camera.update(0);
}

template <class... C>
Picture draw(Camera& camera, C&... components) {
    glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneTarget->id);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    (components.render(camera), ...);
    return Picture{GLTestContext::readAll(kSize, kSize)};
}

// A 24 x 34 sprite with a transparent margin, an opaque body with an uneven edge, a rim graded from
// nearly opaque to faint, and a half-transparent shield: every kind of texel either pass keeps.
std::string figureSheet(const TempDir& dir) {
    const int w = 24, h = 34;
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = std::abs(2 * x - 23), dy = std::abs(2 * y - 33);
            const int edge = std::max(dx * 3, dy * 2) + (x * 7 + y * 3) % 5;
            const std::uint8_t a = edge < 30 ? 255 : edge < 34 ? 254 : edge < 40 ? 200 : edge < 46 ? 90 : edge < 50 ? 12 : 0;
            const bool shield = x >= 3 && x < 7 && y >= 12 && y < 22;
            px.insert(px.end(), {std::uint8_t(60 + 8 * x), std::uint8_t(4 * y + 20), std::uint8_t(200 - 5 * x),
                                 shield ? std::uint8_t(140) : a});
        }
    const std::string image = dir.file("figure.png");
    testpng::write(image, w, h, testpng::RGBA, px);
    return image + ":" + dir.write("figure.txt", std::string("2,2,20,30,10,30\n"));
}

} // namespace

TEST(DrawingReference, TerrainLitPerVertexMatchesLightPerPixel) {
    struct Case {
        const char* name;
        float height;
        bool smooth;
        int tolerance;  // per channel
    };
    // Level ground and cell normals light every pixel of a cell alike; on gentle hills smoothed
    // normals lit at the vertices and interpolated differ from normals interpolated and then lit
    // by a level at most (on slopes of 40 degrees by up to 6).
    const Case cases[] = {{"flat map", 0.f, true, 0},
                          {"steep hills, cell normals", 0.8f, false, 1},
                          {"gentle hills, smoothed normals", 0.3f, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLTestContext gl{kSize, kSize};
        auto window = std::make_shared<Window>();
        const std::vector<float> heights = hills(c.height);
        auto engine = std::make_shared<Heightmap>(window, glm::ivec2(10, 10), heights);
        std::shared_ptr<Heightmap> plain;
        {
            PlainShaders shaders;
            plain = std::make_shared<Heightmap>(window, glm::ivec2(10, 10), heights);
        }
        for (Heightmap* h : {engine.get(), plain.get()}) {
            h->setColors(colours());
            h->setSmoothNormals(c.smooth);
            h->updateVisuals(16, *std::make_unique<Camera>());
        }
        Camera camera;
        look(camera, glm::vec3(5, -4, 6), glm::vec3(5, 5, 0));
        const Picture want = draw(camera, *plain), got = draw(camera, *engine);
        EXPECT_GT(want.shown(), kSize * kSize / 2);
        EXPECT_EQ(got.differing(want, c.tolerance), 0) << "largest difference " << got.maxDifference(want);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(DrawingReference, UnitsMatchThePlainTwoPassDrawing) {
    ensurePythonInterpreter();
    TempDir dir;
    const std::string sheet = figureSheet(dir);
    // From a low eye looking along the ground, and from above looking down at 50 degrees: sprites
    // from magnified to a few pixels, so every level of detail, on hills that light them unevenly.
    struct View {
        const char* name;
        glm::vec3 eye, at;
    };
    const View views[] = {{"low", glm::vec3(5, -3, 1.2f), glm::vec3(5, 5, 0.6f)},
                          {"above", glm::vec3(5, -2, 6), glm::vec3(5, 4, 0)}};
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        GLTestContext gl{kSize, kSize};
        auto window = std::make_shared<Window>();
        auto terrain = std::make_shared<Heightmap>(window, glm::ivec2(10, 10), hills());
        auto engine = std::make_shared<TestUnitManager>(window, terrain);
        std::shared_ptr<TestUnitManager> plain;
        {
            PlainShaders shaders;
            plain = std::make_shared<TestUnitManager>(window, terrain);
        }
        auto asset = std::make_shared<UnitAsset>(sheet);
        asset->load();
        Camera camera;
        look(camera, v.eye, v.at);
        for (const auto& m : {engine, plain}) {
            m->baseUnitSizeFactor = 0.05f;
            // In list order, far and near mixed; overlapping; one within the near plane of the eye.
            for (int i = 0; i < 40; ++i) m->enrol(std::make_shared<Unit>(m, asset, glm::vec2(1.f + 0.21f * float((i * 17) % 40), 0.2f + 0.23f * float((i * 11) % 40))));
            m->enrol(std::make_shared<Unit>(m, asset, glm::vec2(v.eye.x, v.eye.y + 0.5f)));
            m->updateVisuals(16, camera);
        }
        // The plain drawing: the whole drawn quad in the opaque pass too.
        std::size_t cut = 0;
        for (const auto& u : engine->getElements()) cut += !u->opaqueTrim.isFull();
        EXPECT_GT(cut, 0u);
        for (const auto& u : plain->getElements()) {
            u->opaqueTrim = SpriteTrim{};
            u->cutSpriteQuad();
        }
        plain->updateVisuals(16, camera);
        const Picture want = draw(camera, *plain), got = draw(camera, *engine);
        EXPECT_GT(want.shown(), 200);
        EXPECT_EQ(got.differing(want, 0), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        engine.reset();
        plain.reset();
    }
}
