#pragma once
#include <cstddef>
#include <cstdint>

// One-pass markdown scanner. It draws nothing itself: every row, bullet, indent and style change
// goes to a sink, so the scan runs without Dear ImGui in tests and fuzzing.

enum class MarkdownSpanKind : int32_t { Text = 0, Heading = 1, ListItem = 2, Link = 3, Emphasis = 4 };

class MarkdownSink {
public:
    virtual ~MarkdownSink() = default;
    // Width left on the current row, from the cursor to the content region's right edge.
    virtual float availableWidth() = 0;
    // Right edge of the content region, window-local.
    virtual float contentRegionMaxX() = 0;
    // Width of a fresh row at the current indent.
    virtual float rowWidth() = 0;
    // End of the longest run of [begin, end) that fits into width, broken after a word.
    virtual const char* wordWrapPosition(const char* begin, const char* end, float width) = 0;
    virtual void text(const char* begin, const char* end) = 0;
    // A link piece drawn on one row without wrapping; true when it is under the mouse.
    virtual bool linkPiece(const char* begin, const char* end) = 0;
    virtual void imagePlaceholder(const char* target, int length) = 0;
    virtual void sameLine(float offsetFromStartX, float spacing) = 0;
    virtual void separator() = 0;
    // 0 means one default indent step.
    virtual void indent(float width) = 0;
    virtual void unindent(float width) = 0;
    virtual void bullet() = 0;
    virtual void style(MarkdownSpanKind kind, int32_t level, bool hovered, bool begin) = 0;
};

// Scans text[0, length) and drives the sink. hoveredLink carries the hovered link's text address
// from one call to the next.
void scanMarkdown(const char* text, size_t length, MarkdownSink& sink, const char*& hoveredLink);
