// Any bytes as markdown: through the scanner with a sink that checks every range and the indent
// balance, then through the Dear ImGui renderer with the text ending right before an unreadable page.
#include <imgui.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "markdown_recorder.h"
#include "ui/Markdown.h"

namespace {

struct GuardedBuffer {
    size_t size = 0;
    char* area = nullptr;
    GuardedBuffer() {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        size = 16 * page;
        area = static_cast<char*>(mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (area == MAP_FAILED || mprotect(area + size, page, PROT_NONE) != 0) __builtin_trap();
    }
    // The copy ends at the unreadable page.
    const char* place(const uint8_t* data, size_t n) {
        char* start = area + size - n;
        std::memcpy(start, data, n);
        return start;
    }
};

void setUpImGui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    io.Fonts->AddFontDefault();
    ImFontConfig big;
    big.SizePixels = 26;
    markdownOptions.headingStyles[0].font = io.Fonts->AddFontDefault(&big);
    markdownOptions.headingStyles[1].separator = false;
    italicFont = io.Fonts->AddFontDefault();
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    markdownOptions.styleCallback = applyMarkdownStyle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuardedBuffer buffer;
    static bool ready = (setUpImGui(), true);
    (void)ready;
    if (size < 1 || size > buffer.size) return 0;
    // The first byte picks the window width, the rest is the text.
    const float width = float(data[0]);
    const char* text = buffer.place(data + 1, size - 1);
    const size_t length = size - 1;

    RecordingSink sink;
    sink.regionMax = width / 4;
    sink.textBegin = text;
    sink.textEnd = text + length;
    sink.hoverPiece = "a";
    const char* hovered = nullptr;
    try {
        scanMarkdown(text, length, sink, hovered);
    } catch (const std::exception&) {
        __builtin_trap();
    }
    if (sink.indentX != 0) __builtin_trap();
    // Style hook calls come in begin/end pairs, never nested.
    long open = 0;
    for (const std::string& t : sink.tokens) {
        if (t[0] == '[') ++open;
        else if (std::strchr("HELBT", t[0]) != nullptr && t.find(']') != std::string::npos) --open;
        if (open < 0 || open > 1) __builtin_trap();
    }
    if (open != 0) __builtin_trap();

    ImGui::GetIO().MousePos = ImVec2(float(data[0]), 20);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(std::max(width, 1.0f), 400));
    ImGui::Begin("fuzz", nullptr, ImGuiWindowFlags_NoSavedSettings);
    const float indentBefore = ImGui::GetCursorPosX();
    renderMarkdown(text, length);
    if (ImGui::GetCursorPosX() != indentBefore) __builtin_trap();
    ImGui::End();
    ImGui::Render();
    return 0;
}
