// How long Dear ImGui takes to read a layout file (imgui.ini) as its entries grow, of the shortest
// kind ("[Window][N]") and of the kind it writes (place, size, folding), and to write it back;
// then a file of the shortest entries that fills the layout file's bound.
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/CheckedFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The shortest distinct names: one printable byte below ']' for the first 90, then two, then three.
std::string shortName(int i) {
    int length = 1;
    for (int span = 90; i >= span; span *= 90, ++length) i -= span;
    std::string name;
    for (int k = 0; k < length; ++k, i /= 90) name += char(33 + i % 90);
    return name;
}

std::string shortestEntries(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[Window][" + shortName(i) + "]\n";
    return text;
}

std::string writtenEntries(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[Window][Army " + std::to_string(i) + "]\nPos=60,60\nSize=400,300\nCollapsed=0\n\n";
    return text;
}

void measure(const char* kind, int entries, const std::string& text) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels;
    int width, height;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    Clock::time_point start = Clock::now();
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
    const double read = msSince(start);
    start = Clock::now();
    ImGui::NewFrame();
    ImGui::Begin("Army 5");
    ImGui::End();
    ImGui::EndFrame();
    const double frame = msSince(start);
    start = Clock::now();
    std::size_t written = 0;
    ImGui::SaveIniSettingsToMemory(&written);
    const double save = msSince(start);
    std::printf("%-9s %6d entries %8zu bytes: read %8.1f ms, first frame %5.1f ms, write %5.1f ms (%zu bytes)\n", kind,
                entries, text.size(), read, frame, save, written);
    ImGui::DestroyContext();
}

} // namespace

int main() {
    for (int entries : {1000, 2000, 4000, 8000, 16000, 32000}) measure("shortest", entries, shortestEntries(entries));
    for (int entries : {1000, 2000, 4000, 8000, 16000, 32000}) measure("written", entries, writtenEntries(entries));
    int fill = 0;
    while (shortestEntries(fill + 100).size() <= std::size_t(ut::layoutFile.maxBytes)) fill += 100;
    measure("bound", fill, shortestEntries(fill));
    fill = 0;
    while (writtenEntries(fill + 10).size() <= std::size_t(ut::layoutFile.maxBytes)) fill += 10;
    measure("bound", fill, writtenEntries(fill));
}
