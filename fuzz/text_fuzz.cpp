// Any byte string as a palette file and as a sprite sheet.
#include <SDL.h>

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "units/SLPPalette.h"
#include "units/SpriteSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<SpriteRect> rects;
    SpriteSheetNotes notes;
    parseSpriteSheet(text, rects, &notes);
    if (rects.size() > size + 1 || notes.rectLines.size() != rects.size()) __builtin_trap();
    if (spriteSheetWarnings("sheet", "image", rects, notes, 16, 16).size() > maxSpriteSheetWarnings + 1) __builtin_trap();
    try {
        std::istringstream in(text);
        auto palette = parsePalette(in);
        if (palette && (palette->ncolors < 1 || palette->ncolors > kMaxPaletteColors)) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
