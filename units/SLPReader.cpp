/*
 * Decodes an SLP file into one RGBA atlas surface plus the sprite rects of its frames. readFrames
 * reads and bounds-checks the frame headers, and layoutAtlas places the frames in rows. decodeSLP
 * then maps each needed palette to the atlas format and runs every frame row's command stream
 * through decodeSLPRow. RowWriter clips writes to their atlas row, and DecodeLog caps repeated
 * error lines, reporting the rest as counts when flushed. readSLP loads the shared palette table,
 * reads the file and bounds the atlas by the GL texture size when a context is current.
 */
#include "units/SLPReader.h"

#include <algorithm>
#include <stdexcept>

#include "core/globals.h"
#include "engine/CheckedFile.h"
#include "engine/GLContext.h"
#include "engine/GLObject.h"
#include "engine/ut.h"
#include "units/SLPPalette.h"

namespace slp {

namespace {

std::string errorPrefix(const std::string& path) {
    // The trailing newline puts the reason on its own line under the path.
    return "Error when processing SLP: " + ut::shownPath(path) + " \n";
}

// One row of the atlas; every write is clipped to it, and what falls outside is only counted.
class RowWriter {
public:
    RowWriter(SDL_Surface& atlas, int32_t y, DecodeLog& log) : log_(log) {
        // A row outside the atlas, or a surface without pixels, leaves row_ null and width_ 0.
        // Every clip then finds nothing inside, and the row is only counted, never written.
        if (atlas.pixels && y >= 0 && y < atlas.h) {
            row_ = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(atlas.pixels) + int64_t(y) * atlas.pitch);
            width_ = atlas.w;
        }
    }

    // Clips [x, x + n) to the row; returns the first index inside and the count inside.
    void clip(int64_t x, int64_t n, int64_t& first, int64_t& inside) const {
        const int64_t lo = std::max<int64_t>(x, 0);
        // x -3, n 10 on a row 5 wide gives first 0 and inside 5; the other 5 pixels go to the log.
        const int64_t hi = std::min<int64_t>(x + n, width_);
        first = lo;
        inside = hi > lo ? hi - lo : 0;
        if (inside < n) log_.pixelOutside(uint64_t(n - inside));
    }

    void fill(int64_t x, int64_t n, uint32_t value) {
        int64_t first, inside;
        clip(x, n, first, inside);
        if (inside == 0) return;
        std::fill(row_ + first, row_ + first + inside, value);
    }

    void colors(int64_t x, const uint8_t* indices, int64_t n, const MappedPalette& palette) {
        int64_t first, inside;
        clip(x, n, first, inside);
        if (inside == 0) return;
        // Skips the indices left of the row: with x -3, drawing starts at the fourth index.
        const uint8_t* src = indices + (first - x);
        for (int64_t i = 0; i < inside; ++i) row_[first + i] = palette.colors[src[i]];
    }

    void players(int64_t x, const uint8_t* indices, int64_t n) {
        int64_t first, inside;
        clip(x, n, first, inside);
        if (inside == 0) return;
        const uint8_t* src = indices + (first - x);
        for (int64_t i = 0; i < inside; ++i) row_[first + i] = playerMarker(src[i]);
    }

    // Subtracting 1 as unsigned wraps index 0 to 0xFFFFFFFF.
    static uint32_t playerMarker(uint8_t index) { return uint32_t(index) - 1u; }

private:
    DecodeLog& log_;
    uint32_t* row_ = nullptr;
    int64_t width_ = 0;
};

// Count of the short commands: the high nibble, or the next byte when that is 0.
bool nibbleCount(uint8_t c, ByteCursor& in, int64_t& n) {
    // 0x37 gives a count of 3; 0x07 takes its count from the next byte, up to 255.
    n = c >> 4;
    if (n != 0) return true;
    uint8_t b;
    if (!in.u8(b)) return false;
    n = b;
    return true;
}

} // namespace

void DecodeLog::pixelOutside(uint64_t count) {
    // One log line per pixel until the limit, then only counting; flush reports the surplus.
    for (; count > 0 && droppedPixels < uint64_t(kMaxLogLinesPerKind); --count) {
        ++droppedPixels;
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Trying to set a pixel outside of the surface");
    }
    droppedPixels += count;
}

void DecodeLog::unimplementedCommand() {
    if (unimplementedCommands < uint64_t(kMaxLogLinesPerKind))
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Error - unimplemented SLP command");
    ++unimplementedCommands;
}

// Reports in one line each how far each count went past the limit, then resets both so the log
// starts clean. decodeSLP calls it on every exit.
void DecodeLog::flush() {
    const uint64_t limit = kMaxLogLinesPerKind;
    if (droppedPixels > limit)
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Trying to set a pixel outside of the surface (%llu more times)",
                     static_cast<unsigned long long>(droppedPixels - limit));
    if (unimplementedCommands > limit)
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Error - unimplemented SLP command (%llu more times)",
                     static_cast<unsigned long long>(unimplementedCommands - limit));
    droppedPixels = 0;
    unimplementedCommands = 0;
}

MappedPalette mapPalette(const SDL_Palette& palette, const SDL_PixelFormat& format) {
    MappedPalette mapped;
    const uint32_t missing = SDL_MapRGBA(&format, kMissingColor.r, kMissingColor.g, kMissingColor.b, 255);
    // All 256 entries are filled, indices past ncolors with the missing colour, so any byte a
    // command reads is a valid index. Alpha is always 255.
    for (int i = 0; i < 256; ++i) {
        if (i < palette.ncolors && palette.colors) {
            const SDL_Color& c = palette.colors[i];
            mapped.colors[i] = SDL_MapRGBA(&format, c.r, c.g, c.b, 255);
        } else {
            mapped.colors[i] = missing;
        }
    }
    return mapped;
}

// Only these property values pick a palette: 0, 16 and 24 pick table 0, and 0x10000 to 0x60000
// pick tables 1 to 6. 7 and every other value are marked for decodeSLP to refuse.
int paletteIndexForProperties(uint32_t properties) {
    switch (properties) {
    case 0:
    case 16:
    case 24: return 0;
    case 0x10000: return 1;
    case 0x20000: return 2;
    case 0x30000: return 3;
    case 0x40000: return 4;
    case 0x50000: return 5;
    case 0x60000: return 6;
    case 7: return kPaletteRaw32;
    default: return kPaletteMissing;
    }
}

std::vector<FrameInfo> readFrames(const uint8_t* data, size_t size, const std::string& path) {
    if (size < kHeaderSize) throw std::runtime_error(errorPrefix(path) + "the file is too short for its header");
    ByteCursor in(data, size);
    in.seek(4);
    int32_t frameCount = 0;
    // The frame count is the int32 at byte 4; the size check above keeps this read inside the
    // data.
    in.i32(frameCount);
    if (frameCount < 0)
        throw std::runtime_error(errorPrefix(path) + "negative frame count " + std::to_string(frameCount));
    // Computed in 64 bits so a huge count can't wrap; size - kHeaderSize can't underflow after the
    // first check.
    if (uint64_t(frameCount) * kFrameInfoSize > size - kHeaderSize)
        throw std::runtime_error(errorPrefix(path) + "frame count " + std::to_string(frameCount) +
                                 " does not fit in the file");

    std::vector<FrameInfo> frames(static_cast<size_t>(frameCount));
    in.seek(kHeaderSize);
    for (int32_t i = 0; i < frameCount; ++i) {
        FrameInfo& f = frames[size_t(i)];
        in.u32(f.commandTableOffset);
        in.u32(f.outlineTableOffset);
        in.u32(f.paletteOffset);
        in.u32(f.properties);
        in.i32(f.width);
        in.i32(f.height);
        in.i32(f.anchorX);
        in.i32(f.anchorY);
        const std::string frame = "frame " + std::to_string(i);
        if (f.width < 0 || f.height < 0)
            throw std::runtime_error(errorPrefix(path) + frame + " has a negative size " + std::to_string(f.width) +
                                     " x " + std::to_string(f.height));
        // Each table holds 4 bytes a row (two uint16 outline sides, or one uint32 offset), summed
        // in 64 bits.
        const uint64_t tableBytes = 4 * uint64_t(f.height);
        if (f.outlineTableOffset + tableBytes > size)
            throw std::runtime_error(errorPrefix(path) + frame + ": outline table outside the file");
        if (f.commandTableOffset + tableBytes > size)
            throw std::runtime_error(errorPrefix(path) + frame + ": row offset table outside the file");
    }
    return frames;
}

AtlasLayout layoutAtlas(const std::vector<FrameInfo>& frames) {
    AtlasLayout layout;
    layout.rects.reserve(frames.size());
    const uint32_t frameCount = static_cast<uint32_t>(frames.size());
    uint32_t row = 0;
    int64_t x = 0, y = 0, rowHeight = 0, maxRowWidth = 0;
    for (uint32_t i = 0; i < frameCount; ++i) {
        const FrameInfo& f = frames[i];
        // A row breaks where i reaches a tenth, two tenths and so on of the count, at most once a
        // frame. 25 frames give rows of 2, 3, 2, 3 frames. Under 10 frames the first threshold is
        // 0, so every frame starts a row of its own.
        const uint32_t threshold = (frameCount * (row + 1)) / 10;
        if (i >= threshold) {
            ++row;
            maxRowWidth = std::max(maxRowWidth, x);
            y += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        layout.rects.push_back(SpriteRect{static_cast<int32_t>(x), static_cast<int32_t>(y), f.width, f.height,
                                          f.anchorX, f.anchorY});
        rowHeight = std::max<int64_t>(rowHeight, f.height);
        x += f.width;
    }
    layout.width = std::max(maxRowWidth, x);
    // Height is the last row's top plus its tallest frame; width is the widest row, the last one
    // included.
    layout.height = y + rowHeight;
    return layout;
}

bool decodeSLPRow(SDL_Surface& atlas, const MappedPalette& palette, ByteCursor& cursor, int32_t startX, int32_t y,
                  DecodeLog& log, uint64_t& budget) {
    // The row reads from a window of the data no longer than the remaining budget.
    const bool capped = budget < cursor.remaining();
    // When the budget is below the data left, the row sees only that many bytes, so no row can
    // read beyond what the whole decode may still spend.
    ByteCursor in(cursor.here(), capped ? size_t(budget) : cursor.remaining());
    RowWriter out(atlas, y, log);
    int64_t x = startX;
    bool ended = false;

    for (;;) {
        uint8_t c;
        if (!in.u8(c)) break;
        const uint8_t low = c & 0x0F;
        if (low == 0x0F) {
            ended = true;
            break;
        }
        // Each low nibble has one branch. 0, 4, 8 and C count pixels in the upper six bits (0 to
        // 63). 2 takes a 12-bit count from its high nibble and the next byte. 6 is a player-index
        // block with a nibble count.
        if ((c & 0x03) == 0 || low == 0x02 || low == 0x06) {
            // Pixel blocks: one index per pixel.
            int64_t n;
            if ((c & 0x03) == 0) {
                n = c >> 2;
            } else if (low == 0x02) {
                uint8_t b;
                if (!in.u8(b)) break;
                // For example, 0x12 followed by 5 gives 256 + 5 = 261 pixels.
                n = (int64_t(c & 0xF0) << 4) + b;
            } else if (!nibbleCount(c, in, n)) {
                break;
            }
            // A block cut short by the end of the window is drawn as far as its data goes, then
            // the row stops.
            const int64_t available = std::min<int64_t>(n, int64_t(in.remaining()));
            if (low == 0x06)
                out.players(x, in.here(), available);
            else
                out.colors(x, in.here(), available, palette);
            in.advance(size_t(available));
            if (available < n) break;
            x += n;
        } else if ((c & 0x03) == 1) {
            int64_t n = c >> 2;
            if (n == 0) {
                uint8_t b;
                if (!in.u8(b)) break;
                n = b;
            }
            x += n;
        } else if (low == 0x03) {
            uint8_t b;
            if (!in.u8(b)) break;
            x += (int64_t(c & 0xF0) << 4) + b;
        } else if (low == 0x07 || low == 0x0A) {
            int64_t n;
            uint8_t index;
            if (!nibbleCount(c, in, n) || !in.u8(index)) break;
            out.fill(x, n, low == 0x07 ? palette.colors[index] : RowWriter::playerMarker(index));
            x += n;
        } else if (low == 0x0B) {
            int64_t n;
            if (!nibbleCount(c, in, n)) break;
            out.fill(x, n, kShadowMarker);
            x += n;
        } else {  // low == 0x0E: extended commands
            // 40 and 60 step one pixel, and 50 and 70 step by the next byte. 80 to A0 are logged
            // as unimplemented, and any other high nibble is passed over. The goto leaves both the
            // switch and the loop when the byte is missing.
            switch (c & 0xF0) {
            case 0x40:
            case 0x60: x += 1; break;
            case 0x50:
            case 0x70: {
                uint8_t b;
                if (!in.u8(b)) goto done;
                x += b;
                break;
            }
            case 0x80:
            case 0x90:
            case 0xA0: log.unimplementedCommand(); break;
            default: break;
            }
        }
    }
done:
    // Bytes read are charged to the budget, and the caller's cursor moves past them.
    budget -= in.position();
    cursor.advance(in.position());
    // False only when a capped window ran out without an end marker, which decodeSLP reports as
    // reading far more than the file holds.
    return ended || !capped || in.remaining() > 0;
}

std::shared_ptr<SDL_Surface> decodeSLP(const uint8_t* data, size_t size, const std::string& path,
                                       const std::vector<std::shared_ptr<SDL_Palette>>& palettes,
                                       std::vector<SpriteRect>& rects, const Limits& limits) {
    const std::vector<FrameInfo> frames = readFrames(data, size, path);
    const AtlasLayout layout = layoutAtlas(frames);
    // Checked before any rect is appended or surface made, so a refused size adds nothing to
    // rects.
    if (layout.width > limits.maxAtlasSide || layout.height > limits.maxAtlasSide)
        throw std::runtime_error(errorPrefix(path) + "an atlas of " + std::to_string(layout.width) + " x " +
                                 std::to_string(layout.height) + " pixels exceeds the texture size limit of " +
                                 std::to_string(limits.maxAtlasSide));
    rects.insert(rects.end(), layout.rects.begin(), layout.rects.end());

    std::shared_ptr<SDL_Surface> atlas = ut::createRGBASurface(int(layout.width), int(layout.height));
    if (!atlas) ut::throwSDLError(errorPrefix(path) + "can't create the atlas surface: ");

    // Rows may share their command streams; this bounds the work of overlapping ones.
    uint64_t budget = 16 * uint64_t(size) + 4 * uint64_t(layout.width) * uint64_t(layout.height) + 4096;
    // For the budget just set: a 10000-byte file with a 100 x 100 atlas allows 160000 + 40000 +
    // 4096 = 204096 command bytes for all rows together.
    DecodeLog log;
    struct Flush {
        DecodeLog& log;
        // Flushes the log on every way out of decodeSLP, exceptions included.
        ~Flush() { log.flush(); }
    } flushAtEnd{log};

    std::vector<std::unique_ptr<MappedPalette>> mapped(palettes.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameInfo& f = frames[i];
        const SpriteRect& r = layout.rects[i];
        const int index = paletteIndexForProperties(f.properties);
        if (index == kPaletteRaw32)
            throw std::runtime_error("Error when processing SLP palette: raw 32-bits values not supported yet");
        if (index == kPaletteMissing || size_t(index) >= palettes.size() || !palettes[size_t(index)])
            throw std::runtime_error(errorPrefix(path) + "Couldn't read palette " + std::to_string(f.properties));
        auto& pal = mapped[size_t(index)];
        // Each palette is mapped on first use and reused by later frames on the same index.
        if (!pal) pal = std::make_unique<MappedPalette>(mapPalette(*palettes[size_t(index)], *atlas->format));

        ByteCursor outline(data, size), offsets(data, size);
        outline.seek(f.outlineTableOffset);
        offsets.seek(f.commandTableOffset);
        for (int32_t row = 0; row < f.height; ++row) {
            uint16_t left = 0, right = 0;
            uint32_t offset = 0;
            outline.u16(left);
            outline.u16(right);
            offsets.u32(offset);
            if (left == kEmptyRow || right == kEmptyRow) continue;
            ByteCursor stream(data, size);
            if (!stream.seek(offset)) continue;
            // A row starts at the frame's place in the atlas plus its left outline.
            if (!decodeSLPRow(*atlas, *pal, stream, r.x + int32_t(left), r.y + row, log, budget))
                throw std::runtime_error(errorPrefix(path) + "the row commands read far more data than the file holds");
        }
    }
    return atlas;
}

std::shared_ptr<SDL_Surface> readSLP(const std::string& path, std::vector<SpriteRect>& rects) {
    // The palettes come first, so a broken palette file is reported before the SLP is read.
    fillSLPPalettes();
    ut::CheckedFile file(path, ut::slpFile);
    std::vector<uint8_t> data;
    if (!file.isOpen() || !file.readAll(data))
        throw std::runtime_error("Error loading SLP file " + ut::shownPath(path) +
                                 (file.refused() ? ": " + file.why() : ""));

    Limits limits;
    // The GL limit applies only while a context is current; otherwise the default in Limits
    // stands, as it does when the query gives 0.
    if (currentGLContext) {
        checkGLContext();
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        if (maxSize > 0) limits.maxAtlasSide = maxSize;
    }
    return decodeSLP(data.data(), data.size(), path, slpPalettes, rects, limits);
}

} // namespace slp
