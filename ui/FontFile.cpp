/*
 * Checks font files with FreeType and builds Dear ImGui font atlases with it. checkFont opens face
 * 0 with openFace and runs renderGlyph, with the same size limit the builder uses, over codepoints
 * 0x20 to 0xFF, recording the widest bitmap and the padded area. buildAtlas, handed out through
 * freeTypeAtlasBuilder, renders every atlas source with renderSource and packs the glyphs with
 * stb_rect_pack after the custom rects. It then allocates the alpha texture, copies the pixels and
 * registers each glyph with its font. prepareAtlasPixels runs the build and the RGBA conversion
 * inside CheckedImGuiAllocations, and FontFileCache shares file bytes by file identity.
 */
#include "ui/FontFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_rect_pack.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "engine/ut.h"

namespace {

// These are bits 5 and 6, the 0x20 and 0x40 that checkFont's callers pass as builder flags.
constexpr unsigned boldFlag = 1u << 5, obliqueFlag = 1u << 6;  // ImGuiFreeTypeBuilderFlags

std::string hex(unsigned codepoint) {
    char text[16];
    // The format gives at least four uppercase hex digits, so 0x41 prints as U+0041.
    std::snprintf(text, sizeof text, "U+%04X", codepoint);
    return text;
}

// The sfnt signatures: TrueType, Apple TrueType, CFF OpenType, and a collection of them.
bool isSfnt(const unsigned char* data, std::size_t size) {
    // An sfnt header takes 12 bytes, and memcmp below reads the first 4.
    if (size < 12) return false;
    const char* tags[] = {"\x00\x01\x00\x00", "true", "OTTO", "ttcf"};
    // memcmp compares exactly 4 bytes, so the zero bytes inside the first tag still take part in
    // the comparison.
    return std::any_of(std::begin(tags), std::end(tags), [&](const char* tag) { return std::memcmp(data, tag, 4) == 0; });
}

// FreeType's own error for an allocation of ours that failed, which it reports like any other.
FT_Error outOfMemoryChecked(FT_Error error) {
    // Only allocation failure becomes an exception; any other error code is returned for the
    // caller to turn into a refusal.
    if (error == FT_Err_Out_Of_Memory) throw ut::OutOfMemory("Out of memory for FreeType");
    return error;
}

void* ftAlloc(FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); }
void ftFree(FT_Memory, void* block) { std::free(block); }
void* ftRealloc(FT_Memory, long, long newSize, void* block) { return std::realloc(block, static_cast<std::size_t>(newSize)); }

// A FreeType library set up as Dear ImGui's builder sets up its own: the default modules, no
// properties from the environment.
class Library {
public:
    Library() {
        memory.user = nullptr;
        memory.alloc = ftAlloc;
        memory.free = ftFree;
        memory.realloc = ftRealloc;
        // Default modules are added only when the library was created; otherwise library stays
        // null, and every caller checks for that before use.
        if (outOfMemoryChecked(FT_New_Library(&memory, &library)) == 0) FT_Add_Default_Modules(library);
        else library = nullptr;
    }
    ~Library() {
        if (library) FT_Done_Library(library);
    }
    // Copying is deleted because two copies would both call FT_Done_Library on the same handle.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    FT_Library library = nullptr;

private:
    // The memory record is handed to FreeType by pointer, so it lives inside the Library next to
    // the handle it serves.
    FT_MemoryRec_ memory{};
};

class Face {
public:
    // Every Face is declared after its Library so that it is destroyed first, while FreeType is
    // still open.
    ~Face() {
        if (face) FT_Done_Face(face);
    }
    FT_Face face = nullptr;
};

// Face `index` of the font at `pixelSize` px, sized as Dear ImGui sizes fonts (ascender to
// descender); empty when fine.
std::string openFace(FT_Library library, const unsigned char* data, std::size_t size, int index, float pixelSize,
                     Face& owner) {
    if (!isSfnt(data, size)) return "it is no TrueType or OpenType font";
    // This keeps the size within a positive 32-bit count before the FT_Long conversion below.
    if (size > 0x7fffffff) return "it is too large";
    // The negated test also refuses a NaN size, which fails both comparisons.
    if (!(pixelSize >= 1.0f && pixelSize <= 1000.0f)) return "the size is out of range";
    if (outOfMemoryChecked(FT_New_Memory_Face(library, data, FT_Long(size), index, &owner.face)) != 0)
        return "its tables are damaged or incomplete";
    FT_Face face = owner.face;
    if (!FT_IS_SCALABLE(face) || face->num_glyphs <= 0) return "it has no outline glyphs";
    if (outOfMemoryChecked(FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) return "it has no Unicode character map";
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    // The height is in 26.6 fixed point from whole pixels: 13.7 px becomes 13 * 64 = 832.
    request.height = FT_Long(pixelSize) * 64;
    if (outOfMemoryChecked(FT_Request_Size(face, &request)) != 0) return "it can't be scaled to " + std::to_string(int(pixelSize)) + " px";
    return std::string();
}

// The glyph `index` (of `codepoint`) loaded, styled and rendered into the face's glyph slot;
// empty when fine. `contours` gets the outline's count of contours.
std::string renderGlyph(FT_Face face, FT_UInt index, unsigned codepoint, unsigned flags, int limit, int& contours) {
    // FT_LOAD_NO_BITMAP skips embedded bitmaps, so the slot normally holds an outline, which is
    // checked on the next lines.
    if (outOfMemoryChecked(FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL)) != 0)
        return "the glyph of " + hex(codepoint) + " is damaged";
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return "the glyph of " + hex(codepoint) + " has no outline";
    // The contour count is taken before styling, so it reflects the font's own outline.
    contours = slot->outline.n_contours;
    // Bold and oblique are applied before the box is measured, so the size limit sees the final
    // shape.
    if (flags & boldFlag) FT_GlyphSlot_Embolden(slot);
    if (flags & obliqueFlag) FT_GlyphSlot_Oblique(slot);
    // Measured before rendering: a huge outline must not make a huge bitmap here.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // The box is in 26.6 units, so dividing by 64 gives pixels.
    const double width = (double(box.xMax) - double(box.xMin)) / 64.0, height = (double(box.yMax) - double(box.yMin)) / 64.0;
    if (!(width <= limit && height <= limit)) return "the glyph of " + hex(codepoint) + " is too large";
    if (outOfMemoryChecked(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) != 0) return "the glyph of " + hex(codepoint) + " can't be drawn";
    const FT_Bitmap& bitmap = slot->bitmap;
    // An empty bitmap, such as a space's, is accepted; any other must be 8-bit gray with a buffer,
    // as the pixel copy in renderSource expects.
    if (bitmap.width != 0 && bitmap.rows != 0 && (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer))
        return "the glyph of " + hex(codepoint) + " can't be drawn";
    // The rendered bitmap is checked as well, because the copies size their buffers from it.
    if (int(bitmap.width) > limit || int(bitmap.rows) > limit) return "the glyph of " + hex(codepoint) + " is too large";
    return std::string();
}

// Rounds a positive 26.6 value up to whole pixels: 640 gives 10, 641 gives 11.
int ceilPixels(FT_Pos value) { return int((value + 63) >> 6); }

} // namespace

// A 16 px font allows glyphs up to 4 * 16 + 64 = 128 px on each side.
int glyphSizeLimit(float pixelSize) { return int(4.0f * pixelSize) + 64; }

FontFit checkFont(const unsigned char* data, std::size_t size, float pixelSize, unsigned builderFlags) {
    FontFit fit;
    auto refuse = [&fit](std::string why) {
        // The fit is reset first, so a refusal never carries the widths or area of the glyphs that
        // passed.
        fit = FontFit();
        fit.refusal = std::move(why);
        return fit;
    };
    // A fresh library per call keeps the check independent of any other FreeType state.
    Library lib;
    if (!lib.library) return refuse("FreeType could not start");
    Face owner;
    std::string why = openFace(lib.library, data, size, 0, pixelSize, owner);
    if (!why.empty()) return refuse(std::move(why));
    FT_Face face = owner.face;

    const int limit = glyphSizeLimit(pixelSize);
    for (unsigned codepoint = firstAtlasCodepoint; codepoint <= lastAtlasCodepoint; ++codepoint) {
        const FT_UInt index = FT_Get_Char_Index(face, codepoint);
        // Text is drawn in printable ASCII: each of them must show, or the interface's text is lost.
        const bool needed = codepoint > 0x20 && codepoint < 0x7F;
        if (index == 0) {
            // A missing space or printable ASCII glyph refuses the font; a missing 0x7F to 0xFF
            // glyph is only skipped, as the atlas leaves it out too.
            if (needed || codepoint == 0x20) return refuse("it has no glyph for " + hex(codepoint));
            continue;
        }
        int contours = 0;
        why = renderGlyph(face, index, codepoint, builderFlags, limit, contours);
        if (!why.empty()) return refuse(std::move(why));
        // A printable glyph with no contours would render blank; the space is allowed to be empty.
        if (needed && contours <= 0) return refuse("its glyph for " + hex(codepoint) + " is empty");
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        fit.widestGlyph = std::max(fit.widestGlyph, int(bitmap.width));
        // Each bitmap is counted with one pixel of padding on each axis: a 10 x 12 glyph adds 11 *
        // 13 = 143.
        fit.glyphArea += (long long)(bitmap.width + 1) * (bitmap.rows + 1);
    }
    return fit;
}

namespace {

struct BuiltGlyph {
    unsigned codepoint = 0;
    int width = 0, height = 0, left = 0, top = 0;
    float advance = 0;
    std::vector<unsigned char> pixels;  // width * height, rows packed
    stbrp_rect rect{};
};

struct BuiltSource {
    std::vector<BuiltGlyph> glyphs;
    float ascent = 0, descent = 0;
};

// Renders the glyphs of one atlas source; a source FreeType can't open keeps no glyphs.
void renderSource(FT_Library library, ImFontAtlas& atlas, ImFontConfig& config, std::set<unsigned>& taken,
                  BuiltSource& out) {
    Face owner;
    // The size is floored here, and openFace truncates it as well, so source metrics and glyphs
    // use whole pixels.
    const float pixels = std::floor(config.SizePixels);
    if (!openFace(library, static_cast<const unsigned char*>(config.FontData), std::size_t(std::max(0, config.FontDataSize)),
                  config.FontNo, pixels, owner)
             .empty())
        return;
    FT_Face face = owner.face;
    // Ascent and descent are rounded up to whole pixels for ImFontAtlasBuildSetupFont.
    out.ascent = float(ceilPixels(face->size->metrics.ascender));
    out.descent = float(ceilPixels(face->size->metrics.descender));
    unsigned char multiply[256];
    // The lookup table is built only when the multiplier differs from 1; otherwise the pixels are
    // copied unchanged.
    const bool multiplied = config.RasterizerMultiply != 1.0f;
    if (multiplied) ImFontAtlasBuildMultiplyCalcLookupTable(multiply, config.RasterizerMultiply);
    const int limit = glyphSizeLimit(pixels);
    const ImWchar* ranges = config.GlyphRanges ? config.GlyphRanges : atlas.GetGlyphRangesDefault();
    // Ranges are pairs that end at a zero entry.
    for (; ranges[0] && ranges[1]; ranges += 2) {
        for (unsigned codepoint = ranges[0]; codepoint <= ranges[1] && codepoint <= IM_UNICODE_CODEPOINT_MAX; ++codepoint) {
            if (taken.count(codepoint)) continue;  // an earlier source of the same font has it
            const FT_UInt index = FT_Get_Char_Index(face, codepoint);
            int contours = 0;
            // Unlike checkFont, a glyph that is missing or fails to render is skipped here, so a
            // later source of the same font can supply it.
            if (index == 0 || !renderGlyph(face, index, codepoint, config.FontBuilderFlags, limit, contours).empty())
                continue;
            const FT_GlyphSlot slot = face->glyph;
            BuiltGlyph glyph;
            glyph.codepoint = codepoint;
            glyph.width = int(slot->bitmap.width);
            glyph.height = int(slot->bitmap.rows);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.advance = float(ceilPixels(slot->advance.x));
            glyph.pixels.resize(std::size_t(glyph.width) * std::size_t(glyph.height));
            for (int row = 0; row < glyph.height; ++row) {
                const int pitch = slot->bitmap.pitch;
                // With a negative pitch the rows are stored bottom-up: for 3 rows of pitch -p, row
                // 0 starts at buffer + 2p.
                const unsigned char* from = slot->bitmap.buffer + (pitch >= 0 ? row * pitch : (row - glyph.height + 1) * pitch);
                unsigned char* to = glyph.pixels.data() + std::size_t(row) * std::size_t(glyph.width);
                for (int x = 0; x < glyph.width; ++x) to[x] = multiplied ? multiply[from[x]] : from[x];
            }
            // A codepoint is marked only after its glyph is stored, so a failed glyph stays open
            // to later sources.
            taken.insert(codepoint);
            out.glyphs.push_back(std::move(glyph));
        }
        // The walk ends after a range that reaches IM_UNICODE_CODEPOINT_MAX; later pairs are not
        // read.
        if (ranges[1] >= IM_UNICODE_CODEPOINT_MAX) break;
    }
}

ut::OutOfMemory atlasOutOfMemory(int width, int height) {
    // The size is left out of the message while the atlas has no dimensions yet.
    if (width <= 0 || height <= 0) return ut::OutOfMemory("Out of memory for the font atlas");
    return ut::OutOfMemory("Out of memory for the font atlas of " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels");
}

// Dear ImGui's allocator made to throw where it would return null, for as long as this lives; the
// one in place before is what allocates and frees.
class CheckedImGuiAllocations {
public:
    explicit CheckedImGuiAllocations(const ImFontAtlas& atlas) : atlas(atlas) {
        // The allocator in place before is saved so that checkedAlloc can call it and the
        // destructor can put it back.
        ImGui::GetAllocatorFunctions(&alloc, &release, &user);
        ImGui::SetAllocatorFunctions(checkedAlloc, release, this);
    }
    ~CheckedImGuiAllocations() { ImGui::SetAllocatorFunctions(alloc, release, user); }
    CheckedImGuiAllocations(const CheckedImGuiAllocations&) = delete;
    CheckedImGuiAllocations& operator=(const CheckedImGuiAllocations&) = delete;

private:
    static void* checkedAlloc(std::size_t size, void* self) {
        auto* checked = static_cast<CheckedImGuiAllocations*>(self);
        void* block = checked->alloc(size, checked->user);
        // A null result for a zero-byte request passes through; any other null result becomes an
        // exception sized from the atlas.
        if (!block && size) throw atlasOutOfMemory(checked->atlas.TexWidth, checked->atlas.TexHeight);
        return block;
    }

    const ImFontAtlas& atlas;
    ImGuiMemAllocFunc alloc = nullptr;
    ImGuiMemFreeFunc release = nullptr;
    void* user = nullptr;
};

// Dear ImGui's atlas build with FreeType: every glyph has a block of its own, whatever its size.
bool buildAtlas(ImFontAtlas* atlas) {
    IM_ASSERT(atlas->ConfigData.Size > 0);
    // The texture state is reset before rendering, so a failed build leaves no stale size or
    // pixels.
    ImFontAtlasBuildInit(atlas);
    atlas->TexID = ImTextureID(nullptr);
    atlas->TexWidth = atlas->TexHeight = 0;
    atlas->TexUvScale = ImVec2(0.0f, 0.0f);
    atlas->TexUvWhitePixel = ImVec2(0.0f, 0.0f);
    atlas->ClearTexData();
    Library lib;
    if (!lib.library) return false;

    std::vector<BuiltSource> sources(std::size_t(atlas->ConfigData.Size));
    // Each destination font has one set of taken codepoints, so sources merged into the same font
    // share it.
    std::map<ImFont*, std::set<unsigned>> taken;
    const int padding = atlas->TexGlyphPadding;
    long long area = 0;
    int widest = 0;
    for (int i = 0; i < atlas->ConfigData.Size; ++i) {
        ImFontConfig& config = atlas->ConfigData[i];
        IM_ASSERT(config.DstFont && (!config.DstFont->IsLoaded() || config.DstFont->ContainerAtlas == atlas));
        renderSource(lib.library, *atlas, config, taken[config.DstFont], sources[std::size_t(i)]);
        for (BuiltGlyph& glyph : sources[std::size_t(i)].glyphs) {
            // Empty glyphs get 0 x 0 rects; padding is added only to glyphs with pixels.
            glyph.rect.w = glyph.width ? glyph.width + padding : 0;
            glyph.rect.h = glyph.height ? glyph.height + padding : 0;
            area += (long long)glyph.rect.w * glyph.rect.h;
            widest = std::max(widest, glyph.rect.w);
        }
    }

    // Dear ImGui's choice of width, widened until the widest glyph fits.
    const int root = int(std::sqrt(double(area))) + 1;
    // The width follows the square root of the total area: an area of 1,000,000 gives a root of
    // 1001, which is at least 716.8 but below 1433.6, so the width is 1024.
    int width = atlas->TexDesiredWidth > 0 ? atlas->TexDesiredWidth
                : root >= 4096 * 0.7 ? 4096 : root >= 2048 * 0.7 ? 2048 : root >= 1024 * 0.7 ? 1024 : 512;
    while (width < widest + padding) width *= 2;
    constexpr int maxHeight = 1024 * 32;
    // One node per column of the packable width, as stb_rect_pack expects for full packing
    // quality.
    std::vector<stbrp_node> nodes(std::size_t(width - padding));
    stbrp_context packer;
    // The height is capped at 32768 px; glyphs that don't fit stay unpacked and are skipped when
    // copying.
    stbrp_init_target(&packer, width - padding, maxHeight - padding, nodes.data(), int(nodes.size()));
    // Custom rects are packed first, so they claim their space before the glyphs and their height
    // counts too.
    ImFontAtlasBuildPackCustomRects(atlas, &packer);
    int height = 0;
    for (int i = 0; i < atlas->CustomRects.Size; ++i)
        if (atlas->CustomRects[i].IsPacked()) height = std::max(height, atlas->CustomRects[i].Y + atlas->CustomRects[i].Height);
    for (BuiltSource& source : sources) {
        if (source.glyphs.empty()) continue;
        std::vector<stbrp_rect> rects;
        for (const BuiltGlyph& glyph : source.glyphs) rects.push_back(glyph.rect);
        stbrp_pack_rects(&packer, rects.data(), int(rects.size()));
        for (std::size_t g = 0; g < rects.size(); ++g) {
            source.glyphs[g].rect = rects[g];
            if (rects[g].was_packed) height = std::max(height, rects[g].y + rects[g].h);
        }
    }
    atlas->TexWidth = width;
    // Without the flag the height is rounded up to a power of two: 300 px gives 512.
    atlas->TexHeight = (atlas->Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) ? height + 1 : ImUpperPowerOfTwo(height);
    atlas->TexUvScale = ImVec2(1.0f / float(atlas->TexWidth), 1.0f / float(atlas->TexHeight));
    // When prepareAtlasPixels runs this build, IM_ALLOC goes through checkedAlloc, which throws
    // before the null test below.
    atlas->TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(std::size_t(atlas->TexWidth) * std::size_t(atlas->TexHeight)));
    if (!atlas->TexPixelsAlpha8) throw atlasOutOfMemory(atlas->TexWidth, atlas->TexHeight);
    // The texture is zeroed so the padding and gaps stay transparent.
    std::memset(atlas->TexPixelsAlpha8, 0, std::size_t(atlas->TexWidth) * std::size_t(atlas->TexHeight));

    for (int i = 0; i < atlas->ConfigData.Size; ++i) {
        ImFontConfig& config = atlas->ConfigData[i];
        BuiltSource& source = sources[std::size_t(i)];
        ImFont* font = config.DstFont;
        ImFontAtlasBuildSetupFont(atlas, font, &config, source.ascent, source.descent);
        // Adding the rounded ascent puts y0 relative to the line's top: with top 12 and ascent 15,
        // y0 is 3.
        const float offsetX = config.GlyphOffset.x, offsetY = config.GlyphOffset.y + float(IM_ROUND(font->Ascent));
        int added = 0;
        for (const BuiltGlyph& glyph : source.glyphs) {
            if (!glyph.rect.was_packed) continue;
            // Each rect holds the padding before its glyph, so the pixels start that far inside
            // it.
            const int tx = glyph.rect.x + padding, ty = glyph.rect.y + padding;
            for (int row = 0; row < glyph.height; ++row)
                std::memcpy(atlas->TexPixelsAlpha8 + std::size_t(ty + row) * std::size_t(atlas->TexWidth) + std::size_t(tx),
                            glyph.pixels.data() + std::size_t(row) * std::size_t(glyph.width), std::size_t(glyph.width));
            const float x0 = float(glyph.left) + offsetX, y0 = float(-glyph.top) + offsetY;
            font->AddGlyph(&config, ImWchar(glyph.codepoint), x0, y0, x0 + float(glyph.width), y0 + float(glyph.height),
                           float(tx) / float(atlas->TexWidth), float(ty) / float(atlas->TexHeight),
                           float(tx + glyph.width) / float(atlas->TexWidth), float(ty + glyph.height) / float(atlas->TexHeight),
                           glyph.advance);
            ++added;
        }
        // A font without glyphs would leave Dear ImGui no fallback glyph: it gets an empty space.
        if (added == 0 && font->Glyphs.empty())
            font->AddGlyph(&config, ImWchar(' '), 0, 0, 0, 0, 0, 0, 0, 0, std::max(1.0f, std::floor(config.SizePixels) / 4));
    }
    ImFontAtlasBuildFinish(atlas);
    return true;
}

} // namespace

void prepareAtlasPixels(ImFontAtlas& atlas) {
    // Once the RGBA pixels exist, nothing is built or allocated again.
    if (atlas.IsBuilt() && atlas.TexPixelsRGBA32) return;
    CheckedImGuiAllocations checked(atlas);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // GetTexDataAsRGBA32 builds the atlas when needed and converts it; only its side effects are
    // wanted, and the out-values are unused.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
}

const ImFontBuilderIO* freeTypeAtlasBuilder() {
    // One builder object is created once and shared by every atlas that uses it.
    static const ImFontBuilderIO builder = {buildAtlas};
    return &builder;
}

std::shared_ptr<const FontFileBytes> FontFileCache::read(const std::string& path, std::string& why) {
    ut::CheckedFile file(path, fontFile);
    if (!file.isOpen()) {
        why = file.why();
        return nullptr;
    }
    const struct stat& info = file.info();
    // The identity changes when the file is replaced or rewritten, so a kept copy is reused only
    // for the same contents.
    const FontFileBytes::Identity identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                                           info.st_mtim.tv_nsec};
    auto known = files.find(identity);
    // A known file is returned without reading its bytes again.
    if (known != files.end()) return known->second;

    // A new read is not stored; it enters the cache only through keep.
    auto read = std::make_shared<FontFileBytes>();
    read->identity = identity;
    if (!file.readAll(read->bytes)) {
        why = file.why();
        return nullptr;
    }
    if (read->bytes.empty()) {
        why = "it is empty";
        return nullptr;
    }
    return read;
}

void FontFileCache::keep(const std::shared_ptr<const FontFileBytes>& file) {
    // emplace leaves an existing entry in place, so the first kept copy of an identity stays and a
    // null pointer is ignored.
    if (file) files.emplace(file->identity, file);
}

std::size_t FontFileCache::bytes() const {
    std::size_t total = 0;
    for (const auto& entry : files) total += entry.second->bytes.size();
    return total;
}
