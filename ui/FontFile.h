#pragma once
// Font files for the interface: read once per file, checked before Dear ImGui's atlas sees them,
// and built into the atlas with FreeType. The check makes the same FreeType calls on every glyph
// the atlas will hold, so that a file it accepts builds with every printable ASCII glyph visible.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/CheckedFile.h"

// What the atlas needs to know of an accepted font at one size and style.
struct FontFit {
    std::string refusal;        // why the font can't be used; empty when it can
    int widestGlyph = 0;        // px, of the rendered bitmaps
    long long glyphArea = 0;    // px, of the rendered bitmaps with one pixel of padding each way
};

// The glyphs the atlas builds: Dear ImGui's default range, Basic Latin and Latin-1.
constexpr unsigned firstAtlasCodepoint = 0x20, lastAtlasCodepoint = 0xFF;
// Largest size of one glyph's bitmap on either side, for a font of `pixelSize` px.
int glyphSizeLimit(float pixelSize);

struct ImFontBuilderIO;
// Dear ImGui's font builder interface backed by FreeType, for ImFontAtlas::FontBuilderIO. Unlike
// Dear ImGui 1.86's own FreeType builder it takes glyphs of any size (that one overruns a 256 KiB
// block with a glyph over 256 x 256 px), and a source it can't read leaves an empty font, never
// a failed build.
const ImFontBuilderIO* freeTypeAtlasBuilder();

struct ImFontAtlas;
// Builds `atlas` if it is not built and converts its pixels to RGBA, as the renderer uploads them,
// with every allocation of Dear ImGui's on the way checked (Dear ImGui writes unchecked into what
// it allocates): std::bad_alloc when one fails, leaving the atlas to be built again. Once it
// returns, the renderer allocates nothing more for the atlas.
void prepareAtlasPixels(ImFontAtlas& atlas);

// Checks face 0 of a TrueType/OpenType font or collection at `pixelSize` px with Dear ImGui
// FreeType builder flags `builderFlags` (bold 0x20, oblique 0x40), as the atlas would build it.
// Pure: reads only [data, data + size).
FontFit checkFont(const unsigned char* data, std::size_t size, float pixelSize, unsigned builderFlags);

// Font files larger than this are refused unread. A face holds at most 65,535 glyphs, and the
// largest font files Debian ships are under 50 MiB: BabelStone Han, one face of 64,833 glyphs, has
// 49 MiB, the Noto CJK collections 19 to 27 MiB. The sfnt offsets and Dear ImGui's font size (an
// int) would take up to 2 GiB, which is no font but a file a game should not hold in memory.
constexpr long long maxFontFileBytes = 256LL << 20;
constexpr ut::FileKind fontFile{"font", maxFontFileBytes};

// The bytes of one font file, and what tells it from another file or a later version of it.
struct FontFileBytes {
    // Device, inode, size and modification time.
    using Identity = std::tuple<unsigned long long, unsigned long long, long long, long long, long long>;
    Identity identity;
    std::vector<unsigned char> bytes;
};

// The bytes of the font files that fonts use, one copy per file however many fonts use it. The
// copies live as long as the cache: the atlas that points into them must go first.
class FontFileCache {
public:
    // The kept copy of the file, or its bytes read anew and held only by the result until kept;
    // null with `why` set (missing, a folder, no regular file, unreadable, empty, larger than
    // maxFontFileBytes). The file is checked as every file the engine reads (ut::CheckedFile).
    std::shared_ptr<const FontFileBytes> read(const std::string& path, std::string& why);
    // Keeps a file that read() gave for as long as the cache lives.
    void keep(const std::shared_ptr<const FontFileBytes>& file);
    // Files kept, and their bytes.
    std::size_t size() const { return files.size(); }
    std::size_t bytes() const;

private:
    std::map<FontFileBytes::Identity, std::shared_ptr<const FontFileBytes>> files;
};
