#pragma once
// Every file the engine reads goes through one check: it must be a regular file no larger than any
// real file of its kind. A FIFO without writer would block the open or the read for good, and a
// device, or a file that keeps growing, would be read until memory runs out.
#include <SDL.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace ut {

// A kind of file: its name in refusals ("larger than any <name> file") and the most bytes it may
// hold, a whole number of KiB.
struct FileKind {
    const char* name;
    long long maxBytes;
};

// Images: the largest texture a driver takes is 16384 x 16384 texels on llvmpipe (32768 on the
// largest GPUs), and a PNG of 16384 x 16384 RGBA texels stored without compression is 1 GiB. The
// decoder streams the file, so the bound costs no memory.
constexpr FileKind imageFile{"image", 1LL << 30};
// Sprite sheets: 16 MiB are 400,000 lines of the longest rects (six numbers of six digits), one
// sprite for every 26 x 26 texels of the largest layer; the sheets of real units hold hundreds.
constexpr FileKind spriteSheetFile{"sprite sheet", 16LL << 20};
// SLP files: one palette byte for every pixel of the largest atlas (16384 x 16384 pixels) is
// 256 MiB; the SLP files of real games are a few MiB.
constexpr FileKind slpFile{"SLP", 256LL << 20};
// Palettes: 256 colours of "255 255 255" are 3 KiB; 1 MiB leaves room for any comment or line end.
constexpr FileKind paletteFile{"palette", 1LL << 20};
// Shader sources: the engine's are a few KiB, and a generated one of 16 MiB would take a driver
// minutes to compile.
constexpr FileKind shaderFile{"shader", 16LL << 20};
// Interface layouts (imgui.ini): Dear ImGui looks each entry it reads up among those read before,
// so reading takes time that grows with the square of the entries (bench/layout_bench): 1.3 ms
// for 1,000, 0.1 s for 8,000, 1.3 s for 32,000, of the shortest ("[Window][N]") or of the 55-byte
// ones it writes. 256 KiB hold at most 19,300 of the shortest, read in half a second, and 4,700 of
// those it writes, in 35 ms. A game's file holds a few dozen windows: the 256 plot windows that an
// interface names at most fit 18 times over.
constexpr FileKind layoutFile{"interface layout", 256LL << 10};

// How a refusal for size ends: "larger than any <kind> file (the limit is <bound>)".
std::string tooLargeText(const FileKind& kind);

// The path as an exception's text shows it: UTF-8 stays, control bytes and bytes that are no UTF-8
// become \xNN, so that Python can read the text and the path is named whole.
std::string shownPath(const std::string& path);

// std::invalid_argument "<parameter>: embedded null character" for a path holding a NUL byte: the
// file's name would end at the NUL, and another file than the one named would be read.
void checkPathArgument(const std::string& path, const char* parameter);

// A file opened for reading when it passes the check, without ever blocking: a FIFO or a device is
// refused before it is opened, and a file swapped for one meanwhile after. Reads stop at the
// kind's bound, so that a file that grows, or reads as more than its size says, is refused there.
class CheckedFile {
public:
    CheckedFile(const std::string& path, const FileKind& kind);
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    // Why the file was not opened or could not be read to its end, as a clause ("it is a folder",
    // "No such file or directory"); empty while all is well.
    const std::string& why() const { return reason; }
    // True when the check refused the file or its reading, false when the system could not open it
    // (missing, no permission).
    bool refused() const { return checkRefused; }
    // True when it was refused for its size, at the open or while read.
    bool tooLarge() const { return large; }
    // True when no file has the name (a link to nothing included).
    bool missing() const { return absent; }
    // The file's status when it was opened.
    const struct stat& info() const { return status; }

    // Up to `size` bytes, never past the bound: 0 at the end, at a read error and at the bound,
    // where a file that goes on is refused (why() then tells).
    std::size_t read(void* data, std::size_t size);
    // The rest of the file appended to `bytes`; false (why() tells) when it can't be read to its
    // end within the bound. Instantiated for std::string and std::vector<unsigned char>.
    template <class Bytes>
    bool readAll(Bytes& bytes);
    // A new SDL_RWops that reads this file through read(), for SDL_image; valid while the file
    // lives, closed with SDL_RWclose (which leaves the file open).
    SDL_RWops* rwops();

private:
    bool acceptable(const struct stat& info);
    void refuse(std::string why);
    void fail(int error);

    const FileKind kind;
    int fd = -1;
    struct stat status {};
    long long position = 0;
    std::string reason;
    bool checkRefused = false;
    bool large = false;
    bool absent = false;
};

} // namespace ut
