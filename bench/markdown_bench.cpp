// Markdown throughput on a 2 KB mixed text: the renderer inside a bare Dear ImGui frame (no GL),
// and the scanner alone with a sink that draws nothing.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/Markdown.h"

namespace {

using Clock = std::chrono::steady_clock;

// The block is repeated until the text reaches bytes, then cut to exactly that size, so the last
// copy can end mid-line. The block mixes headings, emphasis, a link with parentheses in its URL,
// nested bullets, a rule and an image.
std::string mixedText(size_t bytes) {
    const char* const block =
        "# Campaign notes\n"
        "The *northern* villages trade **grain** for iron; see [the trade map](maps/(old)/trade.png) for routes.\n"
        "  * scouts report a ford near the mill, which is passable in summer and dangerous in spring\n"
        "    * keep two archers there\n"
        "  * the *bridge* burned\n"
        "***\n"
        "![banner](img/banner.png) Long paragraphs wrap at the window width so that nothing runs past the "
        "right edge, even with _underscored_ words and __strong__ ones.\n"
        "## Orders\n"
        "Plain text with no markup at all, just words and punctuation, repeated to fill the page.\n";
    std::string text;
    while (text.size() < bytes) text += block;
    text.resize(bytes);
    return text;
}

// Lays nothing out: what the scan itself costs.
struct NullSink final : MarkdownSink {
    size_t bytes = 0;
    float availableWidth() override { return 400; }
    float contentRegionMaxX() override { return 400; }
    float rowWidth() override { return 400; }
    // The wrap is a fixed 60 bytes whatever the width: a 100-byte run breaks after 60 bytes, and a
    // run of 60 bytes or fewer is returned whole.
    const char* wordWrapPosition(const char* begin, const char* end, float width) override {
        return end - begin > 60 ? begin + 60 : end;
    }
    // Every byte the scanner hands over is counted, so main can tell whether any text reached the
    // sink.
    void text(const char* b, const char* e) override { bytes += size_t(e - b); }
    bool linkPiece(const char* b, const char* e) override {
        bytes += size_t(e - b);
        return false;
    }
    // Only the placeholder's length is counted, not its contents.
    void imagePlaceholder(const char*, int length) override { bytes += size_t(length); }
    void sameLine(float, float) override {}
    void separator() override {}
    void indent(float) override {}
    void unindent(float) override {}
    void bullet() override {}
    void style(MarkdownSpanKind, int32_t, bool, bool) override {}
};

// The vector must not be empty. It is taken by value, so sorting leaves the caller's samples
// alone; with 2000 samples it returns sorted element 1000, the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const std::string text = mixedText(2048);
    // Throughput is this figure over the median seconds: 0.002048 MB at a median of 20 us is 102.4
    // MB/s.
    const double megabytes = double(text.size()) / 1e6;

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60;
    io.Fonts->AddFontDefault();
    ImFontConfig big;
    big.SizePixels = 26;
    // Every heading level gets the 26-pixel font, while italic and bold reuse the default size;
    // the renderer reads these through the globals.
    for (HeadingStyle& style : markdownOptions.headingStyles) style.font = io.Fonts->AddFontDefault(&big);
    italicFont = io.Fonts->AddFontDefault();
    boldFont = io.Fonts->AddFontDefault();
    unsigned char* pixels;
    int w, h;
    // With no renderer backend, building the atlas here is what lets NewFrame run, because Dear
    // ImGui requires a built font atlas.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    markdownOptions.styleCallback = applyMarkdownStyle;

    std::vector<double> render, frame;
    for (int f = 0; f < 2000; ++f) {
        const auto t0 = Clock::now();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(480, 700));
        ImGui::Begin("markdown", nullptr, ImGuiWindowFlags_NoSavedSettings);
        // render covers only renderMarkdown (t1 to t2). frame runs from NewFrame through Render,
        // so it includes window setup and draw-list finishing.
        const auto t1 = Clock::now();
        renderMarkdown(text.data(), text.size());
        const auto t2 = Clock::now();
        ImGui::End();
        ImGui::Render();
        const auto t3 = Clock::now();
        render.push_back(std::chrono::duration<double>(t2 - t1).count());
        frame.push_back(std::chrono::duration<double>(t3 - t0).count());
    }
    ImGui::DestroyContext();

    std::vector<double> scan;
    NullSink sink;
    // The pointer starts null and is passed unchanged into every scan.
    const char* hovered = nullptr;
    for (int r = 0; r < 20000; ++r) {
        const auto t0 = Clock::now();
        scanMarkdown(text.data(), text.size(), sink, hovered);
        scan.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }

    std::printf("markdown renderer, %zu bytes in a Dear ImGui window: %.1f MB/s (median %.1f us a call; "
                "whole frame %.1f us)\n",
                text.size(), megabytes / median(render), median(render) * 1e6, median(frame) * 1e6);
    std::printf("markdown scanner alone: %.1f MB/s (median %.2f us a call)\n", megabytes / median(scan),
                median(scan) * 1e6);
    // The exit status is 1 if the scanner passed no bytes to the sink, which also keeps the
    // counted bytes in use.
    return sink.bytes == 0;
}
