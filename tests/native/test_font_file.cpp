// Font files checked before the atlas sees them: Debian's fonts cut at many points, fonts without
// Latin glyphs and files of other kinds are refused with a reason, and whatever is accepted builds
// an atlas that draws text. The bytes lie between unreadable pages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "font_atlas.h"
#include "memory_limit.h"
#include "temp_dir.h"
#include "ui/FontFile.h"

namespace {

const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string cantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
const std::string notoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string notoDir = "/usr/share/fonts/truetype/noto/";

std::vector<unsigned char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned be32(const std::vector<unsigned char>& b, std::size_t at) {
    return at + 4 <= b.size() ? unsigned(b[at]) << 24 | unsigned(b[at + 1]) << 16 | unsigned(b[at + 2]) << 8 | b[at + 3] : 0;
}

// Cut points: the headers, the start, second byte, middle and last byte of each table of the first
// face, a spread over the file, and the lengths seen to crash a reader that trusted the offsets.
std::vector<std::size_t> cutPoints(const std::vector<unsigned char>& font, std::vector<std::size_t> extra) {
    std::set<std::size_t> cuts(extra.begin(), extra.end());
    for (std::size_t n : {0, 1, 4, 11, 12, 13, 16, 20, 28, 100, 1024}) cuts.insert(n);
    const std::size_t face = be32(font, 0) == 0x74746366 ? be32(font, 12) : 0;  // 'ttcf': first face's offset
    const unsigned tables = be32(font, face + 4) >> 16;
    for (unsigned i = 0; i < tables; ++i) {
        const std::size_t record = face + 12 + 16 * i, offset = be32(font, record + 8), length = be32(font, record + 12);
        for (std::size_t n : {offset, offset + 1, offset + length / 2, offset + length - 1, record + 8}) cuts.insert(n);
    }
    for (int i = 1; i < 16; ++i) cuts.insert(font.size() * i / 16);
    cuts.insert(font.size() - 1);
    std::vector<std::size_t> inside;
    for (std::size_t n : cuts)
        if (n < font.size()) inside.push_back(n);
    return inside;
}

struct Truncated {
    const char* name;
    std::string path;
    std::vector<std::size_t> mustRefuse;  // lengths known to have crashed
};

class TruncatedFonts : public ::testing::TestWithParam<Truncated> {};

TEST_P(TruncatedFonts, AreRefusedOrBuildAnAtlasThatDrawsText) {
    const Truncated& c = GetParam();
    const std::vector<unsigned char> font = readAll(c.path);
    ASSERT_FALSE(font.empty()) << c.path << " is missing: scripts/setup.sh installs it";
    std::vector<std::size_t> cuts = cutPoints(font, c.mustRefuse);
    cuts.push_back(font.size());  // and the whole file, which must be accepted
    int accepted = 0;
    for (std::size_t cut : cuts) {
        const GuardedBytes bytes(font.data(), cut);
        const FontFit fit = checkFont(bytes.data(), bytes.size(), 20.0f, 0);
        if (cut == font.size()) {
            EXPECT_EQ(fit.refusal, "") << "the whole file";
        }
        if (std::count(c.mustRefuse.begin(), c.mustRefuse.end(), cut)) {
            EXPECT_NE(fit.refusal, "") << cut;
        }
        if (!fit.refusal.empty()) continue;
        ++accepted;
        EXPECT_GT(fit.glyphArea, 0) << cut;
        EXPECT_EQ(buildAtlasAndDraw(bytes, 20.0f, 0), "") << "accepted at " << cut << " bytes";
    }
    EXPECT_GE(accepted, 1);
}

void PrintTo(const Truncated& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    DebianFonts, TruncatedFonts,
    ::testing::Values(Truncated{"DejaVuSans", dejavu, {75972, 379860, 1024, 759720 / 2}},
                      Truncated{"Cantarell", cantarell, {103040 / 2}},
                      Truncated{"NotoSansCJKCollection", notoCjk, {194847, 19484784 / 2}}),
    [](const ::testing::TestParamInfo<Truncated>& info) { return std::string(info.param.name); });

TEST(FontCheck, IntactFontsAreAcceptedAtEverySizeAndStyle) {
    for (const std::string& path : {dejavu, cantarell, notoCjk}) {
        const std::vector<unsigned char> font = readAll(path);
        ASSERT_FALSE(font.empty()) << path;
        const GuardedBytes bytes(font.data(), font.size());
        for (float pixels : {1.0f, 13.0f, 400.0f})
            for (unsigned flags : {0u, 0x20u, 0x40u}) {
                const FontFit fit = checkFont(bytes.data(), bytes.size(), pixels, flags);
                EXPECT_EQ(fit.refusal, "") << path << " " << pixels << " " << flags;
                EXPECT_LE(fit.widestGlyph, glyphSizeLimit(pixels));
            }
        EXPECT_EQ(buildAtlasAndDraw(bytes, 400.0f, 0x60), "") << path;
    }
}

// The builder on its own, given what the check refuses: an empty font, no failed build.
TEST(FontAtlasBuilder, ASourceItCantReadLeavesAnEmptyFont) {
    const std::vector<unsigned char> font = readAll(dejavu);
    ASSERT_FALSE(font.empty());
    for (std::size_t cut : {std::size_t(12), std::size_t(1024), std::size_t(379860)}) {
        const GuardedBytes bytes(font.data(), cut);
        EXPECT_EQ(buildAtlasAndDraw(bytes, 20.0f, 0), "no visible A") << cut;
    }
}

// An atlas too large for the memory left: every step of its build (the glyphs, the packing,
// Dear ImGui's glyph tables, the alpha and RGBA pixels) in turn runs short, and each raises
// std::bad_alloc with the atlas left to be built again, never a write into a null block.
TEST(FontAtlasBuilder, AnAtlasBuiltShortOfMemoryThrowsAndBuildsLater) {
    SKIP_WHERE_ALLOCATION_FAILURES_ABORT();
    const std::vector<unsigned char> font = readAll(dejavu);
    ASSERT_FALSE(font.empty());
    ImGuiContext* previous = nullptr;
    ImGuiContext* context = freeTypeContext(previous);
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 40; ++i) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data()), int(font.size()), 20.0f + float(i), &config);
    }
    int failures = 0;
    std::set<std::string> texts;
    for (std::size_t headroom = 0;; headroom += std::size_t(1) << 20) {
        ASSERT_LT(headroom, std::size_t(512) << 20) << "the atlas was never built";
        try {
            ::malloc_trim(0);  // the memory an earlier try freed would serve this one within the limit
            AddressSpaceLimit limit(headroom);
            prepareAtlasPixels(*io.Fonts);
        } catch (const std::bad_alloc& e) {
            ++failures;
            texts.insert(e.what());
            EXPECT_FALSE(io.Fonts->IsBuilt() && io.Fonts->TexPixelsRGBA32) << headroom;
            continue;
        }
        break;
    }
    EXPECT_GT(failures, 3);
    EXPECT_TRUE(texts.count("Out of memory for the font atlas of " + std::to_string(io.Fonts->TexWidth) + " x " +
                            std::to_string(io.Fonts->TexHeight) + " pixels"));
    ASSERT_TRUE(io.Fonts->IsBuilt() && io.Fonts->TexPixelsRGBA32);
    const ImFontGlyph* glyph = io.Fonts->Fonts.back()->FindGlyphNoFallback('A');
    EXPECT_TRUE(glyph && glyph->Visible);
    ImGui::NewFrame();
    ImGui::Begin("text");
    ImGui::TextUnformatted("Any Latin text: 0123456789");
    ImGui::End();
    ImGui::Render();
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
}

// Fonts for other scripts, whose Latin text would be drawn invisibly or not at all.
TEST(FontCheck, FontsWithoutLatinGlyphsAreRefused) {
    struct Case {
        const char* file;
        const char* reason;
    };
    for (const Case& c : {Case{"NotoSansTamilSupplement-Regular.ttf", "it has no glyph for U+0020"},
                          Case{"NotoSansTamil-Regular.ttf", "it has no glyph for U+0024"},
                          Case{"NotoSansArabic-Regular.ttf", "it has no glyph for U+0022"},
                          Case{"NotoSansSymbols-Regular.ttf", "it has no glyph for"}}) {
        const std::vector<unsigned char> font = readAll(notoDir + c.file);
        ASSERT_FALSE(font.empty()) << c.file << " is missing: scripts/setup.sh installs fonts-noto-core";
        const GuardedBytes bytes(font.data(), font.size());
        const FontFit fit = checkFont(bytes.data(), bytes.size(), 20.0f, 0);
        EXPECT_EQ(fit.refusal.rfind(c.reason, 0), 0u) << c.file << ": " << fit.refusal;
        EXPECT_EQ(fit.glyphArea, 0);
    }
}

std::vector<unsigned char> bytesOf(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

TEST(FontCheck, FilesOfOtherKindsAreRefused) {
    std::vector<unsigned char> dejavuBytes = readAll(dejavu);
    ASSERT_FALSE(dejavuBytes.empty());
    // WOFF and WOFF 2 wrap the same tables; only plain sfnt files are fonts here.
    std::vector<unsigned char> woff = bytesOf(std::string("wOFF\x00\x01\x00\x00", 8));
    woff.insert(woff.end(), dejavuBytes.begin() + 4, dejavuBytes.end());
    std::vector<unsigned char> woff2 = woff;
    woff2[3] = '2';
    std::vector<unsigned char> elf = readAll("/proc/self/exe");
    elf.resize(std::min<std::size_t>(elf.size(), 65536));
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", bytesOf("not a font at all, just text")},
        {"Type1 PFA", bytesOf("%!PS-AdobeFont-1.0: Example 001.000\n%%CreationDate: today\n/FontName /Example def\n")},
        {"Type1 PFB", bytesOf(std::string("\x80\x01\x40\x00\x00\x00%!PS-AdobeFont-1.0: Example\n", 35))},
        {"WOFF", woff},
        {"WOFF2", woff2},
        {"PCF", bytesOf(std::string("\x01" "fcp\x08\x00\x00\x00\x01\x00\x00\x00\x0d\x00\x00\x00", 16))},
        {"ELF", elf},
        {"PNG", bytesOf(std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00", 29))},
        {"sfnt header only", bytesOf(std::string("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12))},
        {"sfnt claiming 65535 tables", bytesOf(std::string("\x00\x01\x00\x00\xff\xff\x00\x00\x00\x00\x00\x00", 12))},
        {"collection of no fonts", bytesOf(std::string("ttcf\x00\x01\x00\x00\x00\x00\x00\x00", 12))},
        {"collection pointing past its end", bytesOf(std::string("ttcf\x00\x01\x00\x00\x00\x00\x00\x01\x7f\xff\xff\xff", 16))},
    };
    for (const Case& c : cases) {
        const GuardedBytes bytes(c.bytes.data(), c.bytes.size());
        EXPECT_NE(checkFont(bytes.data(), bytes.size(), 20.0f, 0).refusal, "") << c.name;
    }
}

// An empty file grown to `size` bytes without writing them: it takes no room on disk.
std::string sparseFile(const TempDir& dir, const std::string& name, long long size) {
    const std::string path = dir.write(name, std::string());
    EXPECT_EQ(::truncate(path.c_str(), off_t(size)), 0) << path;
    return path;
}

TEST(FontFileCache, KeepsEachFileOnceAndTellsWhyOthersFail) {
    TempDir dir;
    FontFileCache cache;
    std::string why;
    const std::string copy = dir.write("copy.ttf", readAll(dejavu));
    auto first = cache.read(copy, why);
    ASSERT_NE(first, nullptr) << why;
    EXPECT_EQ(cache.size(), 0u);  // read, but used by no font yet
    cache.keep(first);
    EXPECT_EQ(cache.read(copy, why), first);
    EXPECT_EQ(cache.read(dir.path() + "/./copy.ttf", why), first);  // the same file by another name
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.bytes(), first->bytes.size());

    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {dir.file("missing.ttf"), "No such file or directory"},
        {dir.path(), "it is a folder"},
        {dir.write("empty.ttf", std::string()), "it is empty"},
        {"/dev/null", "it is no regular file"},
        {sparseFile(dir, "just-too-large.ttf", maxFontFileBytes + 1),
         "it is 268435457 bytes, larger than any font file (the limit is 256 MiB)"},
        {sparseFile(dir, "huge.ttf", 10LL << 30), "it is 10737418240 bytes, larger than any font file (the limit is 256 MiB)"},
    };
    for (const Case& c : cases) {
        why.clear();
        EXPECT_EQ(cache.read(c.path, why), nullptr) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
    // The limit itself is still read.
    auto largest = cache.read(sparseFile(dir, "largest.ttf", maxFontFileBytes), why);
    ASSERT_NE(largest, nullptr) << why;
    EXPECT_EQ(largest->bytes.size(), std::size_t(maxFontFileBytes));
    largest.reset();
    EXPECT_EQ(cache.size(), 1u);

    // A file written again is read again.
    dir.write("copy.ttf", std::string("changed"));
    struct timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    auto changed = cache.read(copy, why);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->bytes.size(), 7u);
    EXPECT_EQ(first->bytes.size(), readAll(dejavu).size());  // still whole for the fonts made from it
}

} // namespace
