/*
 * Draws Markdown with Dear ImGui. renderMarkdown checks that a frame and a window are current,
 * then hands the text to scanMarkdown with a sink whose callbacks are plain Dear ImGui calls. The
 * sink turns each style change into a MarkdownSpan for the style callback in markdownOptions.
 * applyMarkdownStyle is a callback of that shape: it pushes fonts and colours at a piece's start
 * and pops them at its end. hoveredLinkText outlives each call, so a link's hover state carries
 * from one frame to the next.
 */
#include "ui/Markdown.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

MarkdownOptions markdownOptions;
ImFont* italicFont = nullptr;
ImFont* boldFont = nullptr;
const char* hoveredLinkText = nullptr;

namespace {

// Each MarkdownSink callback is the Dear ImGui call with that effect on the current window; the
// sink keeps no state of its own.
class ImGuiMarkdownSink final : public MarkdownSink {
public:
    float availableWidth() override { return ImGui::GetContentRegionAvail().x; }
    float contentRegionMaxX() override { return ImGui::GetContentRegionMax().x; }
    float rowWidth() override {
        // Where a new row starts: the window's indent, as ImGui::NewLine places the cursor.
        const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
        // The content region's right edge less the x at which a new row starts. This is the width
        // a row has after a line break, not what is left after earlier pieces on the row.
        return ImGui::GetContentRegionMaxAbs().x - (window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x);
    }
    const char* wordWrapPosition(const char* begin, const char* end, float width) override {
        return ImGui::GetFont()->CalcWordWrapPositionA(ImGui::GetIO().FontGlobalScale, begin, end, width);
    }
    void text(const char* begin, const char* end) override { ImGui::TextUnformatted(begin, end); }
    bool linkPiece(const char* begin, const char* end) override {
        // A negative wrap position turns Dear ImGui's own wrapping off, since the scanner has
        // already cut the link into rows. The piece stays one item, so the hover test and the
        // underline cover just this piece.
        ImGui::PushTextWrapPos(-1.0f);
        ImGui::TextUnformatted(begin, end);
        ImGui::PopTextWrapPos();
        return ImGui::IsItemHovered();
    }
    void imagePlaceholder(const char* target, int length) override {
        // The target is not NUL-terminated, so its length bounds the %.*s.
        ImGui::Text("( Image %.*s not loaded )", length, target);
    }
    void sameLine(float offsetFromStartX, float spacing) override { ImGui::SameLine(offsetFromStartX, spacing); }
    void separator() override { ImGui::Separator(); }
    void indent(float width) override { ImGui::Indent(width); }
    void unindent(float width) override { ImGui::Unindent(width); }
    void bullet() override { ImGui::Bullet(); }
    void style(MarkdownSpanKind kind, int32_t level, bool hovered, bool begin) override {
        // Without a callback, every piece is drawn in the current font and colours.
        if (markdownOptions.styleCallback == nullptr) return;
        MarkdownSpan span;
        span.kind = kind;
        span.level = level;
        span.hovered = hovered;
        // The span points at the global options, so a callback reads the heading styles set there.
        span.options = &markdownOptions;
        markdownOptions.styleCallback(span, begin);
    }
};

}  // namespace

void renderMarkdown(const char* text, size_t length) {
    // Widget calls outside a frame crash Dear ImGui: draw nothing then.
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr || !context->WithinFrameScope || context->CurrentWindow == nullptr) return;
    ImGuiMarkdownSink sink;
    scanMarkdown(text, length, sink, hoveredLinkText);
}

void applyMarkdownStyle(const MarkdownSpan& span, bool begin) {
    const MarkdownOptions& options = span.options != nullptr ? *span.options : markdownOptions;
    switch (span.kind) {
    case MarkdownSpanKind::Heading: {
        // Levels outside 1 to 3 take the nearest style: a level-5 heading uses the third.
        const HeadingStyle& style = options.headingStyles[std::clamp(span.level, 1, 3) - 1];
        if (begin) {
            // A heading gets a blank row above and below it; its font push and pop pair up across
            // its begin and end calls.
            ImGui::NewLine();
            ImGui::PushFont(style.font);
        } else {
            if (style.separator) ImGui::Separator();
            ImGui::PopFont();
            ImGui::NewLine();
        }
        break;
    }
    case MarkdownSpanKind::Emphasis:
        // Level 1 is italic; any other level, such as the 2 of a double-symbol span, is bold.
        if (begin) ImGui::PushFont(span.level == 1 ? italicFont : boldFont);
        else ImGui::PopFont();
        break;
    case MarkdownSpanKind::Link:
        if (begin) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered]);
        } else {
            ImGui::PopStyleColor(1);
            // The underline runs along the bottom of the last item, the piece just drawn, so each
            // wrapped row of a link gets its own.
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max,
                                                ImGui::GetColorU32(span.hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button),
                                                1.0f);
        }
        break;
    case MarkdownSpanKind::Text:
    case MarkdownSpanKind::ListItem:
        break;
    }
}
