#include "units/SLPPalette.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "core/globals.h"
#include "engine/CheckedFile.h"
#include "engine/ut.h"

const char* const slpPaletteFiles[7] = {
    "/res/palettes/Standard_Graphics.pal",      "/res/palettes/AoE2-HD_Cliff.pal",
    "/res/palettes/AoE2-HD_2_OakTree.pal",      "/res/palettes/AoE2-HD_3_PalmTree.pal",
    "/res/palettes/AoE2-HD_4_PineTree.pal",     "/res/palettes/AoE2-HD_5_SnowPineTree.pal",
    "/res/palettes/AoE2-HD_6_FireEffects.pal",
};

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One decimal integer, kept as its low 8 bits; digits are folded modulo 256 so any length is fine.
bool readLow8(const std::string& s, size_t& pos, Uint8& out) {
    size_t i = pos;
    while (i < s.size() && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    unsigned value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = (value * 10 + unsigned(s[i] - '0')) & 0xFF;
    out = static_cast<Uint8>(negative ? (256 - value) & 0xFF : value);
    pos = i;
    return true;
}

} // namespace

namespace {

// A line as an error shows it: without the line end of a CRLF file, and cut short.
std::string shownLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    constexpr size_t longest = 60;
    const bool cut = line.size() > longest;
    if (cut) line.resize(longest);
    return "\"" + ut::shownPath(line) + (cut ? "...\"" : "\"");
}

} // namespace

std::shared_ptr<SDL_Palette> parsePalette(std::istream& in, const std::string& source) {
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    line.clear();
    const std::string where = source + " line 3: ";
    if (!std::getline(in, line)) throw std::invalid_argument(where + "the file ends before the colour count");
    int declared = 0;
    try {
        declared = std::stoi(line);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(where + "the colour count " + shownLine(line) + " is no number");
    } catch (const std::out_of_range&) {
        throw std::out_of_range(where + "the colour count " + shownLine(line) + " is out of range");
    }
    // A palette of no colour would leave every frame on it without colours, far from its file.
    if (declared < 1) throw std::invalid_argument(where + "the colour count " + shownLine(line) + " declares no colour");
    const int count = std::min(declared, kMaxPaletteColors);

    std::shared_ptr<SDL_Palette> palette = ut::SDL_make_shared(SDL_AllocPalette(count));
    if (!palette) ut::throwSDLError("Couldn't allocate a palette: ");
    for (int i = 0; i < count; ++i) {
        line.clear();
        std::getline(in, line);
        // Missing lines and components read as 0.
        Uint8 rgb[3] = {0, 0, 0};
        size_t pos = 0;
        for (Uint8& c : rgb)
            if (!readLow8(line, pos, c)) break;
        palette->colors[i] = SDL_Color{rgb[0], rgb[1], rgb[2], 255};
    }
    return palette;
}

std::shared_ptr<SDL_Palette> loadPalette(const std::string& path) {
    const std::string source = "Palette file \"" + ut::shownPath(path) + "\"";
    ut::CheckedFile file(path, ut::paletteFile);
    std::string text;
    if (!file.isOpen() || !file.readAll(text)) throw std::invalid_argument(source + " can't be read: " + file.why());
    std::istringstream in(text);
    return parsePalette(in, source);
}

void fillSLPPalettes() {
    if (!slpPalettes.empty()) return;
    const std::string root = resourceRoot();
    // Read aside and kept only whole: a table left with its first palettes would take some SLP
    // files and refuse others, and never read the broken file again once it was mended.
    std::vector<std::shared_ptr<SDL_Palette>> table;
    table.reserve(std::size(slpPaletteFiles));
    for (const char* file : slpPaletteFiles) table.push_back(loadPalette(root + file));
    slpPalettes.swap(table);
}
