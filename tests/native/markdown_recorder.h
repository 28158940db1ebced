#pragma once
// A markdown sink that lays text out on a fixed grid (every byte one unit wide) and records what
// it is asked to draw as short tokens:
//   "text"  a text row          link"x"  a link piece      img"x"  an image placeholder
//   ~       SameLine(0, 0)      ~s       SameLine(0, -1)   ---     separator     *  bullet
//   >  <    one default indent step in / out; >3 <3 by 3 units
//   [E1 E1] style hook begin / end with kind and level (H heading, E emphasis, L link, B list item,
//           T text only when recordTextSpans); a hovered link ends with L]h
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/MarkdownParser.h"

struct RecordingSink : MarkdownSink {
    float regionMax = 40;
    float indentStep = 4;
    float bulletWidth = 2;
    float itemSpacing = 1;
    bool recordTextSpans = false;
    std::string hoverPiece;  // a link piece with exactly this text reports the mouse over it
    int throwOnText = -1;    // throws from the text row with this number
    const char* textBegin = nullptr;  // when set, every range must lie in [textBegin, textEnd]
    const char* textEnd = nullptr;

    float x = 0, indentX = 0, prevLineEnd = 0;
    int textRows = 0;
    std::vector<std::string> tokens;

    std::string log() const {
        std::string out;
        for (const std::string& t : tokens) out += (out.empty() ? "" : " ") + t;
        return out;
    }

    void item(float width) {
        prevLineEnd = x + width;
        x = indentX;
    }
    void checkRange(const char* b, const char* e) const {
        if (b > e) throw std::logic_error("inverted range");
        if (textBegin && (b < textBegin || e > textEnd)) throw std::logic_error("range outside the text");
    }
    static std::string number(float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }

    float availableWidth() override { return regionMax - x; }
    float contentRegionMaxX() override { return regionMax; }
    float rowWidth() override { return regionMax - indentX; }

    // Dear ImGui's rule: break after a word, blanks at a row end cost nothing, a word longer than
    // the width is cut where it overflows.
    const char* wordWrapPosition(const char* begin, const char* end, float width) override {
        checkRange(begin, end);
        float lineWidth = 0, wordWidth = 0, blankWidth = 0;
        const char* wordEnd = begin;
        const char* prevWordEnd = nullptr;
        bool insideWord = true;
        const char* s = begin;
        while (s < end) {
            const char c = *s;
            if (c == ' ' || c == '\t') {
                if (insideWord) {
                    lineWidth += blankWidth;
                    blankWidth = 0;
                    wordEnd = s;
                }
                blankWidth += 1;
                insideWord = false;
            } else {
                wordWidth += 1;
                if (insideWord) {
                    wordEnd = s + 1;
                } else {
                    prevWordEnd = wordEnd;
                    lineWidth += wordWidth + blankWidth;
                    wordWidth = blankWidth = 0;
                }
                insideWord = std::strchr(".,;!?\"", c) == nullptr;
            }
            if (lineWidth + wordWidth > width) {
                if (wordWidth < width) s = prevWordEnd ? prevWordEnd : wordEnd;
                break;
            }
            ++s;
        }
        return s;
    }
    void text(const char* b, const char* e) override {
        checkRange(b, e);
        if (textRows++ == throwOnText) throw std::runtime_error("sink failure");
        tokens.push_back("\"" + std::string(b, e) + "\"");
        item(float(e - b));
    }
    bool linkPiece(const char* b, const char* e) override {
        checkRange(b, e);
        const std::string piece(b, e);
        tokens.push_back("link\"" + piece + "\"");
        item(float(e - b));
        return !hoverPiece.empty() && piece == hoverPiece;
    }
    void imagePlaceholder(const char* target, int length) override {
        checkRange(target, target + length);
        tokens.push_back("img\"" + std::string(target, size_t(length)) + "\"");
        item(float(length) + 20);
    }
    void sameLine(float offset, float spacing) override {
        tokens.push_back(spacing < 0 ? "~s" : "~");
        x = prevLineEnd + (spacing < 0 ? itemSpacing : spacing);
    }
    void separator() override {
        tokens.push_back("---");
        item(0);
    }
    void indent(float w) override {
        tokens.push_back(w == 0 ? ">" : ">" + number(w));
        indentX += w == 0 ? indentStep : w;
        x = indentX;
    }
    void unindent(float w) override {
        tokens.push_back(w == 0 ? "<" : "<" + number(w));
        indentX -= w == 0 ? indentStep : w;
        x = indentX;
    }
    void bullet() override {
        tokens.push_back("*");
        item(bulletWidth);
    }
    void style(MarkdownSpanKind kind, int32_t level, bool hovered, bool begin) override {
        static const char* const names[] = {"T", "H", "B", "L", "E"};
        if (kind == MarkdownSpanKind::Text && !recordTextSpans) return;
        std::string name = names[int(kind)];
        if (kind == MarkdownSpanKind::Heading || kind == MarkdownSpanKind::Emphasis) name += std::to_string(level);
        tokens.push_back(begin ? "[" + name : name + "]" + (hovered ? "h" : ""));
    }
};
