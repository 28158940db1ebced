// The line plot's reduction of long series to a few points per pixel column, and what it draws,
// read back from a real window.
#include <gtest/gtest.h>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/Camera.h"
#include "engine/Context.h"
#include "engine/Window.h"
#include "enrolling.h"
#include "gl_test_context.h"
#include "temp_dir.h"
#include "ui/LinePlot.h"
#include "ui/UIManager.h"

namespace {

using Points = std::vector<ImVec2>;

Points reduce(const Points& in, float left = 0.0f, float right = 100.0f) {
    ColumnReducer reducer(left, right);
    for (const ImVec2& p : in) reducer.add(p);
    return reducer.finish();
}

std::string text(const Points& points) {
    std::string s;
    for (const ImVec2& p : points) s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
    return s;
}

struct ReductionCase {
    const char* name;
    Points in;
    Points kept;
};

TEST(ColumnReducer, KeepsTheEndsAndExtremesOfEachColumnInOrder) {
    const ReductionCase cases[] = {
        {"one point a column: all kept", {{1.5f, 3}, {2.5f, 9}, {3.5f, 1}}, {{1.5f, 3}, {2.5f, 9}, {3.5f, 1}}},
        {"a single point", {{7.0f, 7}}, {{7.0f, 7}}},
        // Between the ends, the extremes are drawn down the middle of the column.
        {"first, highest, lowest, last", {{10.1f, 5}, {10.2f, 1}, {10.3f, 8}, {10.4f, 9}, {10.7f, 4}},
         {{10.1f, 5}, {10.5f, 1}, {10.5f, 9}, {10.7f, 4}}},
        {"the lowest before the highest", {{10.1f, 5}, {10.2f, 9}, {10.3f, 2}, {10.4f, 1}, {10.9f, 4}},
         {{10.1f, 5}, {10.5f, 9}, {10.5f, 1}, {10.9f, 4}}},
        {"extremes at the ends are not repeated", {{10.1f, 1}, {10.2f, 5}, {10.3f, 3}, {10.4f, 9}},
         {{10.1f, 1}, {10.4f, 9}}},
        {"a flat run: its ends", {{10.1f, 4}, {10.2f, 4}, {10.3f, 4}}, {{10.1f, 4}, {10.3f, 4}}},
        {"a tie keeps the first of the extreme", {{10.1f, 5}, {10.2f, 1}, {10.3f, 1}, {10.4f, 5}},
         {{10.1f, 5}, {10.5f, 1}, {10.4f, 5}}},
        {"columns are whole pixels", {{10.0f, 1}, {10.99f, 2}, {11.0f, 3}}, {{10.0f, 1}, {10.99f, 2}, {11.0f, 3}}},
        // A column left and come back to is another run: the path between is kept.
        {"back to a column", {{10.2f, 1}, {30.5f, 2}, {10.4f, 3}, {10.6f, 0}}, {{10.2f, 1}, {30.5f, 2}, {10.4f, 3}, {10.6f, 0}}},
        // Out of sight, beyond the two pixels that a line's smoothing reaches: one column a side.
        {"left out of sight", {{-50, 3}, {-40, 0}, {-30, 9}, {-20, 5}, {-2.5f, 4}, {1.5f, 2}},
         {{-50, 3}, {-40, 0}, {-30, 9}, {-2.5f, 4}, {1.5f, 2}}},
        {"right out of sight", {{99.5f, 2}, {150, 8}, {1e30f, 1}, {103, 4}}, {{99.5f, 2}, {150, 8}, {1e30f, 1}, {103, 4}}},
        {"within two pixels of the edge: columns", {{-1.5f, 3}, {-0.5f, 2}, {101.5f, 1}}, {{-1.5f, 3}, {-0.5f, 2}, {101.5f, 1}}},
        {"across the view from side to side", {{-500, 1}, {600, 2}, {-400, 3}}, {{-500, 1}, {600, 2}, {-400, 3}}},
    };
    for (const ReductionCase& c : cases) EXPECT_EQ(text(reduce(c.in)), text(c.kept)) << c.name;
}

TEST(ColumnReducer, AClearStartsAnotherPolyline) {
    ColumnReducer reducer(0, 100);
    reducer.add({5.5f, 1});
    reducer.add({5.6f, 2});
    EXPECT_EQ(reducer.finish().size(), 2u);
    reducer.clear();
    reducer.add({5.7f, 3});
    EXPECT_EQ(text(reducer.finish()), text({{5.7f, 3}}));
}

TEST(ColumnReducer, ALongSeriesKeepsAtMostFourPointsAColumn) {
    // 400,000 points over 300 columns, jumping up and down.
    Points in;
    for (int i = 0; i < 400000; ++i) in.push_back({i * 300.0f / 400000.0f, float((i * 7919LL) % 100)});
    const Points kept = reduce(in, 0, 300);
    EXPECT_LE(kept.size(), 4u * 300u);
    EXPECT_GE(kept.size(), 2u * 300u);
    EXPECT_EQ(text({kept.front(), kept.back()}), text({in.front(), in.back()}));
    // Each column keeps its whole height.
    for (int column : {0, 150, 299}) {
        float low = 1e9f, high = -1e9f;
        int count = 0;
        for (const ImVec2& p : kept)
            if (int(std::floor(p.x)) == column) low = std::min(low, p.y), high = std::max(high, p.y), ++count;
        EXPECT_EQ(low, 0.0f) << column;
        EXPECT_EQ(high, 99.0f) << column;
        EXPECT_LE(count, 4) << column;
    }
}

// Lists elements without Python.
class PlotUIManager : public Enrolling<UIManager> {
public:
    using Enrolling<UIManager>::Enrolling;
};

class Hook : public UIElement {
public:
    Hook(std::shared_ptr<UIManager> manager, std::function<void()> body)
        : UIElement(std::move(manager)), body(std::move(body)) {}
    void buildFrame() override { body(); }
    std::function<void()> body;
};

constexpr int W = 320, H = 240;

class LinePlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir = getcwd(dirBuffer, sizeof dirBuffer) ? dirBuffer : ".";
        ASSERT_EQ(chdir(dir.path().c_str()), 0);  // no imgui.ini in the source tree
        window = std::make_shared<Window>(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, W, H), 0u);
        ui = std::make_shared<PlotUIManager>(window);
        ui->enrol(std::make_shared<Hook>(ui, [this] { drawPlot(); }));
    }
    void TearDown() override {
        ui.reset();
        window.reset();
        ASSERT_EQ(chdir(previousDir.c_str()), 0);
    }
    void drawPlot() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(W, H));
        ImGui::Begin("plot", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoDecoration);
        LinePlot plot;
        if (plot.begin("p", nullptr, nullptr, ImVec2(-1, -1), xMin, xMax, yMin, yMax)) {
            if (body) body(plot);
            area = plot.plotArea();
        }
        ImGui::End();
    }
    // The pixels of the plot drawn in a frame, after one frame that settles the window.
    std::vector<std::uint8_t> draw(std::function<void(LinePlot&)> lines) {
        body = std::move(lines);
        ui->updateVisuals(16, *window->camera);
        ui->updateVisuals(16, *window->camera);
        drawData = ImGui::GetDrawData();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui->render(*window->camera);
        return GLTestContext::readAll(W, H);
    }

    TempDir dir;
    char dirBuffer[4096];
    std::string previousDir;
    Context context;
    std::shared_ptr<Window> window;
    std::shared_ptr<PlotUIManager> ui;
    std::function<void(LinePlot&)> body;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 100;
    ImRect area;
    ImDrawData* drawData = nullptr;
};

int vertices(ImDrawData* data) { return data ? data->TotalVtxCount : 0; }

// Series that no single draw call could take (400,000 points overflowed the stack): they draw, at
// the cost of a few points a column, however their x values run.
TEST_F(LinePlotTest, AnyLengthDraws) {
    const std::vector<std::uint8_t> empty = draw([](LinePlot&) {});
    const int base = vertices(drawData);
    struct Case {
        const char* name;
        std::function<float(int)> x;
        int maxVertices;  // -1: no bound
    };
    const int n = 400000;
    const Case cases[] = {
        // At most four points a column, four vertices a segment.
        {"x rising", [](int i) { return float(i) / n; }, 4 * 4 * W},
        // Every point in another column than the one before: nothing to merge.
        {"x back and forth", [](int i) { return i % 2 ? 0.51f : 0.5f; }, -1},
    };
    for (const Case& c : cases) {
        std::vector<float> xs(n), ys(n);
        for (int i = 0; i < n; ++i) xs[i] = c.x(i), ys[i] = float((i * 7919LL) % 100);
        const std::vector<std::uint8_t> shot = draw([&](LinePlot& plot) { plot.line("s", xs.data(), ys.data(), n); });
        EXPECT_NE(shot, empty) << c.name;
        if (c.maxVertices >= 0) {
            EXPECT_LT(vertices(drawData) - base, c.maxVertices) << c.name;
        }
    }
}

// Pixels that a line tints: far bluer than the grey of the plot's background, grid and frame.
using Lit = std::set<std::pair<int, int>>;
Lit lit(const std::vector<std::uint8_t>& rgba) {
    Lit out;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t* p = &rgba[(std::size_t(y) * W + x) * 4];
            if (p[2] > p[0] + 40) out.insert({x, y});
        }
    return out;
}

// Of `a`, the pixels farther than `reach` from every pixel of `b` (rows and columns apart; only
// along the row when `rowOnly`).
int beyond(const Lit& a, const Lit& b, int reach, bool rowOnly = false) {
    int n = 0;
    for (const auto& [x, y] : a) {
        bool near = false;
        for (int dy = rowOnly ? 0 : -reach; dy <= (rowOnly ? 0 : reach) && !near; ++dy)
            for (int dx = -reach; dx <= reach && !near; ++dx) near = b.count({x + dx, y + dy}) > 0;
        n += !near;
    }
    return n;
}

// The points of a series in pixels, drawn as the test says, without the plot's reduction.
void drawWhole(LinePlot& plot, const std::vector<float>& xs, const std::vector<float>& ys, bool onePolyline) {
    plot.line("s", xs.data(), ys.data(), 0);  // the legend entry alone
    std::vector<ImVec2> points;
    for (std::size_t i = 0; i < xs.size(); ++i) points.push_back(plot.toPixels(xs[i], ys[i]));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(plot.plotArea().Min, plot.plotArea().Max, true);
    if (onePolyline)
        list->AddPolyline(points.data(), int(points.size()), LinePlot::lineColor(0), 0, 1.0f);
    else
        for (std::size_t i = 1; i < points.size(); ++i) list->AddPolyline(&points[i - 1], 2, LinePlot::lineColor(0), 0, 1.0f);
    list->PopClipRect();
}

// A dense series that one draw call still takes, reduced and whole: the same band. Its edges may
// lie a pixel apart, since the reduction draws a column's height down the column's middle where the
// whole series's segments spread over its width, and a pixel at the band's smoothed edge is lit or
// not by a level of rounding.
TEST_F(LinePlotTest, AReducedSeriesDrawsAsTheWholeOne) {
    const int n = 20000;  // some 90 points a column
    std::vector<float> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
        xs[i] = float(i) / n;
        ys[i] = 50.0f + 30.0f * std::sin(i * 0.002f) + float((i * 7919LL) % 21) - 10.0f;
    }
    const std::vector<std::uint8_t> reduced = draw([&](LinePlot& plot) { plot.line("s", xs.data(), ys.data(), n); });
    const std::vector<std::uint8_t> whole = draw([&](LinePlot& plot) { drawWhole(plot, xs, ys, false); });
    const Lit a = lit(reduced), b = lit(whole);
    ASSERT_GT(b.size(), 10000u);
    EXPECT_EQ(beyond(a, b, 1), 0);
    EXPECT_EQ(beyond(b, a, 1, true), 0);
    // Inside the band the colours agree, but where few of the whole series's segments reach (at the
    // top and bottom of each column's run) the whole one is fainter: by under two levels on average
    // and 40 at most. The bounds leave room for every pixel to round a level or two otherwise, on
    // any CPU, but not for a band drawn an eighth fainter.
    int inside = 0, worst = 0;
    long total = 0;
    for (const auto& [x, y] : a) {
        bool interior = true;
        for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            interior = interior && a.count({x + dx, y + dy}) && b.count({x + dx, y + dy});
        if (!interior) continue;
        ++inside;
        int d = 0;
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = (std::size_t(y) * W + x) * 4 + k;
            d = std::max(d, std::abs(int(reduced[i]) - int(whole[i])));
        }
        total += d;
        worst = std::max(worst, d);
    }
    EXPECT_GT(inside, 8000);
    EXPECT_LE(total, 4L * inside);
    EXPECT_LE(worst, 64);  // a quarter of the full scale, in the smoothing of the edges
}

// A series with no more than a point a column is drawn as it is. Segment by segment, it differs
// from one joined polyline only at its sharp turns, whose mitred joints overshoot the values.
TEST_F(LinePlotTest, ASparseSeriesDrawsItsSegments) {
    const int n = 80;
    std::vector<float> xs(n), ys(n);
    for (int i = 0; i < n; ++i) xs[i] = float(i) / n, ys[i] = 40.0f + float(i % 11) * 2.0f + float(i) * 0.05f;
    const std::vector<std::uint8_t> drawn = draw([&](LinePlot& plot) { plot.line("s", xs.data(), ys.data(), n); });
    const std::vector<std::uint8_t> segments = draw([&](LinePlot& plot) { drawWhole(plot, xs, ys, false); });
    const std::vector<std::uint8_t> polyline = draw([&](LinePlot& plot) { drawWhole(plot, xs, ys, true); });
    int differing = 0;
    for (std::size_t i = 0; i < drawn.size(); i += 4)
        differing += !std::equal(&drawn[i], &drawn[i] + 3, &segments[i]);
    EXPECT_EQ(differing, 0);
    const Lit a = lit(drawn), b = lit(polyline);
    ASSERT_GT(a.size(), 500u);
    EXPECT_EQ(beyond(a, b, 1), 0);
    EXPECT_EQ(beyond(b, a, 2), 0);
}

} // namespace
