// Any byte string as a palette file, as a sprite sheet and as an image header.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ImageHeader.h"
#include "units/SLPPalette.h"
#include "units/SpriteSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<SpriteRect> rects;
    SpriteSheetNotes notes;
    parseSpriteSheet(text, rects, &notes);
    if (rects.size() > size + 1 || notes.rectCount() != rects.size()) __builtin_trap();
    if (notes.shortLines.size() > maxSpriteSheetWarnings) __builtin_trap();
    for (size_t i = 1; i < rects.size(); ++i)
        if (notes.lineOf(i) <= notes.lineOf(i - 1)) __builtin_trap();
    const std::vector<std::string> warnings = spriteSheetWarnings("sheet", "image", rects, notes, 16, 16);
    if (warnings.size() > maxSpriteSheetWarnings + 1) __builtin_trap();
    // Fed in pieces, as a file is read, the sheet gives the same rects and warnings.
    const size_t piece = size ? 1 + data[0] % 7 : 1;
    std::vector<SpriteRect> pieced;
    SpriteSheetNotes piecedNotes;
    SpriteSheetParser parser(pieced, &piecedNotes);
    for (size_t at = 0; at < size; at += piece) parser.feed(text.data() + at, std::min(piece, size - at));
    parser.finish();
    if (pieced != rects || spriteSheetWarnings("sheet", "image", pieced, piecedNotes, 16, 16) != warnings)
        __builtin_trap();
    // Read by position, in any order, and never past the end: the walks stay within the bytes.
    const ut::ByteSource source = [&](std::uint64_t offset, void* into, std::size_t n) -> std::size_t {
        if (offset >= size) return 0;
        n = std::min<std::size_t>(n, size - std::size_t(offset));
        std::copy(data + offset, data + offset + n, static_cast<uint8_t*>(into));
        return n;
    };
    for (const char* extension : {"tga", static_cast<const char*>(nullptr)}) {
        const ut::ImageHeader header = ut::readImageHeader(source, extension);
        if (header.width > 0xFFFFFFFFu || header.height > 0xFFFFFFFFu) __builtin_trap();
        if ((header.kind == ut::ImageHeader::Kind::Refused) == header.why.empty()) __builtin_trap();
        if ((header.kind == ut::ImageHeader::Kind::Unknown) != header.format.empty()) __builtin_trap();
    }
    try {
        std::istringstream in(text);
        auto palette = parsePalette(in);
        if (palette && (palette->ncolors < 1 || palette->ncolors > kMaxPaletteColors)) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
