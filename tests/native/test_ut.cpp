#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ut.h"
#include "log_capture.h"
#include "memory_limit.h"
#include "png_writer.h"

namespace {

std::string tempPath(const std::string& name) {
    return testing::TempDir() + "ut_" + std::to_string(::getpid()) + "_" + name;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(ReadFile, ReadsTextUpToTheFirstZeroByte) {
    struct Case {
        std::string content;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"void main() {}\n", "void main() {}\n"},
        {std::string("before\0after", 12), "before"},
        {std::string(100000, 'x'), std::string(100000, 'x')},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = tempPath("read" + std::to_string(n++));
        writeBytes(path, c.content);
        EXPECT_EQ(ut::readFile(path), c.expected);
        std::remove(path.c_str());
    }
}

// Files that can't be read as shader sources: SDL's text when the file can't be opened, with the
// reason when the file check refuses it. A FIFO was read as an empty text once a writer came, and
// blocked for good without one; a directory claimed a size of 2^63 - 1 bytes.
TEST(ReadFile, RefusesFilesItCannotReadNamingThem) {
    ::alarm(20);  // a read that blocks fails the test
    const std::string fifo = tempPath("fifo"), writtenFifo = tempPath("written_fifo"), dir = tempPath("dir");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(writtenFifo.c_str(), 0600), 0);
    const int writer = ::open(writtenFifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "data", 4), 4);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string huge = tempPath("huge.vert");
    writeBytes(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), (16LL << 20) + 1), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {tempPath("does_not_exist"), "Couldn't open " + tempPath("does_not_exist")},
        {"", "Couldn't open \"\": the path is empty"},
        {dir, "Couldn't open " + dir + ": it is a folder"},
        {fifo, "Couldn't open " + fifo + ": it is no regular file"},
        {writtenFifo, "Couldn't open " + writtenFifo + ": it is no regular file"},
        {"/dev/zero", "Couldn't open /dev/zero: it is no regular file"},
        {huge, "Couldn't open " + huge + ": it is 16777217 bytes, larger than any shader file (the limit is 16 MiB)"},
        {"/proc/self/pagemap",
         "Couldn't open /proc/self/pagemap: it reads as more than 16777216 bytes, larger than any shader file (the "
         "limit is 16 MiB)"},
    };
    for (const Case& c : cases) {
        try {
            ut::readFile(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    ::close(writer);
    std::remove(fifo.c_str());
    std::remove(writtenFifo.c_str());
    std::remove(huge.c_str());
    ::rmdir(dir.c_str());
    ::alarm(0);
}

TEST(SetPixel, WritesRgbaBytesInMemoryOrder) {
    auto surface = ut::createRGBASurface(3, 2);
    ASSERT_TRUE(surface);
    ASSERT_EQ(surface->format->BytesPerPixel, 4);
    const auto* bytes = static_cast<const Uint8*>(surface->pixels);
    for (int i = 0; i < surface->pitch * surface->h; ++i) ASSERT_EQ(bytes[i], 0) << "new surfaces are zeroed";

    ut::setPixel(surface, 0, 0, 255, 0, 0, 255);
    ut::setPixel(surface, 2, 1, 1, 2, 3, 4);
    EXPECT_EQ(std::vector<Uint8>(bytes, bytes + 4), (std::vector<Uint8>{0xFF, 0x00, 0x00, 0xFF}));
    const Uint8* last = bytes + surface->pitch + 2 * 4;
    EXPECT_EQ(std::vector<Uint8>(last, last + 4), (std::vector<Uint8>{1, 2, 3, 4}));
}

TEST(SetPixel, OutsideTheSurfaceWritesNothingAndLogs) {
    auto surface = ut::createRGBASurface(4, 3);
    const std::vector<std::pair<int, int>> outside = {{4, 0}, {0, 3}, {-1, 0}, {0, -1}, {1000000, 1000000}};
    for (auto [x, y] : outside) {
        LogCapture log;
        ut::setPixel(surface, x, y, 9, 9, 9, 9);
        EXPECT_TRUE(log.contains("Trying to set a pixel outside of the surface")) << x << "," << y;
    }
    const auto* bytes = static_cast<const Uint8*>(surface->pixels);
    for (int i = 0; i < surface->pitch * surface->h; ++i) EXPECT_EQ(bytes[i], 0);
}

TEST(SetPixel, NullOrNon32BitSurfaceIsALoggedNoOp) {
    {
        LogCapture log;
        ut::setPixel(nullptr, 0, 0, 1, 2, 3, 4);
        ut::setPixel(ut::SDL_make_shared(static_cast<SDL_Surface*>(nullptr)), 0, 0, 1, 2, 3, 4);
        EXPECT_EQ(log.messages.size(), 2u);
    }
    // A tight 1x1 RGB surface over a 3-byte buffer: a 32-bit write would run past it.
    std::vector<Uint8> buffer = {7, 7, 7};
    auto rgb = ut::SDL_make_shared(SDL_CreateRGBSurfaceWithFormatFrom(buffer.data(), 1, 1, 24, 3, SDL_PIXELFORMAT_RGB24));
    ASSERT_TRUE(rgb);
    LogCapture log;
    ut::setPixel(rgb, 0, 0, 1, 2, 3, 4);
    EXPECT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(buffer, (std::vector<Uint8>{7, 7, 7}));
}

TEST(LoadSurface, LoadsAPngAndRaisesOnAMissingFile) {
    const std::string path = tempPath("image.png");
    testpng::write(path, 2, 1, testpng::RGBA, {10, 20, 30, 40, 50, 60, 70, 80});
    auto surface = ut::loadSurface(path);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->w, 2);
    EXPECT_EQ(surface->h, 1);
    EXPECT_EQ(surface->format->BytesPerPixel, 4);
    const auto* bytes = static_cast<const Uint8*>(surface->pixels);
    EXPECT_EQ(std::vector<Uint8>(bytes, bytes + 8), (std::vector<Uint8>{10, 20, 30, 40, 50, 60, 70, 80}));
    std::remove(path.c_str());

    // SDL's text for a file that can't be opened, with the reason when the file check refuses it.
    ::alarm(20);  // a load that blocks fails the test
    const std::string fifo = tempPath("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {tempPath("missing.png"), "Couldn't open " + tempPath("missing.png")},
        {"", "Couldn't open \"\": the path is empty"},
        {fifo, "Couldn't open " + fifo + ": it is no regular file"},
        {"/dev/urandom", "Couldn't open /dev/urandom: it is no regular file"},
        {tempPath("\xff.png"), "Couldn't open " + tempPath("\\xff.png")},
    };
    for (const Case& c : cases) {
        try {
            ut::loadSurface(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    std::remove(fifo.c_str());
    ::alarm(0);
    // A file that is no image is refused by name before the image library sees it.
    const std::string text = tempPath("text.png");
    writeBytes(text, "no image");
    try {
        ut::loadSurface(text);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Image " + text + " is not loaded: it is in none of the formats the engine reads");
    }
    std::remove(text.c_str());
}

// SDL's calls that failed: out of memory is std::bad_alloc (MemoryError in Python), with the
// caller's words before SDL's text; any other failure keeps its std::runtime_error.
TEST(ThrowSDLError, OutOfMemoryIsBadAllocAndOtherErrorsStayRuntimeErrors) {
    struct Case {
        const char* name;
        void (*fail)();
        bool outOfMemory;
        std::string text;
    };
    const Case cases[] = {
        {"out of memory", [] { SDL_OutOfMemory(); }, true, "Couldn't convert: Out of memory"},
        {"another error", [] { SDL_SetError("Unknown pixel format"); }, false, "Couldn't convert: Unknown pixel format"},
        {"a text that starts alike", [] { SDL_SetError("Out of memory?"); }, false, "Couldn't convert: Out of memory?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        try {
            ut::throwSDLError("Couldn't convert: ");
        } catch (const std::bad_alloc& e) {
            EXPECT_TRUE(c.outOfMemory);
            EXPECT_EQ(std::string(e.what()), c.text);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.outOfMemory);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

// An image whose decoded picture does not fit in the memory left: std::bad_alloc naming the file,
// not SDL's bare "Out of memory" as a std::runtime_error.
TEST(LoadSurface, AnImageDecodedShortOfMemoryThrowsBadAllocNamingIt) {
    SKIP_WHERE_ALLOCATION_FAILURES_ABORT();
    const std::string path = tempPath("large.png");
    const int side = 2048;
    // Written by a child: the parent's heap would keep the writer's memory and serve the decoder from it.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        testpng::write(path, side, side, testpng::RGBA, std::vector<std::uint8_t>(std::size_t(side) * side * 4, 7));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int failures = 0;
    for (std::size_t headroom = 0;; headroom += std::size_t(1) << 20) {
        ASSERT_LT(headroom, std::size_t(256) << 20) << "the image never loaded";
        try {
            ::malloc_trim(0);  // the memory an earlier try freed would serve this one within the limit
            AddressSpaceLimit limit(headroom);
            const auto surface = ut::loadSurface(path);
            EXPECT_EQ(surface->w, side);
        } catch (const std::bad_alloc& e) {
            ++failures;
            EXPECT_EQ(std::string(e.what()), "Out of memory while decoding the image " + path);
            continue;
        }
        break;
    }
    EXPECT_GT(failures, 0);
    std::remove(path.c_str());
}

TEST(SdlMakeShared, FreesWithTheLastHolderAndHoldsNull) {
    auto palette = ut::SDL_make_shared(SDL_AllocPalette(4));
    ASSERT_TRUE(palette);
    auto copy = palette;
    palette.reset();
    EXPECT_EQ(copy->ncolors, 4);
    auto none = ut::SDL_make_shared(static_cast<SDL_Palette*>(nullptr));
    EXPECT_FALSE(none);
}
