// CPU cost per frame of an interface of 20 elements: 2 KB of markdown, a plot of 10,000
// points, the frame-rate display and 17 floating texts; then of a plot of one long series
// (`ui_bench [POINTS]`, 300,000 by default, two hours of one sample a frame less a little). The
// frame build (updateVisuals) and the draw submission (render) are timed apart, on a window of
// the SDL video driver set (offscreen unless told otherwise).
#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Context.h"
#include "engine/Window.h"
#include "tests/native/enrolling.h"
#include "ui/DebugFPS.h"
#include "ui/InGameText.h"
#include "ui/Plot.h"
#include "ui/UIManager.h"

namespace {

using BenchUIManager = Enrolling<UIManager>;

struct MarkdownWindow : UIElement {
    MarkdownWindow(std::shared_ptr<UIManager> manager, std::string text)
        : UIElement(manager), ui(manager.get()), text(std::move(text)) {}
    void buildFrame() override {
        ImGui::SetNextWindowSize(ImVec2(400, 500));
        ImGui::Begin("markdown");
        ui->markdown(text);
        ImGui::End();
    }
    UIManager* ui;
    std::string text;
};

std::string markdownText(std::size_t bytes) {
    const char* const block =
        "# A heading\n"
        "Some text with *emphasis*, **strong words** and a [link](http://example.com/(a)b) in it.\n"
        "  * a list item that is long enough to wrap around the window's edge at least once here\n"
        "  * another item\n"
        "___\n"
        "## Second level\n"
        "Plain paragraph text that goes on for a while, to be wrapped by the renderer.\n";
    std::string text;
    while (text.size() < bytes) text += block;
    text.resize(bytes);
    return text;
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median build and submission times of `frames` frames after `warmup`, in ms; with `finish`, the
// submission waits for the drawing.
struct FrameTimes {
    double build, submit;
};
FrameTimes timeFrames(UIManager& ui, Window& window, int warmup, int frames, bool finish) {
    Camera& camera = *window.camera;
    std::vector<double> build, submit;
    for (int f = 0; f < warmup + frames; ++f) {
        window.frameTime = 16;
        const auto t0 = std::chrono::steady_clock::now();
        ui.updateVisuals(16, camera);
        const auto t1 = std::chrono::steady_clock::now();
        ui.render(camera);
        if (finish) glFinish();
        const auto t2 = std::chrono::steady_clock::now();
        if (f >= warmup) {
            build.push_back(ms(t1 - t0));
            submit.push_back(ms(t2 - t1));
        }
    }
    return {median(build), median(submit)};
}

// A plot of 350 x 250 px of one series that jumps up and down at every point.
void longSeries(std::shared_ptr<Window> window, int points) {
    auto ui = std::make_shared<BenchUIManager>(window);
    auto plot = std::make_shared<Plot>(ui, "long");
    for (int i = 0; i < points; ++i) plot->addPoints("samples", float(i), float((i * 7919LL) % 100));
    plot->position = glm::vec2(20, 20);
    ui->enrol(plot);
    const FrameTimes t = timeFrames(*ui, *window, 5, 30, true);
    ImDrawData* data = ImGui::GetDrawData();
    std::printf("plot of one series of %d points, 30 frames\n", points);
    std::printf("  frame build (updateVisuals): median %.3f ms\n", t.build);
    std::printf("  draw (render, finished):     median %.3f ms\n", t.submit);
    std::printf("  draw data: %d vertices, %d indices\n", data ? data->TotalVtxCount : 0,
                data ? data->TotalIdxCount : 0);
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Context context;
    auto window = std::make_shared<Window>(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720), 0u);
    auto ui = std::make_shared<BenchUIManager>(window);
    ui->setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 15, "", "");

    ui->enrol(std::make_shared<MarkdownWindow>(ui, markdownText(2048)));
    auto plot = std::make_shared<Plot>(ui, "plot");
    for (int i = 0; i < 10000; ++i) plot->addPoints(i % 2 ? "sin" : "cos", float(i), 50.0f + 40.0f * std::sin(i * 0.01f));
    plot->annotateLastValue = true;
    plot->position = glm::vec2(800, 20);
    ui->enrol(plot);
    ui->enrol(std::make_shared<DebugFPS>(ui));
    for (int i = 0; i < 17; ++i) {
        auto text = std::make_shared<InGameText>(ui);
        text->addEntry("unit " + std::to_string(i), glm::ivec2(100 + 50 * i, 600), glm::vec2(0.5f, 1.0f));
        text->addEntry("hp " + std::to_string(10 * i), glm::ivec2(100 + 50 * i, 620), glm::vec2(0.5f, 1.0f));
        ui->enrol(text);
    }

    const FrameTimes t = timeFrames(*ui, *window, 20, 300, false);
    const int frames = 300;
    ImDrawData* data = ImGui::GetDrawData();
    std::printf("interface of 20 elements (2 KB markdown, 10,000-point plot, frame-rate display, 17 texts), %d frames\n",
                frames);
    std::printf("  frame build (updateVisuals): median %.3f ms\n", t.build);
    std::printf("  draw submission (render):    median %.3f ms\n", t.submit);
    std::printf("  together:                    median %.3f ms per frame (target < 1 ms)\n", t.build + t.submit);
    std::printf("  draw data: %d vertices, %d indices\n", data ? data->TotalVtxCount : 0, data ? data->TotalIdxCount : 0);

    ui.reset();
    longSeries(window, argc > 1 ? std::atoi(argv[1]) : 300000);
    return 0;
}
