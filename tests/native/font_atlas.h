#pragma once
// Font bytes between two unreadable pages, and a Dear ImGui atlas built from them as the
// interface builds it: a read outside the bytes or a failed assertion kills the process.
#include <imgui.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ui/FontFile.h"

// A copy of `size` bytes that ends where an unreadable page begins and starts after another one.
class GuardedBytes {
public:
    GuardedBytes(const void* data, std::size_t size) : size_(size) {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t body = (size + page - 1) / page * page;
        length = body + 2 * page;
        area = static_cast<unsigned char*>(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (area == MAP_FAILED || mprotect(area, page, PROT_NONE) != 0 || mprotect(area + page + body, page, PROT_NONE) != 0)
            __builtin_trap();
        bytes = area + page + body - size;
        if (size) std::memcpy(bytes, data, size);
    }
    ~GuardedBytes() { munmap(area, length); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    unsigned char* data() const { return bytes; }
    std::size_t size() const { return size_; }

private:
    unsigned char* area = nullptr;
    unsigned char* bytes = nullptr;
    std::size_t length = 0, size_ = 0;
};

// Builds the interface's atlas of the font at `pixelSize` with `flags` in a context of its own and
// draws one frame of text with it; empty when the font was loaded with a visible "A".
// A new Dear ImGui context, made current, that writes no file and builds atlases with FreeType;
// `previous` gets the context it replaced.
inline ImGuiContext* freeTypeContext(ImGuiContext*& previous) {
    previous = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(320, 240);
    io.DeltaTime = 1.0f / 60;
    io.Fonts->FontBuilderIO = freeTypeAtlasBuilder();
    return context;
}

inline std::string buildAtlasAndDraw(const GuardedBytes& font, float pixelSize, unsigned flags) {
    ImGuiContext* previous = nullptr;
    ImGuiContext* context = freeTypeContext(previous);
    ImGuiIO& io = ImGui::GetIO();
    ImFontConfig config;
    config.FontBuilderFlags = flags;
    // Owned while added, or Dear ImGui builds from a copy of its own.
    config.FontDataOwnedByAtlas = true;
    ImFont* added = io.Fonts->AddFontFromMemoryTTF(font.data(), int(font.size()), pixelSize, &config);
    io.Fonts->ConfigData.back().FontDataOwnedByAtlas = false;
    std::string why;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels) why = "no atlas";
    else if (!added->IsLoaded()) why = "font not loaded";
    else if (const ImFontGlyph* glyph = added->FindGlyphNoFallback('A'); !glyph || !glyph->Visible) {
        why = "no visible A";
    } else {
        ImGui::NewFrame();
        ImGui::Begin("text");
        ImGui::TextUnformatted("Any Latin text: 0123456789 \xc3\xa9\xc3\xbf");
        ImGui::End();
        ImGui::Render();
    }
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
    return why;
}
