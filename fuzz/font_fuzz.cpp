// Any bytes as a font file: the check that guards the interface's atlas, then, for what it
// accepts, the atlas build and a frame of text. The bytes lie between unreadable pages; the size
// and style come from the input's length, so that seeds are plain font files.
#include <cstddef>
#include <cstdint>

#include "font_atlas.h"
#include "ui/FontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const float pixels = float(8 + size % 57);
    const unsigned flags = (size / 57 % 4) << 5;  // none, bold, oblique, both
    const GuardedBytes bytes(data, size);
    const FontFit fit = checkFont(bytes.data(), bytes.size(), pixels, flags);
    if (!fit.refusal.empty()) return 0;
    if (fit.glyphArea <= 0 || fit.widestGlyph > glyphSizeLimit(pixels)) __builtin_trap();
    // Accepted means usable: a loaded font with a visible "A".
    if (!buildAtlasAndDraw(bytes, pixels, flags).empty()) __builtin_trap();
    return 0;
}
