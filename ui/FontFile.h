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

// Checks face 0 of a TrueType/OpenType font or collection at `pixelSize` px with Dear ImGui
// FreeType builder flags `builderFlags` (bold 0x20, oblique 0x40), as the atlas would build it.
// Pure: reads only [data, data + size).
FontFit checkFont(const unsigned char* data, std::size_t size, float pixelSize, unsigned builderFlags);

// The bytes of font files, one copy per file however many fonts use it. The copies live as long
// as the cache: the atlas that points into them must go first.
class FontFileCache {
public:
    // The file's bytes, or null with `why` set (missing, a folder, unreadable, empty).
    std::shared_ptr<const std::vector<unsigned char>> read(const std::string& path, std::string& why);
    std::size_t size() const { return files.size(); }

private:
    // Device, inode, size and modification time: one file, unchanged since it was read.
    using Identity = std::tuple<unsigned long long, unsigned long long, long long, long long, long long>;
    std::map<Identity, std::shared_ptr<const std::vector<unsigned char>>> files;
};
