#pragma once
// The size of picture an image file declares, read from its header before any decoder sees it: a
// decoder allocates the declared picture before it reads a pixel, and SDL_image's crash on pictures
// of over 2^31 bytes comes before its own errors. The formats are told apart as SDL_image 2.6 tells
// them (the extension for TGA, then each signature in its order), so that the size read is the one
// of the decoder that would run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ByteReader.h"

struct SDL_RWops;
struct SDL_Surface;

namespace ut {

struct ImageHeader {
    enum class Kind {
        Sized,     // `format` declares `width` x `height` (numbers beyond 32 bits read as 2^32 - 1)
        Unsized,   // `format`, but no size before its header ends or a type its decoder refuses first
        Unknown,   // no format SDL_image decodes
        Refused,   // `format` is not handed to a decoder: `why` tells, as a clause naming the format
    };
    Kind kind = Kind::Unknown;
    std::string format;
    std::uint64_t width = 0, height = 0;
    std::string why;
    // The fewest bytes a file must have to hold the declared picture in `densest`, the format's
    // densest encoding of it (0 for a format whose encoding has no such bound).
    std::uint64_t leastBytes = 0;
    std::string densest;
};

// What the file declares; `extension` is the text after the path's last dot, or null.
ImageHeader readImageHeader(const ByteSource& source, const char* extension);

// A format as the engine hands it to SDL_image: how its files are told, sized, bounded and walked,
// and what decodes them. Adding a format is adding its row.
struct ImageFormat {
    const char* name;       // as ImageHeader's `format` names it
    const char* extension;  // of its files; the fuzz target's name for it, and TGA's only sign
    bool byExtension;       // told by the extension alone, before any signature
    // What a file declares: Unknown when it is not of this format, else the size, the bound and
    // the verdict of the walks that need no more than the header's reads.
    ImageHeader (*header)(ByteReader&);
    // Why a file whose header passed can't be decoded, from a walk of the whole file; null where
    // the header's own walks are all.
    std::string (*damage)(const ByteSource&);
    // SDL_image's decoder of the format; null where every file of it is refused by its header.
    SDL_Surface* (*decode)(SDL_RWops*);
};

// PCX's codes walked in place over the `n` bytes held from `from`, `got` the pixels reached: each
// code from the first byte on that starts before the last byte, while `got` is short of
// `decoded`, adds its pixels to `got`; the count of bytes taken. A run at the last byte is left.
std::size_t pcxRunsInPlace(const unsigned char* from, std::size_t n, std::uint64_t& got, std::uint64_t decoded);

// Every format, in the order SDL_image 2.6 tells them apart.
const std::vector<ImageFormat>& imageFormats();

// The format of that name, or null.
const ImageFormat* imageFormat(const std::string& name);

// The side of the largest image loaded where no driver tells its own: 16384 is llvmpipe's texture
// limit and that of most GPUs, and its square of RGBA pixels (1 GiB) stays well under the 2^31
// bytes where SDL_image's decoders overflow. A driver's larger limit is capped to it.
constexpr int maxImageSide = 16384;

// True when a picture of `width` x `height` is beyond a texture of at most `limit` a side.
bool exceedsTextureLimit(std::uint64_t width, std::uint64_t height, int limit);

// "Image <path> of <w> x <h> pixels exceeds the texture limits of <limit> x <limit>", the path as
// shownPath shows it.
std::string imageSizeRefusal(const std::string& path, std::uint64_t width, std::uint64_t height, int limit);

// "Image <path> declares <w> x <h> pixels, which its <length> bytes can't hold: <densest> of that
// size takes at least <least> bytes", the path as shownPath shows it; empty when the file is long
// enough or its format has no bound.
std::string shortFileRefusal(const std::string& path, const ImageHeader& header, std::uint64_t length);

// Empty when SDL_image `major`.`minor`.`patch` tells formats apart as readImageHeader follows (2.6.x),
// else the error that says so.
std::string imageLibraryRefusal(int major, int minor, int patch);

} // namespace ut
