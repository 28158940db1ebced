#include "ui/FontFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned boldFlag = 1u << 5, obliqueFlag = 1u << 6;  // ImGuiFreeTypeBuilderFlags

std::string hex(unsigned codepoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", codepoint);
    return text;
}

// The sfnt signatures: TrueType, Apple TrueType, CFF OpenType, and a collection of them.
bool isSfnt(const unsigned char* data, std::size_t size) {
    if (size < 12) return false;
    const char* tags[] = {"\x00\x01\x00\x00", "true", "OTTO", "ttcf"};
    return std::any_of(std::begin(tags), std::end(tags), [&](const char* tag) { return std::memcmp(data, tag, 4) == 0; });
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
        if (FT_New_Library(&memory, &library) == 0) FT_Add_Default_Modules(library);
        else library = nullptr;
    }
    ~Library() {
        if (library) FT_Done_Library(library);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    FT_Library library = nullptr;

private:
    FT_MemoryRec_ memory{};
};

class Face {
public:
    ~Face() {
        if (face) FT_Done_Face(face);
    }
    FT_Face face = nullptr;
};

// The glyph of `codepoint` loaded, styled and rendered as the builder does it; empty when fine.
// `contours` gets the outline's count of contours.
std::string renderGlyph(FT_Face face, FT_UInt index, unsigned codepoint, unsigned flags, int limit, FontFit& fit,
                        int& contours) {
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0)
        return "the glyph of " + hex(codepoint) + " is damaged";
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return "the glyph of " + hex(codepoint) + " has no outline";
    contours = slot->outline.n_contours;
    if (flags & boldFlag) FT_GlyphSlot_Embolden(slot);
    if (flags & obliqueFlag) FT_GlyphSlot_Oblique(slot);
    // Measured before rendering: a huge outline must not make a huge bitmap here.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const double width = (double(box.xMax) - double(box.xMin)) / 64.0, height = (double(box.yMax) - double(box.yMin)) / 64.0;
    if (!(width <= limit && height <= limit)) return "the glyph of " + hex(codepoint) + " is too large";
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return "the glyph of " + hex(codepoint) + " can't be drawn";
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && (bitmap.width != 0 || bitmap.rows != 0))
        return "the glyph of " + hex(codepoint) + " can't be drawn";
    if (int(bitmap.width) > limit || int(bitmap.rows) > limit) return "the glyph of " + hex(codepoint) + " is too large";
    if ((long long)bitmap.width * bitmap.rows > maxGlyphPixels)
        return "the glyph of " + hex(codepoint) + " is too large at this size";
    fit.widestGlyph = std::max(fit.widestGlyph, int(bitmap.width));
    fit.glyphArea += (long long)(bitmap.width + 1) * (bitmap.rows + 1);
    return std::string();
}

} // namespace

int glyphSizeLimit(float pixelSize) { return int(4.0f * pixelSize) + 64; }

FontFit checkFont(const unsigned char* data, std::size_t size, float pixelSize, unsigned builderFlags) {
    FontFit fit;
    auto refuse = [&fit](std::string why) {
        fit = FontFit();
        fit.refusal = std::move(why);
        return fit;
    };
    if (!isSfnt(data, size)) return refuse("it is no TrueType or OpenType font");
    if (size > 0x7fffffff) return refuse("it is too large");
    if (!(pixelSize >= 1.0f && pixelSize <= 1000.0f)) return refuse("the size is out of range");
    Library lib;
    if (!lib.library) return refuse("FreeType could not start");
    Face owner;
    if (FT_New_Memory_Face(lib.library, data, FT_Long(size), 0, &owner.face) != 0)
        return refuse("its tables are damaged or incomplete");
    FT_Face face = owner.face;
    if (!FT_IS_SCALABLE(face) || face->num_glyphs <= 0) return refuse("it has no outline glyphs");
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return refuse("it has no Unicode character map");
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = FT_Long(pixelSize) * 64;
    if (FT_Request_Size(face, &request) != 0) return refuse("it can't be scaled to " + std::to_string(int(pixelSize)) + " px");

    const int limit = glyphSizeLimit(pixelSize);
    for (unsigned codepoint = firstAtlasCodepoint; codepoint <= lastAtlasCodepoint; ++codepoint) {
        const FT_UInt index = FT_Get_Char_Index(face, codepoint);
        // Text is drawn in printable ASCII: each of them must show, or the interface's text is lost.
        const bool needed = codepoint > 0x20 && codepoint < 0x7F;
        if (index == 0) {
            if (needed || codepoint == 0x20) return refuse("it has no glyph for " + hex(codepoint));
            continue;
        }
        int contours = 0;
        std::string why = renderGlyph(face, index, codepoint, builderFlags, limit, fit, contours);
        if (!why.empty()) return refuse(std::move(why));
        if (needed && contours <= 0)
            return refuse("its glyph for " + hex(codepoint) + " is empty");
    }
    return fit;
}

std::shared_ptr<const std::vector<unsigned char>> FontFileCache::read(const std::string& path, std::string& why) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "it is a folder" : "it is no regular file";
        return nullptr;
    }
    const Identity identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    auto known = files.find(identity);
    if (known != files.end()) return known->second;

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = std::strerror(errno);
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<unsigned char>>(static_cast<std::size_t>(info.st_size));
    // The size stat gave; a file that changes meanwhile is read as far as it goes.
    bytes->resize(std::fread(bytes->data(), 1, bytes->size(), file));
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        why = "it could not be read";
        return nullptr;
    }
    if (bytes->empty()) {
        why = "it is empty";
        return nullptr;
    }
    files.emplace(identity, bytes);
    return bytes;
}
