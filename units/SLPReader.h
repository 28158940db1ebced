#pragma once
// SLP sprite files: every frame of a file decoded into one RGBA atlas surface, one SpriteRect per
// frame. The reader works on the file's bytes in memory through bounds-checked cursors, so that a
// truncated or hostile file can only end rows early or fail the read with an error.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "units/SpriteRect.h"

namespace slp {

constexpr uint32_t kShadowMarker = 0x64000000u;  // R = G = B = 0, A = 100
constexpr uint16_t kEmptyRow = 0x8000;           // outline value of a row without pixels
constexpr size_t kHeaderSize = 32;
constexpr size_t kFrameInfoSize = 32;
// Colour of palette indices past the palette's end: opaque magenta, easy to spot.
constexpr SDL_Color kMissingColor = {255, 0, 255, 255};
// Each kind of decoding problem is logged this many times per file, then summed up once.
constexpr int kMaxLogLinesPerKind = 8;

constexpr int kPaletteRaw32 = -1;
constexpr int kPaletteMissing = -2;

struct FrameInfo {
    uint32_t commandTableOffset = 0;
    uint32_t outlineTableOffset = 0;
    uint32_t paletteOffset = 0;
    uint32_t properties = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
};

// Largest side of the atlas; the caller passes the GL texture size limit.
struct Limits {
    int64_t maxAtlasSide = 16384;
};


// Little-endian reads that fail instead of running past the end.
class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool seek(uint64_t pos) {
        if (pos > size_) {
            pos_ = size_;
            return false;
        }
        pos_ = static_cast<size_t>(pos);
        return true;
    }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* here() const { return data_ + pos_; }
    void advance(size_t n) { pos_ += n < remaining() ? n : remaining(); }
    bool u8(uint8_t& v) {
        if (pos_ >= size_) return false;
        v = data_[pos_++];
        return true;
    }
    bool u16(uint16_t& v) {
        if (remaining() < 2) return false;
        v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (remaining() < 4) return false;
        v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
            uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool i32(int32_t& v) {
        uint32_t u;
        if (!u32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Counts the non-fatal problems of one file and keeps their log lines few.
struct DecodeLog {
    uint64_t droppedPixels = 0;
    uint64_t unimplementedCommands = 0;
    void pixelOutside(uint64_t count = 1);
    void unimplementedCommand();
    void flush();  // one summary line per kind that went past the limit
};

// Palette colours already mapped to the atlas format; entries past the palette's end hold
// kMissingColor.
struct MappedPalette {
    uint32_t colors[256];
};
MappedPalette mapPalette(const SDL_Palette& palette, const SDL_PixelFormat& format);

// Index in slpPalettes chosen by a frame's properties, kPaletteRaw32 for 7, else kPaletteMissing.
int paletteIndexForProperties(uint32_t properties);

// Header and frame table, checked against the file before anything is allocated for them: the
// frame count fits the file, sizes are not negative, and both tables of every frame lie inside it.
// std::runtime_error naming the file and the field otherwise.
std::vector<FrameInfo> readFrames(const uint8_t* data, size_t size, const std::string& path);

// Places the frames left to right in about ten rows; returns the atlas width and height.
struct AtlasLayout {
    std::vector<SpriteRect> rects;
    int64_t width = 0;
    int64_t height = 0;
};
AtlasLayout layoutAtlas(const std::vector<FrameInfo>& frames);

// Decodes one row's commands from the cursor into the atlas, from pixel (x, y) rightwards. The row
// ends at its end command, at the end of the data, or when `budget` bytes have been read; returns
// false in that last case.
bool decodeSLPRow(SDL_Surface& atlas, const MappedPalette& palette, ByteCursor& cursor, int32_t x, int32_t y,
                  DecodeLog& log, uint64_t& budget);

// The whole file from memory, with the given palette table; appends one rect per frame to `rects`.
// A file without frames, or whose frames hold no pixels, gives an atlas without pixels (0 wide or high).
std::shared_ptr<SDL_Surface> decodeSLP(const uint8_t* data, size_t size, const std::string& path,
                                       const std::vector<std::shared_ptr<SDL_Palette>>& palettes,
                                       std::vector<SpriteRect>& rects, const Limits& limits = Limits());

// Fills slpPalettes when empty, reads the file at `path` and decodes it with the GL texture limit.
// std::runtime_error "Error loading SLP file <path>" when it can't be opened, with the reason when
// the file check refuses it.
std::shared_ptr<SDL_Surface> readSLP(const std::string& path, std::vector<SpriteRect>& rects);

} // namespace slp
