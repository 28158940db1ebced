// The markdown renderer in a bare Dear ImGui context (no GL): layout read from item rectangles
// and draw lists.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ui/Markdown.h"

namespace {

struct Piece {
    MarkdownSpanKind kind;
    int32_t level;
    bool hovered;
    ImVec2 min, max;  // the last item of the piece
};
std::vector<Piece> pieces;

// The installed style hook, recording where each piece ended up.
void recordingStyle(const MarkdownSpan& span, bool begin) {
    if (!begin) pieces.push_back({span.kind, span.level, span.hovered, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    applyMarkdownStyle(span, begin);
}

ImFont* addFont(float size) {
    ImFontConfig config;
    config.SizePixels = size;
    return ImGui::GetIO().Fonts->AddFontDefault(&config);
}

class MarkdownImGui : public ::testing::Test {
protected:
    ImGuiContext* context = nullptr;
    ImFont* h1 = nullptr;
    ImFont* h2 = nullptr;
    ImFont* h3 = nullptr;
    float width = 300;
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};

    void SetUp() override {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60;
        ImGui::GetStyle().WindowBorderSize = 0;  // its lines share the separator's colour
        addFont(13);  // the default
        h1 = addFont(32);
        h2 = addFont(26);
        h3 = addFont(20);
        italicFont = addFont(15);
        boldFont = addFont(17);
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        markdownOptions.headingStyles[0] = {h1, true};
        markdownOptions.headingStyles[1] = {h2, true};
        markdownOptions.headingStyles[2] = {h3, false};
        markdownOptions.styleCallback = recordingStyle;
        pieces.clear();
    }
    void TearDown() override {
        ImGui::DestroyContext(context);
        markdownOptions = MarkdownOptions{};
        italicFont = boldFont = nullptr;
        hoveredLinkText = nullptr;
    }

    // One frame with a window of `width` at (0, 0) holding the text; returns the window's draw list
    // copy and leaves the recorded pieces of this frame in `pieces`.
    ImDrawList* frame(const std::string& text, ImVec2* cursorBefore = nullptr, ImVec2* cursorAfter = nullptr) {
        pieces.clear();
        ImGui::GetIO().MousePos = mouse;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 500));
        ImGui::Begin("md", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (cursorBefore) *cursorBefore = ImGui::GetCursorPos();
        renderMarkdown(text.data(), text.size());
        if (cursorAfter) *cursorAfter = ImGui::GetCursorPos();
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::End();
        ImGui::Render();
        return list;
    }

    // y of the horizontal lines drawn in a colour: separators and underlines are quads of it.
    static std::vector<float> linesOfColour(const ImDrawList* list, ImU32 colour) {
        std::vector<float> ys;
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == colour && (ys.empty() || ys.back() != v.pos.y)) ys.push_back(v.pos.y);
        return ys;
    }
    static ImU32 colour(ImGuiCol c) { return ImGui::GetColorU32(c); }

    std::vector<Piece> ofKind(MarkdownSpanKind kind) const {
        std::vector<Piece> out;
        for (const Piece& p : pieces)
            if (p.kind == kind) out.push_back(p);
        return out;
    }
};

TEST_F(MarkdownImGui, HeadingsUseTheirStyleFontAndSeparator) {
    struct Row {
        const char* text;
        float fontSize;
        bool separator;
    };
    const Row rows[] = {{"# One", 32, true}, {"## Two", 26, true}, {"### Three", 20, false}, {"###### Six", 20, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string text = std::string(row.text) + "\nbody";
        ImDrawList* list = frame(text);
        const std::vector<Piece> headings = ofKind(MarkdownSpanKind::Heading);
        ASSERT_EQ(headings.size(), 1u);
        const std::vector<Piece> texts = ofKind(MarkdownSpanKind::Text);
        ASSERT_EQ(texts.size(), 1u);
        const Piece& heading = headings[0];
        EXPECT_FLOAT_EQ(heading.max.y - heading.min.y, row.fontSize);
        // A new line before the heading: it starts below the first row.
        EXPECT_GT(heading.min.y, ImGui::GetStyle().WindowPadding.y + 13);
        const std::vector<float> separators = linesOfColour(list, colour(ImGuiCol_Separator));
        if (row.separator) {
            ASSERT_FALSE(separators.empty());
            EXPECT_GT(separators.front(), heading.max.y);
            EXPECT_LT(separators.back(), texts[0].min.y);
        } else {
            EXPECT_TRUE(separators.empty());
        }
        // And a new line after it, in the default font again.
        EXPECT_GT(texts[0].min.y - heading.max.y, 13);
        EXPECT_FLOAT_EQ(texts[0].max.y - texts[0].min.y, 13);
    }
}

TEST_F(MarkdownImGui, NullHeadingFontIsTheDefaultFont) {
    markdownOptions.headingStyles[0].font = nullptr;
    frame("# Plain");
    const std::vector<Piece> headings = ofKind(MarkdownSpanKind::Heading);
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_FLOAT_EQ(headings[0].max.y - headings[0].min.y, 13);
}

TEST_F(MarkdownImGui, EmphasisUsesItalicAndBoldFonts) {
    frame("a *b* c **d** e");
    const std::vector<Piece> emphasis = ofKind(MarkdownSpanKind::Emphasis);
    ASSERT_EQ(emphasis.size(), 2u);
    EXPECT_EQ(emphasis[0].level, 1);
    EXPECT_FLOAT_EQ(emphasis[0].max.y - emphasis[0].min.y, 15);
    EXPECT_EQ(emphasis[1].level, 2);
    EXPECT_FLOAT_EQ(emphasis[1].max.y - emphasis[1].min.y, 17);
    // One row: each piece starts where the previous one ended.
    const std::vector<Piece> texts = ofKind(MarkdownSpanKind::Text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_FLOAT_EQ(emphasis[0].min.x, texts[0].max.x);
    EXPECT_FLOAT_EQ(texts[1].min.x, emphasis[0].max.x);
    EXPECT_FLOAT_EQ(emphasis[1].min.x, texts[1].max.x);
    EXPECT_FLOAT_EQ(texts[2].min.x, emphasis[1].max.x);
}

TEST_F(MarkdownImGui, ListItemHangsItsWrappedRowsUnderTheText) {
    width = 120;
    ImVec2 before, after;
    frame("  * one two three four five six seven\n    * deeper\nafter", &before, &after);
    const std::vector<Piece> items = ofKind(MarkdownSpanKind::ListItem);
    ASSERT_EQ(items.size(), 2u);
    const std::vector<Piece> texts = ofKind(MarkdownSpanKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float left = style.WindowPadding.x;
    // The item wraps, and its last row starts where the first row's text did: after the bullet
    // (one font size wide) and the item spacing.
    EXPECT_GT(items[0].min.y, style.WindowPadding.y + 2 * 13);
    EXPECT_FLOAT_EQ(items[0].min.x, left + ImGui::GetFontSize() + style.ItemSpacing.x);
    // The nested item is one indent step further in.
    EXPECT_FLOAT_EQ(items[1].min.x - items[0].min.x, ImGui::GetStyle().IndentSpacing);
    // The hanging indent is taken back at the line end, and the window's indent after the call.
    EXPECT_FLOAT_EQ(texts[0].min.x, left);
    EXPECT_FLOAT_EQ(after.x, before.x);
}

TEST_F(MarkdownImGui, WrappedTextStaysInsideTheWindow) {
    width = 160;
    std::string text;
    for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
    text += "averyveryveryverylongwordthatcannotfitanywhere";
    ImDrawList* list = frame(text);
    const float right = width - ImGui::GetStyle().WindowPadding.x;
    const ImU32 textColour = colour(ImGuiCol_Text);
    float maxX = 0, maxY = 0;
    for (const ImDrawVert& v : list->VtxBuffer) {
        if (v.col != textColour) continue;
        maxX = std::max(maxX, v.pos.x);
        maxY = std::max(maxY, v.pos.y);
    }
    EXPECT_LE(maxX, right + 1);
    EXPECT_GT(maxX, right - 40);  // rows are filled, not cut early
    EXPECT_GT(maxY, 13 * 12);     // many rows
}

TEST_F(MarkdownImGui, EmphasisedWordIsNeverCutAcrossRows) {
    // Whatever the window width, the bold word ends on the row it fills, or wholly on the next one.
    const std::string text = "select the units (hold **Shift** to add)";
    width = 400;
    frame(text);
    ASSERT_EQ(ofKind(MarkdownSpanKind::Emphasis).size(), 1u);
    const float shift = ofKind(MarkdownSpanKind::Emphasis)[0].max.x - ofKind(MarkdownSpanKind::Emphasis)[0].min.x;
    for (width = 80; width <= 200; width += 1) {
        SCOPED_TRACE(width);
        frame(text);
        const std::vector<Piece> emphasis = ofKind(MarkdownSpanKind::Emphasis);
        ASSERT_EQ(emphasis.size(), 1u);
        EXPECT_FLOAT_EQ(emphasis[0].max.x - emphasis[0].min.x, shift);
    }
}

TEST_F(MarkdownImGui, LinkIsColouredUnderlinedAndHoverable) {
    const std::string text = "see [the docs](a/(b)/c) now";
    ImDrawList* list = frame(text);
    std::vector<Piece> links = ofKind(MarkdownSpanKind::Link);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_FALSE(links[0].hovered);
    const ImVec2 linkMin = links[0].min, linkMax = links[0].max;
    EXPECT_FLOAT_EQ(linkMax.x - linkMin.x, ImGui::CalcTextSize("the docs").x);
    // Glyphs in the hovered-button colour, underline in the button colour at the item's bottom.
    bool colouredGlyphs = false;
    for (const ImDrawVert& v : list->VtxBuffer)
        colouredGlyphs |= v.col == colour(ImGuiCol_ButtonHovered) && v.pos.x >= linkMin.x && v.pos.x <= linkMax.x;
    EXPECT_TRUE(colouredGlyphs);
    const std::vector<float> underline = linesOfColour(list, colour(ImGuiCol_Button));
    ASSERT_FALSE(underline.empty());
    EXPECT_NEAR(underline.front(), linkMax.y, 1);
    EXPECT_EQ(hoveredLinkText, nullptr);

    // Mouse over the link: the window is hovered from the frame after it first showed.
    mouse = ImVec2((linkMin.x + linkMax.x) / 2, (linkMin.y + linkMax.y) / 2);
    frame(text);
    list = frame(text);
    links = ofKind(MarkdownSpanKind::Link);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0].hovered);
    EXPECT_EQ(hoveredLinkText, text.data() + 5);
    EXPECT_FALSE(linesOfColour(list, colour(ImGuiCol_ButtonHovered)).empty());

    mouse = ImVec2(-FLT_MAX, -FLT_MAX);
    frame(text);
    frame(text);
    EXPECT_EQ(hoveredLinkText, nullptr);
    EXPECT_FALSE(ofKind(MarkdownSpanKind::Link)[0].hovered);
}

TEST_F(MarkdownImGui, ImagePlaceholderShowsTheTarget) {
    frame("![logo](img/logo.png)");
    const std::vector<Piece> texts = ofKind(MarkdownSpanKind::Text);
    ASSERT_EQ(texts.size(), 2u);  // the empty pieces before and after the placeholder
    EXPECT_FLOAT_EQ(texts[1].min.x - texts[0].max.x, ImGui::CalcTextSize("( Image img/logo.png not loaded )").x);
}

TEST_F(MarkdownImGui, SeparatorLine) {
    ImDrawList* list = frame("a\n***\nb");
    const std::vector<Piece> texts = ofKind(MarkdownSpanKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    const std::vector<float> separators = linesOfColour(list, colour(ImGuiCol_Separator));
    ASSERT_FALSE(separators.empty());
    EXPECT_GT(separators.front(), texts[0].max.y);
    EXPECT_LT(separators.back(), texts[1].min.y);
}

TEST(MarkdownImGuiFrame, OutsideAFrameDrawsNothingAndSurvives) {
    renderMarkdown("# no context", 12);
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    renderMarkdown("# no frame yet", 14);
    ImGui::DestroyContext(context);
}

// Texts that end right before an unreadable page: any read past the given bytes, by the scanner or
// by Dear ImGui's text functions, faults.
TEST_F(MarkdownImGui, ReadsNothingPastTheGivenBytes) {
    const long page = sysconf(_SC_PAGESIZE);
    char* area = static_cast<char*>(mmap(nullptr, page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
    const std::string inputs[] = {
        "*", "**", "***", "#", "# ", "###", "  *", "  * ", "[", "[a", "[a]", "[a](", "[a](b", "![a](b)", "![a](",
        "word ", "a\xc3", "\xe2\x82", "\xf0\x9f\x98", "caf\xc3\xa9", "_a_", "__a", "  * [x](y", std::string(3000, 'x'),
        std::string(2500, ' ') + "*", "  * " + std::string(500, 'w'), "[" + std::string(600, 'l') + "](u)"};
    width = 60;
    for (const std::string& input : inputs) {
        char* start = area + page - input.size();
        std::copy(input.begin(), input.end(), start);
        pieces.clear();
        ImGui::NewFrame();
        ImGui::Begin("edge", nullptr, ImGuiWindowFlags_NoSavedSettings);
        renderMarkdown(start, input.size());
        ImGui::End();
        ImGui::Render();
    }
    munmap(area, page * 2);
}

}  // namespace
