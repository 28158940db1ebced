// The interface manager's frames, fonts and contexts, driven natively on a real window.
#include <gtest/gtest.h>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <functional>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/CheckedFile.h"
#include "engine/Context.h"
#include "engine/Texture.h"
#include "engine/Window.h"
#include "enrolling.h"
#include "error_text.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "ui/DebugFPS.h"
#include "ui/InGameText.h"
#include "ui/LayoutFile.h"
#include "ui/Plot.h"
#include "ui/UIManager.h"

// These operators are in the global namespace, like ImVec2, so argument-dependent lookup finds
// them from inside gtest's EXPECT_EQ.
bool operator==(const ImVec2& a, const ImVec2& b) { return a.x == b.x && a.y == b.y; }
std::ostream& operator<<(std::ostream& out, const ImVec2& v) { return out << "(" << v.x << ", " << v.y << ")"; }

namespace {

// System fonts that these tests expect to be installed.
const std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string boldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Lists elements without Python.
class TestUIManager : public Enrolling<UIManager> {
public:
    using Enrolling<UIManager>::Enrolling;
    // Runs one 16 ms frame with the window's camera, building every enrolled element.
    void frame() { updateVisuals(16, *getWindow()->camera); }
};

// An element whose buildFrame runs a lambda from the test, so Dear ImGui calls can be made inside
// a real frame.
class Hook : public UIElement {
public:
    Hook(std::shared_ptr<UIManager> manager, std::function<void()> body)
        : UIElement(std::move(manager)), body(std::move(body)) {}
    void buildFrame() override { body(); }
    std::function<void()> body;
};

class UIManagerTest : public ::testing::Test {
protected:
    // The test moves into the temporary folder before the manager exists, so any imgui.ini it
    // reads or writes is there. It keeps the old folder to return to.
    void SetUp() override {
        // No imgui.ini in the source tree.
        previousDir = getcwd(dirBuffer, sizeof dirBuffer) ? dirBuffer : ".";
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        window = std::make_shared<Window>(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240), 0u);
        ui = std::make_shared<TestUIManager>(window);
    }
    // The manager goes first, while the current folder is still the temporary one, so a layout
    // written as it goes lands there.
    void TearDown() override {
        ui.reset();
        window.reset();
        ASSERT_EQ(chdir(previousDir.c_str()), 0);
    }
    // Builds a Hook for the fixture's manager and enrols it. The returned element lets the test
    // change its position, pivot or enabled flag.
    std::shared_ptr<Hook> hook(std::function<void()> body) {
        auto element = std::make_shared<Hook>(ui, std::move(body));
        ui->enrol(element);
        return element;
    }
    // Each manager has its own Dear ImGui context, so the lookup must make this one current first.
    ImGuiWindow* findWindow(const std::string& name) {
        ui->makeCurrent();
        return ImGui::FindWindowByName(name.c_str());
    }
    // Active means the window was begun in the last frame, not only that it still exists.
    bool drawn(const std::string& name) {
        ImGuiWindow* w = findWindow(name);
        return w && w->Active;
    }

    // Declared first, so it is destroyed last, after the manager, window and context.
    TempDir dir;
    char dirBuffer[4096];
    std::string previousDir;
    Context context;
    std::shared_ptr<Window> window;
    std::shared_ptr<TestUIManager> ui;
};

ImGuiStyle& styleOf(UIManager& ui) {
    ui.makeCurrent();
    return ImGui::GetStyle();
}

// Each case gives the sizes passed, the expected style scale, and the pixel size every font config
// should get. Each call with empty italic and bold paths adds three fonts from the same file.
TEST_F(UIManagerTest, DefaultFontSizesAndStyleScale) {
    struct Case {
        std::vector<float> sizes;
        float scale;
        float pixels;
    };
    const float base = ImGuiStyle().WindowPadding.x;
    for (const Case& c : {Case{{20.0f}, 1, 20}, Case{{26.0f}, 2, 26}, Case{{12.95f}, 1, 13}, Case{{26.0f, 26.0f}, 2, 26},
                          Case{{39.5f}, 3, 39}}) {
        auto manager = std::make_shared<UIManager>(window);
        for (float size : c.sizes) manager->setDefaultFont(fontPath, size, "", "");
        // The comma makes this manager's context current before its IO is taken.
        ImGuiIO& io = (manager->makeCurrent(), ImGui::GetIO());
        EXPECT_EQ(styleOf(*manager).WindowPadding.x, base * c.scale) << c.sizes[0];
        ASSERT_EQ(io.Fonts->Fonts.Size, int(3 * c.sizes.size()));
        const ImVector<ImFontConfig>& configs = io.Fonts->ConfigData;
        for (const ImFontConfig& config : configs) EXPECT_EQ(config.SizePixels, c.pixels);
        // The first font added stays the default one; italic and bold are the later ones.
        EXPECT_EQ(manager->italicFont, configs[configs.Size - 2].DstFont);
        EXPECT_EQ(manager->boldFont, configs.back().DstFont);
        // The regular config has no builder flags, and the italic and bold configs carry their own
        // distinct flags.
        EXPECT_EQ(configs[0].FontBuilderFlags, 0u);
        EXPECT_EQ(configs[configs.Size - 2].FontBuilderFlags, 0x40u);
        EXPECT_EQ(configs.back().FontBuilderFlags, 0x20u);
    }
}

// Each call sets the style's sizes from Dear ImGui's own, whatever came before; a refused default
// font leaves them. Compounded, 26 calls at 30 px made the next frame abort.
TEST_F(UIManagerTest, EachDefaultFontSetsTheStyleScaleAnew) {
    // The same file path is used for a font that does not exist.
    const std::string missing = dir.file("missing.ttf");
    struct Call {
        const std::string* path;
        float sizePx;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        float scale;
    };
    // Forty calls at the same size; the scale must not compound from one call to the next.
    std::vector<Call> many(40, Call{&fontPath, 30.0f});
    const Case cases[] = {
        {"larger, then smaller", {{&fontPath, 40}, {&fontPath, 20}}, 1},
        {"smaller, then larger", {{&fontPath, 20}, {&fontPath, 30}}, 2},
        {"40 calls at 30 px", many, 2},
        {"a refused file after one that loaded", {{&fontPath, 40}, {&missing, 14}}, 3},
        {"only a refused file", {{&missing, 40}}, 1},
    };
    // A default-built style, which is the base each call scales from.
    ImGuiStyle reference;
    for (const Case& c : cases) {
        auto manager = std::make_shared<TestUIManager>(window);
        // These two fields are outside what the scale covers, so they must survive every call.
        styleOf(*manager).WindowBorderSize = 0.0f;
        styleOf(*manager).Colors[ImGuiCol_Text] = ImVec4(1, 0, 0, 1);
        for (const Call& call : c.calls) manager->setDefaultFont(*call.path, call.sizePx, "", "");
        // The expected style is the default scaled once by the case's scale, whatever calls came
        // before.
        ImGuiStyle expected = reference;
        expected.ScaleAllSizes(c.scale);
        const ImGuiStyle& style = styleOf(*manager);
        EXPECT_EQ(style.WindowPadding, expected.WindowPadding) << c.name;
        EXPECT_EQ(style.WindowMinSize, expected.WindowMinSize) << c.name;
        EXPECT_EQ(style.ItemSpacing, expected.ItemSpacing) << c.name;
        EXPECT_EQ(style.ScrollbarSize, expected.ScrollbarSize) << c.name;
        EXPECT_EQ(style.MouseCursorScale, expected.MouseCursorScale) << c.name;
        // What the scale does not cover stays as it was.
        EXPECT_EQ(style.WindowBorderSize, 0.0f) << c.name;
        EXPECT_EQ(style.Colors[ImGuiCol_Text].y, 0.0f) << c.name;
        EXPECT_EQ(style.Alpha, reference.Alpha) << c.name;
        // Two frames show that the scaled style runs without aborting.
        manager->frame();
        manager->frame();
    }
}

TEST_F(UIManagerTest, FontFilesThatAreNoFontsGiveNoFont) {
    // A text file named like a font, to be refused for its content.
    const std::string text = dir.file("notes.ttf");
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a font at all, just text", f);
    std::fclose(f);
    // The default font is missing, the italic is plain text and the bold is real, so only the bold
    // loads.
    ui->setDefaultFont(dir.file("missing.ttf"), 20, text, boldPath);
    // The heading path is a folder, so it loads nothing and leaves no separator for that level.
    ui->setHeadingFont(1, dir.path(), 30, false);  // a folder
    EXPECT_EQ(ui->italicFont, nullptr);
    ASSERT_NE(ui->boldFont, nullptr);
    EXPECT_EQ(ui->headingFonts[0], nullptr);
    EXPECT_FALSE(ui->headingSeparators[0]);
    ui->frame();
    ui->frame();
    // The default font is the bold one, the only one loaded.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    EXPECT_TRUE(ui->boldFont->IsLoaded());
}

// Sizes below 1, above 400 and NaN are refused with the same message prefix. Heading levels
// outside 1 to 3 are refused as well, and no refused call changes the style.
TEST_F(UIManagerTest, FontSizesOutsideTheRangeAreRefused) {
    // The sizes the message names are the sizes accepted.
    for (float size : {0.0f, 0.85f, 0.95f, -5.0f, std::nanf(""), 1e9f, 400.5f, 401.0f}) {
        try {
            ui->setDefaultFont(fontPath, size, "", "");
            ADD_FAILURE() << size << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Font size must be between 1 and 400 px, got ", 0), 0u) << e.what();
        }
    }
    for (float size : {1.0f, 400.0f}) EXPECT_NO_THROW(ui->setHeadingFont(3, fontPath, size, true)) << size;
    EXPECT_THROW(ui->setHeadingFont(1, fontPath, 0.0f, true), std::invalid_argument);
    EXPECT_THROW(ui->setHeadingFont(4, fontPath, 20.0f, true), std::invalid_argument);
    EXPECT_EQ(styleOf(*ui).WindowPadding.x, ImGuiStyle().WindowPadding.x);
}

// Reads the whole file as bytes; the result is empty when the file cannot be opened.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files that once crashed the first frame, or drew every text invisibly, in each font slot: a log
// line names the file and why, the slot gets no font, and the frames draw in the default font.
TEST_F(UIManagerTest, DamagedAndForeignFontFilesGiveTheDefaultFont) {
    // A font file made from a prefix of a real file, with the reason the log should give for it.
    struct Case {
        const char* name;
        std::string source;
        std::size_t length;  // 0: the whole file, 1: half of it
        const char* why;
    };
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const std::string cantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
    const std::string tamil = "/usr/share/fonts/truetype/noto/NotoSansTamilSupplement-Regular.ttf";
    const Case cases[] = {
        {"cjk-head.ttc", cjk, 194847, "its tables are damaged or incomplete"},
        {"cjk-half.ttc", cjk, 1, "its tables are damaged or incomplete"},
        {"cantarell-half.otf", cantarell, 1, "its tables are damaged or incomplete"},
        {"dejavu-75972.ttf", fontPath, 75972, "its tables are damaged or incomplete"},
        {"dejavu-379860.ttf", fontPath, 379860, "its tables are damaged or incomplete"},
        {"dejavu-1024.ttf", fontPath, 1024, "its tables are damaged or incomplete"},
        {"tamil.ttf", tamil, 0, "it has no glyph for U+0020"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = fileBytes(c.source);
        ASSERT_FALSE(bytes.empty()) << c.source << " is missing: scripts/setup.sh installs it";
        // The file is cut to the whole file, half of it, or the given number of bytes.
        bytes.resize(c.length == 0 ? bytes.size() : c.length == 1 ? bytes.size() / 2 : c.length);
        const std::string path = dir.write(c.name, bytes);
        const std::string line = "Unable to load the font file \"" + path + "\": " + c.why + "; using the default font";
        // Slot 0 is the default font, 1 the italic, 2 the bold, and 3 heading level 1.
        for (int slot = 0; slot < 4; ++slot) {
            auto manager = std::make_shared<TestUIManager>(window);
            LogCapture log;
            if (slot == 0) manager->setDefaultFont(path, 20, "", "");
            if (slot == 1) manager->setDefaultFont(fontPath, 20, path, "");
            if (slot == 2) manager->setDefaultFont(fontPath, 20, "", path);
            if (slot == 3) manager->setHeadingFont(1, path, 30, true);
            // A bad default path is tried for the regular, italic and bold fonts, so it is logged
            // three times; a bad path in any other slot is logged once.
            EXPECT_EQ(std::count(log.messages.begin(), log.messages.end(), line), slot == 0 ? 3 : 1) << c.name << slot;
            auto text = std::make_shared<Hook>(manager, [&] {
                ImGui::Begin("text");
                manager->markdown("# Heading\nplain *italic* **bold**");
                ImGui::End();
            });
            manager->enrol(text);
            manager->frame();
            manager->frame();
            ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
            for (ImFont* font : atlas.Fonts) EXPECT_TRUE(font->IsLoaded()) << c.name << slot;
            // A refused default or heading leaves only the one font in the atlas. A refused italic
            // or bold leaves the two fonts that did load.
            EXPECT_EQ(atlas.Fonts.Size, slot == 0 || slot == 3 ? 1 : 2) << c.name << slot;
            EXPECT_EQ(slot == 1 ? manager->italicFont : slot == 2 ? manager->boldFont : slot == 3 ? manager->headingFonts[0] : nullptr,
                      nullptr) << c.name << slot;
            // A visible 'A' in the current font shows that text is drawn rather than invisible.
            const ImFontGlyph* a = ImGui::GetFont()->FindGlyphNoFallback('A');
            EXPECT_TRUE(a && a->Visible) << c.name << slot;
        }
    }
}

// Six fonts from one 19.5 MB collection hold one copy of it.
TEST_F(UIManagerTest, FontSlotsOfOneFileShareOneCopy) {
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    // The default font adds three configs and the three headings add three more, six in all, all
    // from the same collection.
    ui->setDefaultFont(cjk, 20, "", "");
    for (int level = 1; level <= 3; ++level) ui->setHeadingFont(level, cjk, 20.0f + 10 * level, true);
    ui->frame();
    const ImVector<ImFontConfig>& configs = (ui->makeCurrent(), ImGui::GetIO().Fonts->ConfigData);
    ASSERT_EQ(configs.Size, 6);
    for (const ImFontConfig& config : configs) {
        // Every config points at the same bytes, held by the manager rather than the atlas, and
        // those bytes are the whole file.
        EXPECT_EQ(config.FontData, configs[0].FontData);
        EXPECT_FALSE(config.FontDataOwnedByAtlas);
        EXPECT_TRUE(config.DstFont->IsLoaded());
    }
    EXPECT_EQ(configs[0].FontDataSize, int(fileBytes(cjk).size()));
}

// Fonts past what one texture holds are refused; the others build.
TEST_F(UIManagerTest, FontsBeyondTheAtlasRoomAreRefused) {
    LogCapture log;
    // Seven fonts at 240 px exceed the room in one texture, so the last heading is refused with a
    // log line.
    for (int i = 0; i < 4; ++i) ui->setDefaultFont(fontPath, 240, "", "");
    for (int level = 1; level <= 3; ++level) ui->setHeadingFont(level, fontPath, 240, true);
    EXPECT_TRUE(std::any_of(log.messages.begin(), log.messages.end(), [](const std::string& m) {
        return m.find("the font atlas has no room left for its glyphs at 240 px") != std::string::npos;
    }));
    EXPECT_EQ(ui->headingFonts[2], nullptr);
    ui->frame();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (ImFont* font : atlas.Fonts) EXPECT_TRUE(font->IsLoaded());
    // The texture that does build stays within 16384 rows.
    EXPECT_LE(atlas.TexHeight, 16384);
}

// The first default font stays the default one; later calls add fonts (the style scaled by the last)
// until the atlas is full, some 400 calls at 20 px, and from then on each font falls back with a
// warning.
TEST_F(UIManagerTest, LaterDefaultFontsJoinTheAtlasUntilItIsFull) {
    // The second call adds its fonts and scales the style for 30 px, but the font added first is
    // still the one frames use.
    ui->setDefaultFont(fontPath, 20, "", "");
    ui->setDefaultFont(boldPath, 30, "", "");
    ImFont* first = (ui->makeCurrent(), ImGui::GetIO().Fonts->Fonts[0]);
    hook([&] {
        EXPECT_EQ(ImGui::GetFont(), first);
        EXPECT_EQ(ImGui::GetFont()->FontSize, 20.0f);
        EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, ImGuiStyle().WindowPadding.x * 2);
    });
    ui->frame();
    // The bold pointer follows the latest call, so its size is 30.
    EXPECT_EQ(ui->boldFont->FontSize, 30.0f);

    LogCapture log;
    int calls = 2;
    // Adds fonts until the first warning, with 1000 calls as a bound, and the count must fall in
    // the expected range.
    while (log.messages.empty() && calls < 1000) {
        ui->setDefaultFont(boldPath, 20, "", "");
        ++calls;
    }
    EXPECT_GE(calls, 330);
    EXPECT_LE(calls, 450);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const int fonts = atlas.Fonts.Size;
    log.messages.clear();
    // Once the atlas is full, one call warns for each of its three fonts, adds none, and clears
    // the italic and bold pointers. The first font stays the default.
    ui->setDefaultFont(boldPath, 20, "", "");
    ASSERT_EQ(log.messages.size(), 3u);
    for (const std::string& message : log.messages)
        EXPECT_EQ(message, "Unable to load the font file \"" + boldPath +
                               "\": the font atlas has no room left for its glyphs at 20 px; using the default font");
    EXPECT_EQ(atlas.Fonts.Size, fonts);
    EXPECT_EQ(ui->italicFont, nullptr);
    EXPECT_EQ(ui->boldFont, nullptr);
    EXPECT_EQ(ImGui::GetIO().FontDefault, first);
}

// A refused file leaves nothing behind: one larger than any font is refused unread, another is
// let go once refused, and beside them only the file of the font that loaded is held.
TEST_F(UIManagerTest, RefusedFontFilesAreNotKept) {
    // A file whose size alone refuses it, and one whose content refuses it.
    struct Case {
        const char* name;
        long long size;
        std::string why;
    };
    const Case cases[] = {
        {"huge.ttf", 10LL << 30, "it is 10737418240 bytes, larger than any font file (the limit is 256 MiB)"},
        {"zeros.ttf", 16LL << 20, "it is no TrueType or OpenType font"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, std::string());
        // Growing an empty file by truncate makes a sparse file of the wanted size.
        ASSERT_EQ(::truncate(path.c_str(), off_t(c.size)), 0);  // sparse: no room taken on disk
        const std::string line = "Unable to load the font file \"" + path + "\": " + c.why + "; using the default font";
        auto manager = std::make_shared<TestUIManager>(window);
        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        manager->setDefaultFont(path, 20, "", "");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(std::count(log.messages.begin(), log.messages.end(), line), 3) << c.name;
        // After a refusal, no font file bytes are held.
        EXPECT_EQ(manager->heldFontFileBytes(), 0u) << c.name;
        // The time is checked only for the file over the size limit, which must be refused without
        // being read.
        if (c.size > maxFontFileBytes) {
            EXPECT_LT(seconds, 2.0) << c.name;
        }

        // With the italic refused, the only bytes held are those of the regular font's file.
        manager->setDefaultFont(fontPath, 20, path, "");
        EXPECT_EQ(manager->italicFont, nullptr) << c.name;
        EXPECT_EQ(manager->heldFontFileBytes(), fileBytes(fontPath).size()) << c.name;
        auto text = std::make_shared<Hook>(manager, [&] {
            const ImFontGlyph* a = ImGui::GetFont()->FindGlyphNoFallback('A');
            EXPECT_TRUE(a && a->Visible) << c.name;
        });
        manager->enrol(text);
        manager->frame();
    }
}

// The file name would end at the NUL and another file be loaded: the call does nothing.
TEST_F(UIManagerTest, FontPathsHoldingANulAreRefused) {
    // The part before the NUL names a real font, so a call that stopped at the NUL would load that
    // file.
    const std::string cut = fontPath + std::string("\0/does/not/exist", 16);
    struct Case {
        const char* parameter;
        std::function<void(UIManager&)> call;
    };
    const Case cases[] = {
        {"fontPath", [&](UIManager& m) { m.setDefaultFont(cut, 26, "", ""); }},
        {"italicPath", [&](UIManager& m) { m.setDefaultFont(fontPath, 26, cut, ""); }},
        {"boldPath", [&](UIManager& m) { m.setDefaultFont(fontPath, 26, "", cut); }},
        {"fontPath", [&](UIManager& m) { m.setHeadingFont(2, cut, 30, true); }},
    };
    for (const Case& c : cases) {
        auto manager = std::make_shared<TestUIManager>(window);
        EXPECT_THROW(c.call(*manager), std::invalid_argument) << c.parameter;
        // The error names the parameter that held the NUL.
        EXPECT_EQ(errorOf([&] { c.call(*manager); }), std::string(c.parameter) + ": embedded null character");
        manager->makeCurrent();
        // No font is added and the style is not scaled, since the call does nothing.
        EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 0) << c.parameter;
        EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, ImGuiStyle().WindowPadding.x) << c.parameter;
        EXPECT_EQ(manager->headingFonts[1], nullptr);
    }
}

TEST_F(UIManagerTest, FontsAddedBetweenFramesRebuildTheTexture) {
    ui->frame();
    // A second Render after the frame's own must not break the next frame.
    ImGui::Render();  // harmless: the frame was rendered already
    ui->setDefaultFont(fontPath, 20, "", "");
    ui->setHeadingFont(2, boldPath, 30, true);
    ui->frame();
    ImGuiIO& io = ImGui::GetIO();
    // Fonts added between frames are built at the next frame: Dear ImGui's own font, three default
    // fonts and one heading make five, and the texture gets an ID.
    ASSERT_EQ(io.Fonts->Fonts.Size, 5);  // Dear ImGui's own first font, then ours
    for (ImFont* font : io.Fonts->Fonts) EXPECT_TRUE(font->IsLoaded());
    EXPECT_NE(io.Fonts->TexID, nullptr);
    EXPECT_EQ(ui->headingFonts[1]->FontSize, 30.0f);
}

TEST_F(UIManagerTest, FontsAddedInsideAFrameAreRefused) {
    // Adding a font inside a frame throws out of frame(). The frame is still closed, and the atlas
    // keeps only its one font.
    hook([&] { ui->setDefaultFont(fontPath, 20, "", ""); });
    EXPECT_THROW(ui->frame(), std::runtime_error);
    EXPECT_FALSE(ui->imguiContext()->WithinFrameScope);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
}

TEST_F(UIManagerTest, AnExceptionInBuildFrameEndsTheFrame) {
    int later = 0;
    // The hook throws with a window open and a style variable pushed. frame() must end the frame,
    // skip the later element and pop the pushed alpha.
    hook([] {
        ImGui::Begin("left open");
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
        throw std::runtime_error("from the hook");
    });
    hook([&] { ++later; });
    EXPECT_THROW(ui->frame(), std::runtime_error);
    EXPECT_FALSE(ui->imguiContext()->WithinFrameScope);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(ImGui::GetStyle().Alpha, 1.0f);
}

TEST_F(UIManagerTest, PlacementAndEnabledFlag) {
    std::vector<std::string> calls;
    auto begin = [&](const char* name) {
        return [&, name] {
            calls.push_back(name);
            ImGui::Begin(name);
            ImGui::End();
        };
    };
    // Each element is placed through its position and pivot. A pivot of (1, 1) puts the window's
    // bottom-right corner at the position.
    auto placed = hook(begin("placed"));
    placed->position = glm::vec2(100, 50);
    auto pivoted = hook(begin("pivoted"));
    pivoted->position = glm::vec2(300, 200);
    pivoted->pivot = glm::vec2(1, 1);
    auto half = hook(begin("half"));
    // A position of -FLT_MAX still gives a finite place far to the left.
    half->position = glm::vec2(-FLT_MAX, 5);
    // With no position, Dear ImGui chooses the place itself.
    auto free = hook(begin("free"));
    // A disabled element is not built, so its window never exists.
    auto off = hook(begin("off"));
    off->enabled = false;
    ui->frame();
    ui->frame();
    EXPECT_EQ(findWindow("placed")->Pos, ImVec2(100, 50));
    ImGuiWindow* p = findWindow("pivoted");
    EXPECT_EQ(p->Pos + p->Size, ImVec2(300, 200));
    // Placed far to the left (Dear ImGui keeps positions inside int).
    EXPECT_LT(findWindow("half")->Pos.x, -1e9f);
    EXPECT_EQ(findWindow("half")->Pos.y, 5.0f);
    EXPECT_EQ(findWindow("free")->Pos, ImVec2(60, 60));  // Dear ImGui's own first place
    EXPECT_EQ(findWindow("off"), nullptr);
    // The calls follow enrolment order, and the disabled element is left out of both frames.
    EXPECT_EQ(calls, (std::vector<std::string>{"placed", "pivoted", "half", "free", "placed", "pivoted", "half", "free"}));
    off->enabled = true;
    ui->frame();
    EXPECT_TRUE(drawn("off"));
}

// Each entry gets a window named by the element's slot prefix and the entry's index. The third
// entry's pivot (0.5, 1) centres it on x 160 with its bottom at y 120.
TEST_F(UIManagerTest, InGameTextWindowsFollowTheEntries) {
    auto text = std::make_shared<InGameText>(ui);
    ui->enrol(text);
    text->addEntry("one", glm::ivec2(10, 10));
    text->addEntry("two", glm::ivec2(10, 40));
    text->addEntry("three", glm::ivec2(160, 120), glm::vec2(0.5f, 1.0f));
    ui->frame();
    ui->frame();
    const std::string prefix = inGameTextWindowPrefix(ui->textWindowSlot(*text));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(drawn(prefix + std::to_string(i))) << i;
    ImGuiWindow* above = findWindow(prefix + "2");
    EXPECT_NEAR(above->Pos.x + above->Size.x * 0.5f, 160.0f, 0.5f);
    EXPECT_EQ(above->Pos.y + above->Size.y, 120.0f);
    EXPECT_EQ(above->Flags & 0xFFFFF, 0xC1347);
    // Dropping entries stops their windows from being drawn on the following frames.
    text->entries.resize(1);
    ui->frame();
    ui->frame();
    EXPECT_TRUE(drawn(prefix + "0"));
    EXPECT_FALSE(drawn(prefix + "1"));
    EXPECT_FALSE(drawn(prefix + "2"));
}

// Its default screen position is (280, 80) on this 320x240 window. A tick rate of 0 brings a
// refresh on every frame.
TEST_F(UIManagerTest, DebugFPSRightAlignsItsValues) {
    auto fps = std::make_shared<DebugFPS>(ui);
    EXPECT_EQ(fps->screenPosition, glm::ivec2(280, 80));
    fps->tickRate = 0;
    ui->enrol(fps);
    ui->frame();
    ui->frame();
    // Four value entries and one labels entry.
    ASSERT_EQ(fps->entries.size(), 5u);
    EXPECT_EQ(fps->entries[4].text, "FPS\nSim FPS\nRender time %\nSim speed factor\n");
    const float padding = ImGui::GetStyle().WindowPadding.x;
    for (int i = 0; i < 4; ++i) {
        // Value i starts with i newlines, so it sits on the same line as its label.
        EXPECT_EQ(fps->entries[i].text.substr(0, std::size_t(i)), std::string(std::size_t(i), '\n'));
        ImGuiWindow* w = findWindow(inGameTextWindowPrefix(ui->textWindowSlot(*fps)) + std::to_string(i));
        // Each value ends at the screen position plus the window padding.
        EXPECT_NEAR(w->Pos.x + w->Size.x - padding, 280 + padding, 1.0f) << i;
        EXPECT_EQ(w->Pos.y, 80.0f);
    }
    const float labels = ImGui::CalcTextSize(fps->entries[4].text.c_str()).x;
    // The labels start 80 px plus their own width to the left of the screen position.
    EXPECT_EQ(fps->entries[4].position.x, 280 - int(labels + 80));
}

// Each frame retitles one plot and replaces another plot and a text element. This checks that the
// window count stays within a fixed bound instead of growing with every title.
TEST_F(UIManagerTest, WindowsStayBoundedOverAGamesLife) {
    // Past the 32,767 windows at which Dear ImGui aborts, were each title a window of its own.
    const int frames = 33000;
    auto army = ui->enrol(std::make_shared<Plot>(ui, "Army 0"));
    army->addPoints("army", 1, 2);
    std::shared_ptr<Plot> battle;
    std::shared_ptr<InGameText> text;
    int most = 0;
    ImGuiContext& g = *ui->imguiContext();
    for (int f = 0; f < frames; ++f) {
        army->title = "Army " + std::to_string(f);
        if (battle) battle->deleteElement();
        battle = ui->enrol(std::make_shared<Plot>(ui, "Battle " + std::to_string(f)));
        if (text) text->deleteElement();
        text = ui->enrol(std::make_shared<InGameText>(ui));
        text->addEntry("hp", glm::ivec2(10, 10));
        ui->frame();
        most = std::max(most, g.Windows.Size);
    }
    // The first titles' windows, two pool windows, a text window and Dear ImGui's "Debug".
    EXPECT_LE(most, int(firstTitleWindowBudget) + 4);
    // Windows that go are removed from the focus order as well as from the window list.
    EXPECT_EQ(g.WindowsFocusOrder.Size, g.Windows.Size);
    // The part after "###" keeps a pool window's ID fixed while the title before it changes.
    EXPECT_TRUE(drawn("Army " + std::to_string(frames - 1) + "###quarn.pool.0"));
    EXPECT_TRUE(drawn("Battle " + std::to_string(frames - 1) + "###quarn.pool.1"));
}

TEST_F(UIManagerTest, APlotsWindowFollowsItsTitleAndKeepsItsPlace) {
    // A saved layout that places the window titled "Stats".
    std::ofstream("imgui.ini") << "[Window][Stats]\nPos=123,45\nSize=350,250\nCollapsed=0\n";
    auto stats = ui->enrol(std::make_shared<Plot>(ui, "Stats"));
    auto twin = ui->enrol(std::make_shared<Plot>(ui, "Stats"));
    ui->frame();
    ui->frame();
    // The saved settings place the first title's window; a live element's twin has a window of its own.
    EXPECT_EQ(findWindow("Stats")->Pos, ImVec2(123, 45));
    // The second plot with the same title draws in pool window 0, at Dear ImGui's first place, and
    // its settings are never saved.
    ImGuiWindow* twinWindow = findWindow("Stats###quarn.pool.0");
    ASSERT_TRUE(twinWindow && twinWindow->Active);
    EXPECT_EQ(twinWindow->Pos, ImVec2(60, 60));
    EXPECT_TRUE(twinWindow->Flags & ImGuiWindowFlags_NoSavedSettings);

    // Moved by the player, then retitled: the new window takes the old one's place.
    findWindow("Stats")->Pos = ImVec2(200, 100);
    stats->title = "Stats 2";
    ui->frame();
    EXPECT_FALSE(drawn("Stats"));
    // The retitled plot moves to pool window 1 and takes the old window's position.
    ASSERT_TRUE(drawn("Stats 2###quarn.pool.1"));
    EXPECT_EQ(findWindow("Stats 2###quarn.pool.1")->Pos, ImVec2(200, 100));
    stats->title = "Stats";
    ui->frame();
    EXPECT_TRUE(drawn("Stats"));
    // Back at the first title, the plot uses the titled window again, still at the moved place.
    EXPECT_EQ(findWindow("Stats")->Pos, ImVec2(200, 100));

    // A pool window that a deleted element leaves shows up for the next one as a new window.
    twinWindow->Pos = ImVec2(250, 150);
    twin->deleteElement();
    ui->enrol(std::make_shared<Plot>(ui, "Stats"));
    ui->frame();
    EXPECT_TRUE(drawn("Stats###quarn.pool.0"));
    EXPECT_EQ(twinWindow->Pos, ImVec2(60, 60));
}

TEST_F(UIManagerTest, AVeryLongPlotTitleDrawsCut) {
    // The title ends in a two-byte sequence that falls past the cut.
    const std::string title = std::string(3 * maxShownTitleBytes, 'x') + "\xC3\xA9";
    auto plot = ui->enrol(std::make_shared<Plot>(ui, title));
    ui->frame();
    ui->frame();
    const std::string shown(maxShownTitleBytes, 'x');
    // The shown label is cut to maxShownTitleBytes, while the plot keeps its full title.
    EXPECT_TRUE(drawn(shown + "###quarn.pool.0"));
    EXPECT_EQ(plot->title, title);
}

TEST_F(UIManagerTest, EachManagerHasItsOwnContext) {
    auto second = std::make_shared<TestUIManager>(window);
    EXPECT_NE(second->imguiContext(), ui->imguiContext());
    auto element = std::make_shared<Hook>(second, [] {
        ImGui::Begin("second's");
        ImGui::End();
    });
    second->enrol(element);
    ui->frame();
    second->frame();
    // A frame leaves its manager's context current, and windows stay in the context that drew
    // them.
    EXPECT_EQ(ImGui::GetCurrentContext(), second->imguiContext());
    EXPECT_TRUE(ImGui::FindWindowByName("second's"));
    ui->makeCurrent();
    EXPECT_FALSE(ImGui::FindWindowByName("second's"));
    // Destroying the second manager makes the first one's context current again; destroying the
    // last one leaves none current.
    second.reset();
    EXPECT_EQ(ImGui::GetCurrentContext(), ui->imguiContext());
    ui.reset();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST_F(UIManagerTest, RenderBeforeTheFirstFrameDrawsNothing) {
    // A render before any frame draws nothing and leaves no draw data.
    ui->render(*window->camera);
    ui->makeCurrent();
    EXPECT_EQ(ImGui::GetDrawData(), nullptr);
    ui->frame();
    EXPECT_NE(ImGui::GetDrawData(), nullptr);
    ui->render(*window->camera);
}

TEST_F(UIManagerTest, ImageCallsNeedAFrame) {
    // Image calls and markdown outside a frame throw std::runtime_error.
    Texture texture;
    EXPECT_THROW(image(texture, glm::vec2(4), glm::vec2(0), glm::vec2(1), Color(), Color()), std::runtime_error);
    EXPECT_THROW(ui->markdown("text"), std::runtime_error);
    bool clicked = true;
    // Inside a frame, a button with a default-built texture is drawn and, with no input, reports
    // no click.
    hook([&] { clicked = imageButtonFixedRatio(texture, glm::vec2(20, 10), -1, Color(), Color()); });
    ui->frame();
    EXPECT_FALSE(clicked);
}

} // namespace

namespace {

// Reads the whole file as text; the result is empty when the file is missing.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The layout is written by the engine: when Dear ImGui asks (a few seconds after a window moved),
// when the run ends, and when the manager goes with frames unsaved; never before the first frame.
TEST_F(UIManagerTest, TheLayoutIsSavedWhenAskedWhenTheRunEndsAndWhenTheManagerGoes) {
    // Nothing is written before the first frame, even when the run ends.
    ui->runEnded();
    EXPECT_FALSE(std::ifstream("imgui.ini")) << "saved before the first frame";
    ui->enrol(std::make_shared<Plot>(ui, "Stats"));
    ui->enrol(std::make_shared<Plot>(ui, "Stats"));
    ui->frame();
    ui->frame();
    EXPECT_FALSE(std::ifstream("imgui.ini")) << "saved though nothing asked";
    // Dear ImGui's own saving is turned off, so every write comes from the engine.
    ASSERT_EQ(ui->imguiContext()->IO.IniFilename, nullptr);

    // Moved as the player drags it, which marks the settings changed.
    ui->makeCurrent();
    // A tiny saving rate makes Dear ImGui ask for a save at the next frame.
    ImGui::GetIO().IniSavingRate = 1e-6f;
    ImGui::SetWindowPos("Stats", ImVec2(123, 45));
    ImGui::MarkIniSettingsDirty(ImGui::FindWindowByName("Stats"));
    ui->frame();
    ui->frame();
    const std::string asked = fileText("imgui.ini");
    EXPECT_NE(asked.find("[Window][Stats]\nPos=123,45\n"), std::string::npos) << asked;
    // Pool windows keep no settings, so they never appear in the file.
    EXPECT_EQ(asked.find("quarn.pool"), std::string::npos) << asked;  // pool windows are not saved

    // A long rate means no save is asked for, so the file stays as before until the run ends.
    ImGui::GetIO().IniSavingRate = 1000.0f;
    ImGui::SetWindowPos("Stats", ImVec2(77, 66));
    ImGui::MarkIniSettingsDirty(ImGui::FindWindowByName("Stats"));
    ui->frame();
    EXPECT_EQ(fileText("imgui.ini"), asked);
    ui->runEnded();
    EXPECT_NE(fileText("imgui.ini").find("[Window][Stats]\nPos=77,66\n"), std::string::npos);

    // Saved once: a manager that goes after its run writes nothing more.
    ASSERT_EQ(std::remove("imgui.ini"), 0);
    ui->runEnded();
    auto second = std::make_shared<TestUIManager>(window);
    second.reset();
    ui.reset();
    EXPECT_FALSE(std::ifstream("imgui.ini"));

    // One that goes with frames unsaved (removed during a run) writes them.
    auto third = std::make_shared<TestUIManager>(window);
    third->enrol(std::make_shared<Plot>(third, "Later"));
    third->frame();
    third.reset();
    EXPECT_NE(fileText("imgui.ini").find("[Window][Later]\n"), std::string::npos);
}

TEST_F(UIManagerTest, ALayoutFileThatIsRefusedGivesAWarningAndTheDefaultLayout) {
    std::ofstream("imgui.ini") << "[Window][Stats]\nPos=123,45\nSize=350,250\nCollapsed=0\n";
    // The file is grown past the size limit to 262145 bytes.
    ASSERT_EQ(::truncate("imgui.ini", off_t(ut::layoutFile.maxBytes + 1)), 0);
    ui->enrol(std::make_shared<Plot>(ui, "Stats"));
    LogCapture log;
    ui->frame();
    // The refused layout leaves the window at Dear ImGui's first place, with one warning.
    EXPECT_EQ(findWindow("Stats")->Pos, ImVec2(60, 60));
    EXPECT_EQ(log.messages, std::vector<std::string>{layoutReadWarning(
                                "imgui.ini", "it is 262145 bytes, larger than any interface layout file (the limit "
                                             "is 256 KiB)")});
    // Read once, at the first frame.
    ui->frame();
    EXPECT_EQ(log.messages.size(), 1u);
    // Refused unread, it is left as it is when the manager goes.
    ui.reset();
    EXPECT_EQ(std::filesystem::file_size("imgui.ini"), std::uintmax_t(ut::layoutFile.maxBytes + 1));
}
