// CPU cost per frame of an interface of 20 elements: 2 KB of markdown, a plot of 10,000
// points, the frame-rate display and 17 floating texts. The frame build (updateVisuals) and the
// draw submission (render) are timed apart, on a window of the SDL video driver set (offscreen
// unless told otherwise).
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

} // namespace

int main() {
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

    Camera& camera = *window->camera;
    const int warmup = 20, frames = 300;
    std::vector<double> build, submit;
    for (int f = 0; f < warmup + frames; ++f) {
        window->frameTime = 16;
        const auto t0 = std::chrono::steady_clock::now();
        ui->updateVisuals(16, camera);
        const auto t1 = std::chrono::steady_clock::now();
        ui->render(camera);
        const auto t2 = std::chrono::steady_clock::now();
        if (f >= warmup) {
            build.push_back(ms(t1 - t0));
            submit.push_back(ms(t2 - t1));
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    ImDrawData* data = ImGui::GetDrawData();
    std::printf("interface of 20 elements (2 KB markdown, 10,000-point plot, frame-rate display, 17 texts), %d frames\n",
                frames);
    std::printf("  frame build (updateVisuals): median %.3f ms\n", median(build));
    std::printf("  draw submission (render):    median %.3f ms\n", median(submit));
    std::printf("  together:                    median %.3f ms per frame (target < 1 ms)\n",
                median(build) + median(submit));
    std::printf("  draw data: %d vertices, %d indices\n", data ? data->TotalVtxCount : 0, data ? data->TotalIdxCount : 0);
    return 0;
}
