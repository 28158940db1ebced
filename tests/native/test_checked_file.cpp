// The one check of every file the engine reads: regular files within their kind's bound are read,
// anything else is refused with a reason, and nothing blocks. An alarm ends a test that blocks, so
// that a block shows as a failure.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/CheckedFile.h"
#include "error_text.h"
#include "temp_dir.h"

namespace {

constexpr ut::FileKind testFile{"test", 1LL << 20};
const std::string tooLarge = "larger than any test file (the limit is 1 MiB)";

// Fails the test (by SIGALRM) instead of letting it block for good.
class NoBlock {
public:
    NoBlock() { ::alarm(20); }
    ~NoBlock() { ::alarm(0); }
};

// An empty file grown to `size` bytes without writing them: it takes no room on disk.
std::string sparse(const TempDir& dir, const std::string& name, long long size) {
    const std::string path = dir.write(name, std::string());
    EXPECT_EQ(::truncate(path.c_str(), off_t(size)), 0) << path;
    return path;
}

} // namespace

TEST(CheckedFile, RefusesWhatIsNoRegularFileOfItsKindWithoutBlocking) {
    NoBlock noBlock;
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeroLink = dir.file("zero.png");
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        std::string why;
        bool refused;
    };
    const Case cases[] = {
        {"missing", dir.file("missing"), "No such file or directory", false},
        {"empty path", "", "No such file or directory", false},
        {"folder", dir.path(), "it is a folder", true},
        {"FIFO without writer", fifo, "it is no regular file", true},
        {"/dev/zero", "/dev/zero", "it is no regular file", true},
        {"/dev/urandom", "/dev/urandom", "it is no regular file", true},
        {"/dev/null", "/dev/null", "it is no regular file", true},
        {"symlink to /dev/zero", zeroLink, "it is no regular file", true},
        {"a byte over the bound", sparse(dir, "over", testFile.maxBytes + 1), "it is 1048577 bytes, " + tooLarge, true},
        {"far over the bound", sparse(dir, "huge", 10LL << 30), "it is 10737418240 bytes, " + tooLarge, true},
        {"NUL in the name", dir.write("a", std::string("x")) + std::string("\0.slp", 5), "its name holds a NUL byte", true},
    };
    for (const Case& c : cases) {
        ut::CheckedFile file(c.path, testFile);
        EXPECT_FALSE(file.isOpen()) << c.name;
        EXPECT_EQ(file.why(), c.why) << c.name;
        EXPECT_EQ(file.refused(), c.refused) << c.name;
        EXPECT_EQ(file.missing(), !c.refused) << c.name;  // the only failures of the system here
        std::string bytes;
        EXPECT_FALSE(file.readAll(bytes)) << c.name;
        EXPECT_EQ(bytes, "") << c.name;
    }
}

TEST(CheckedFile, ReadsARegularFileUpToItsBound) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        size_t size;
    };
    const Case cases[] = {
        {"empty", dir.write("empty", std::string()), 0},
        {"text with a zero byte", dir.write("text", std::string("ab\0cd", 5)), 5},
        {"exactly the bound", sparse(dir, "bound", testFile.maxBytes), size_t(testFile.maxBytes)},
    };
    for (const Case& c : cases) {
        ut::CheckedFile file(c.path, testFile);
        ASSERT_TRUE(file.isOpen()) << c.name << ": " << file.why();
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(file.readAll(bytes)) << c.name << ": " << file.why();
        EXPECT_EQ(bytes.size(), c.size) << c.name;
        EXPECT_EQ(file.why(), "") << c.name;
    }
}

// A file whose size says little of what it holds is read only up to the bound: one that grows
// after it was opened, and one of the kernel's files of size 0 that read as 256 GiB.
TEST(CheckedFile, StopsAtTheBoundWhileReadingAFileThatGrowsOrLies) {
    NoBlock noBlock;
    TempDir dir;
    const std::string growing = dir.write("growing", std::string("small"));
    for (const std::string& path : {growing, std::string("/proc/self/pagemap")}) {
        ut::CheckedFile file(path, testFile);
        ASSERT_TRUE(file.isOpen()) << path << ": " << file.why();
        ASSERT_EQ(::truncate(growing.c_str(), 4LL << 20), 0);
        std::string bytes;
        EXPECT_FALSE(file.readAll(bytes)) << path;
        EXPECT_EQ(file.why(), "it reads as more than 1048576 bytes, " + tooLarge) << path;
        EXPECT_TRUE(file.refused() && file.tooLarge()) << path;
        EXPECT_EQ(bytes.size(), size_t(testFile.maxBytes)) << path;
        EXPECT_EQ(file.read(&bytes[0], 1), 0u) << path;
    }
    // Block by block, the reads stop at the bound too.
    ut::CheckedFile file("/proc/self/pagemap", testFile);
    std::vector<char> block(100000);
    size_t total = 0;
    while (const size_t got = file.read(block.data(), block.size())) total += got;
    EXPECT_EQ(total, size_t(testFile.maxBytes));
    EXPECT_TRUE(file.tooLarge());
}

TEST(CheckedFile, RwopsReadsSeeksAndStopsAtTheBound) {
    TempDir dir;
    const std::string path = dir.write("data", std::string("0123456789"));
    ut::CheckedFile file(path, testFile);
    SDL_RWops* rw = file.rwops();
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWsize(rw), 10);
    char bytes[8] = {};
    EXPECT_EQ(SDL_RWread(rw, bytes, 2, 2), 2u);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    EXPECT_EQ(SDL_RWseek(rw, -3, RW_SEEK_END), 7);
    EXPECT_EQ(SDL_RWread(rw, bytes, 1, 8), 3u);
    EXPECT_EQ(std::string(bytes, 3), "789");
    EXPECT_EQ(SDL_RWtell(rw), 10);
    EXPECT_EQ(SDL_RWwrite(rw, "x", 1, 1), 0u);
    EXPECT_EQ(SDL_RWclose(rw), 0);
    EXPECT_TRUE(file.isOpen());  // closing the RWops leaves the file open

    // Reads past the bound end there, with the reason as SDL's error.
    const std::string growing = dir.write("growing", std::string("small"));
    ut::CheckedFile lying(growing, testFile);
    ASSERT_EQ(::truncate(growing.c_str(), 2LL << 20), 0);
    rw = lying.rwops();
    EXPECT_EQ(SDL_RWsize(rw), testFile.maxBytes);
    ASSERT_EQ(SDL_RWseek(rw, testFile.maxBytes - 4, RW_SEEK_SET), testFile.maxBytes - 4);
    EXPECT_EQ(SDL_RWread(rw, bytes, 1, 8), 4u);
    EXPECT_EQ(std::string(SDL_GetError()), "it reads as more than 1048576 bytes, " + tooLarge);
    SDL_RWclose(rw);
}

TEST(CheckedFile, ShownPathsAreUtf8WithOtherBytesEscaped) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"units/knight.png", "units/knight.png"},
        {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x90\x8e.png", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x90\x8e.png"},
        {"\xff.png", "\\xff.png"},
        {"caf\xe9.png", "caf\\xe9.png"},
        {std::string("a\0b\n\x7f", 5), "a\\x00b\\x0a\\x7f"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // an encoded surrogate
        {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong slash
        {"\xe4\xb8", "\\xe4\\xb8"},           // cut short
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(ut::shownPath(c.path), c.shown) << c.shown;
}

TEST(CheckedFile, PathArgumentsRefuseANul) {
    EXPECT_NO_THROW(ut::checkPathArgument("a/b.png", "path"));
    EXPECT_NO_THROW(ut::checkPathArgument("", "path"));
    EXPECT_EQ(errorOf([] { ut::checkPathArgument(std::string("img.png\0.slp", 12), "paths[1]"); }),
              "paths[1]: embedded null character");
    EXPECT_THROW(ut::checkPathArgument(std::string(1, '\0'), "path"), std::invalid_argument);
}
