// The selector's overlays on a real window: gauge groups by colour and the rectangle batches,
// which keep their GL buffers from frame to frame.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "embedded_python.h"
#include "enrolling.h"
#include "engine/Camera.h"
#include "engine/ColoredRectangles.h"
#include "engine/Context.h"
#include "engine/FrameBufferObject.h"
#include "engine/Window.h"
#include "terrain/Heightmap.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"
#include "units/UnitSelector.h"

namespace {

// Outlines land on the rectangles' border pixels from about this size on (their inward pull is a
// fixed fraction of the viewport); powers of two keep the corner values exact.
constexpr int W = 1024, H = 512;

using TestUnitManager = Enrolling<UnitManager>;

// Context is declared before the shared pointers, so it is destroyed after the selector, manager
// and window that SetUp builds in that order.
struct SelectorScene : ::testing::Test {
    void SetUp() override {
        ensurePythonInterpreter();
        window = std::make_shared<Window>(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, W, H), 0u);
        // The manager sits on a 40 by 40 heightmap of the same window; the selector is made last,
        // over the window and this manager.
        manager = std::make_shared<TestUnitManager>(window, std::make_shared<Heightmap>(window, glm::ivec2(40, 40)));
        asset = std::make_shared<UnitAsset>(Color{255, 0, 0, 255}, glm::ivec2(20, 30));
        asset->load();
        selector = std::make_shared<UnitSelector>(window, manager);
    }

    // Builds a selectable unit of the red 20 by 30 asset, enrols it and then overwrites its
    // projected corners so its screen rectangle is r as (x, y, width, height) in pixels with y
    // downward; selecting it is left to the caller.
    std::shared_ptr<Unit> unitAt(glm::ivec4 r) {
        auto u = std::make_shared<Unit>(manager, asset, glm::vec2(20.f, 20.f));
        u->canBeSelected = true;
        manager->enrol(u);
        place(*u, r);
        return u;
    }

    // Corners whose screen rectangle is r (values chosen exact in float).
    static void place(Unit& u, glm::ivec4 r) {
        // For r = (40, 60, 20, 30): l = 80/1024 - 1 = -0.921875, right = l + 40/1024 = -0.8828125,
        // top = 1 - 120/512 = 0.765625, bottom = top - 60/512 = 0.6484375, all exact in float.
        const float l = 2.f * r.x / W - 1.f, right = l + 2.f * r.z / W;
        const float top = 1.f - 2.f * r.y / H, bottom = top - 2.f * r.w / H;
        // Corner order is top right, top left, bottom left, bottom right, all at depth 0.
        u.projectedCorners = {glm::vec3(right, top, 0.f), glm::vec3(l, top, 0.f), glm::vec3(l, bottom, 0.f),
                              glm::vec3(right, bottom, 0.f)};
    }

    // Overlays of the corners as they are, drawn into the scene target; returns its pixels.
    std::vector<unsigned char> frame() {
        // Overlays are rebuilt on every call, so corners moved with place between frames are
        // picked up.
        selector->purgeSelection();
        selector->buildOverlays();
        Camera& camera = *window->camera;
        // The scene target is cleared to opaque black, so any pixel no overlay touches reads back
        // as black.
        glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneTarget->id);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        selector->render(camera);
        std::vector<unsigned char> pixels(W * H * 4);
        // glReadPixels fills rows from the bottom of the target upward, which at() undoes.
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }

    static std::array<unsigned char, 3> at(const std::vector<unsigned char>& p, int x, int y) {
        // Turns a top-down y into GL's bottom-up row H - 1 - y at four bytes a pixel, and drops
        // alpha; at(p, 50, 57) reads row 454.
        const unsigned char* c = &p[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
        return {c[0], c[1], c[2]};
    }

    Context context;
    std::shared_ptr<Window> window;
    std::shared_ptr<TestUnitManager> manager;
    std::shared_ptr<UnitAsset> asset;
    std::shared_ptr<UnitSelector> selector;
};

using RGB = std::array<unsigned char, 3>;
// Black is the cleared background.
const RGB green{0, 255, 0}, black{0, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};

} // namespace

TEST_F(SelectorScene, GaugesGroupByExactColourInOrderOfAppearance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Expected grouping: both 0 and -0 green entries join the first green group, and the two NaN
    // reds form one group even though NaN never equals itself under ==.
    const std::vector<glm::vec4> colours = {{0.f, 1.f, 0.f, 1.f}, {1.f, 0.f, 0.f, 1.f}, {-0.f, 1.f, 0.f, 1.f},
                                            {nan, 0.f, 0.f, 1.f}, {0.f, 1.f, 0.f, 1.f}, {nan, 0.f, 0.f, 1.f}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Units are 10 by 20 pixels, 20 apart from x 10 at y 60, so the sixth sits at x 110 and
        // the hidden one at 140 stays clear of them.
        auto u = unitAt({10 + 20 * static_cast<int>(i), 60, 10, 20});
        u->displayableValueColor = colours[i];
        u->displayablePercentageValue = 50.f;
        selector->addToSelection(u);
    }
    // One hidden gauge: it has neither fill nor outline.
    auto quiet = unitAt({140, 60, 10, 20});
    // Seven units are selected but only six outlines are expected, because this one is left out.
    quiet->shouldDisplayGauge = false;
    selector->addToSelection(quiet);

    selector->buildOverlays();
    // Groups come in order of first appearance: green (3), red (1), NaN (2).
    ASSERT_EQ(selector->gaugeGroupCount(), 3u);
    const UnitSelector::GaugeGroup* g = selector->gaugeGroupsBegin();
    EXPECT_EQ(g[0].rects.size(), 3u);  // 0 and -0 are one colour
    EXPECT_EQ(g[1].rects.size(), 1u);
    EXPECT_EQ(g[2].rects.size(), 2u);  // the same NaN twice
    EXPECT_EQ(selector->gaugeOutlines.size(), 6u);
    // Hitboxes stay empty because this test never turns displayUnitSelectionHitboxes on.
    EXPECT_TRUE(selector->hitboxes.empty());

    // The next frame starts afresh.
    selector->clearSelection();
    // Rebuilding after clearSelection leaves no groups and no outlines from the previous build.
    selector->buildOverlays();
    EXPECT_EQ(selector->gaugeGroupCount(), 0u);
    EXPECT_TRUE(selector->gaugeOutlines.empty());
}

TEST_F(SelectorScene, BatchesKeepTheirBuffersWhileTheOverlaysMove) {
    auto a = unitAt({40, 60, 20, 30});
    a->displayableValueColor = {0.f, 1.f, 0.f, 1.f};
    a->displayablePercentageValue = 100.f;
    selector->addToSelection(a);
    selector->displayUnitSelectionHitboxes = true;
    selector->displaySelectionRectangle = true;
    // A negative width and height are normalised: 150 - 145 = 5 and 110 - 105 = 5 give (5, 5, 145,
    // 105), so (5, 50) lies on its left edge.
    selector->selectionRectangle = {150, 110, -145, -105};  // drawn as (5, 5, 145, 105)

    const auto first = frame();
    // The plain sprite's hotspot is its bottom centre, its highest anchor: the gauge sits on the top edge.
    EXPECT_EQ(at(first, 50, 57), green);
    // The pixel at the unit's left edge x 40 is outside the gauge, while x 50 is inside it.
    EXPECT_EQ(at(first, 40, 57), black);
    // The unit rectangle's left edge at mid-height, drawn blue.
    EXPECT_EQ(at(first, 40, 75), blue);
    EXPECT_EQ(at(first, 5, 50), white);
    // With hitboxes and the selection rectangle both on, every batch exists after one frame.
    ASSERT_TRUE(selector->hitboxBatch && selector->outlineBatch && selector->selectionBatch);
    ASSERT_EQ(selector->gaugeBatches.size(), 1u);
    const ColoredRectangles* batches[] = {selector->hitboxBatch.get(), selector->outlineBatch.get(),
                                          selector->selectionBatch.get(), selector->gaugeBatches[0].get()};
    // GL buffer names are recorded to prove the next frame refills the same buffers.
    GLuint buffers[4];
    for (int i = 0; i < 4; ++i) buffers[i] = batches[i]->vertexBuffer.id;

    // The unit moves 60 pixels right, turns blue and the selection rectangle becomes a positive
    // (10, 10, 20, 20).
    place(*a, {100, 60, 20, 30});
    a->displayableValueColor = {0.f, 0.f, 1.f, 1.f};
    selector->selectionRectangle = {10, 10, 20, 20};
    const auto second = frame();
    EXPECT_EQ(at(second, 50, 57), black) << "the gauge left its old place";
    EXPECT_EQ(at(second, 110, 57), blue);
    // Same offsets as the first frame shifted by 60: x 110 inside the gauge, x 100 outside it.
    EXPECT_EQ(at(second, 100, 57), black);
    EXPECT_EQ(at(second, 5, 50), black);
    EXPECT_EQ(at(second, 10, 15), white);
    const ColoredRectangles* again[] = {selector->hitboxBatch.get(), selector->outlineBatch.get(),
                                        selector->selectionBatch.get(), selector->gaugeBatches[0].get()};
    // Same batch objects and same buffer ids, so moving overlays refills the batches rather than
    // recreating them.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(again[i], batches[i]) << "batch " << i;
        EXPECT_EQ(again[i]->vertexBuffer.id, buffers[i]) << "batch " << i;
    }
    // Rendering leaves no array buffer bound and blending off, so later drawing starts from plain
    // GL state.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(SelectorScene, SpritesOutsideTheirAssetListsPutTheAnchorOnTheCorner) {
    auto a = unitAt({40, 60, 20, 30});
    a->displayablePercentageValue = 100.f;
    selector->addToSelection(a);
    // Sprite indices before, just after and far past the asset's only sprite.
    for (int32_t sprite : {-1, 1, 1 << 30}) {
        a->currentSprite = sprite;
        selector->buildOverlays();
        ASSERT_EQ(selector->gaugeOutlines.size(), 1u);
        // (30, 55, 20, 4): a 20-wide, 4-high outline centred on x 40, the rectangle's left edge,
        // with its top 5 pixels above y 60.
        EXPECT_EQ(selector->gaugeOutlines[0], glm::ivec4(30, 55, 20, 4)) << sprite;
    }
    a->currentSprite = 0;
    // Sprite 0 with every quad layer set to 7 gives the same corner placement as the out-of-range
    // indices.
    a->spriteQuad.layers.fill(7.f);
    selector->buildOverlays();
    EXPECT_EQ(selector->gaugeOutlines[0], glm::ivec4(30, 55, 20, 4));
}
