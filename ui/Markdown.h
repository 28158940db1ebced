#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/MarkdownParser.h"

struct ImFont;
struct MarkdownOptions;

// What the style hook is told about the piece being drawn.
struct MarkdownSpan {
    MarkdownSpanKind kind = MarkdownSpanKind::Text;
    int32_t level = 0;  // heading or emphasis level, else 0
    bool hovered = false;  // links, at the end call
    MarkdownOptions* options = nullptr;
};

struct HeadingStyle {
    ImFont* font = nullptr;  // null: the default font
    bool separator = true;
};

struct MarkdownOptions {
    HeadingStyle headingStyles[3];
    // begin is true before a piece is drawn, false after it.
    void (*styleCallback)(const MarkdownSpan& span, bool begin) = nullptr;
};

extern MarkdownOptions markdownOptions;
extern ImFont* italicFont;
extern ImFont* boldFont;
// Address of the first character of the link text last under the mouse; only compared.
extern const char* hoveredLinkText;

// Draws the text into the current Dear ImGui window; must run inside a frame.
void renderMarkdown(const char* text, size_t length);
void applyMarkdownStyle(const MarkdownSpan& span, bool begin);
