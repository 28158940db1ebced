/*
 * Cuts Markdown text into pieces and hands them to a MarkdownSink. One pass over the characters
 * tracks line indentation, list bullets, headings, links, images and emphasis runs with small
 * state machines. Each line is drawn in pieces: lastDrawn marks how far drawing got, so a link or
 * emphasis span first draws the plain text before it and then itself, joined by sameLine(0, 0).
 * Word wrapping is decided here from the sink's wrap position, so each row is a separate sink
 * call. Links and emphasis never span a newline, because their state resets at each one.
 */
#include "ui/MarkdownParser.h"

#include <algorithm>
#include <cstdint>

#include "engine/ScopeExit.h"

namespace {

// The state of the line being scanned. drawMarkdownLine draws from lastDrawn + 1 up to end
// (exclusive), with the indent, bullet or style these flags choose.
struct MarkdownLine {
    bool heading = false;
    bool emphasis = false;
    bool listItem = false;  // the bullet is still to be drawn
    // True while in the leading spaces. Only ' ' counts here: a tab ends the indent.
    bool inIndent = true;
    // Two spaces make one indent step; for a list item, the bullet stands on the first step.
    int32_t indentSpaces = 0;
    int32_t headingLevel = 0;
    int32_t emphasisLevel = 0;
    // Index where the line begins, or, after an emphasis span, where that span's text began. The
    // emphasis and separator tests measure from it.
    int32_t start = 0;
    int32_t end = 0;
    // Index of the last character already drawn or taken as markup: the bullet, the last '#', a
    // link's ')' or an emphasis run's last symbol.
    int32_t lastDrawn = 0;
};

// Recognises [text](target), or ![text](target) for an image. The text lies between the brackets,
// and the link completes at the ')' that balances the first '('.
struct MarkdownLinkScan {
    enum State { Idle, InText, AfterText, InTarget } state = Idle;
    int32_t textStart = 0;
    int32_t textEnd = 0;
    int32_t targetStart = 0;
    // Parentheses still open in the target, so a target "a(b)c" ends only at the ')' after the
    // 'c'.
    int32_t openParens = 0;
    bool image = false;
};

// Tracks a run of '*' or '_' that opens emphasis, then the span's text, then a closing run of the
// same symbol.
struct MarkdownEmphasisScan {
    enum State { Idle, Opening, Inside, Closing } state = Idle;
    char symbol = 0;
    // Index of the first character after the opening run.
    int32_t textStart = 0;
    // Index of the first symbol of the closing run.
    int32_t textEnd = 0;
};

// Characters after which a wrapped row may end without cutting a word.
bool insideWord(char c) {
    return c != ' ' && c != '.' && c != ',' && c != ';' && c != '!' && c != '"' && c != '?';
}

bool blank(char c) { return c == ' ' || c == '\t'; }

class Scanner {
public:
    Scanner(const char* text, int32_t length, MarkdownSink& sink, const char*& hoveredLink)
        : text(text), length(length), sink(sink), hoveredLink(hoveredLink) {}

    void run();

private:
    const char* text;
    int32_t length;
    MarkdownSink& sink;
    // A reference to the caller's variable, so the hovered link set in one call is seen by the
    // next call's drawLinkText.
    const char*& hoveredLink;

    // Index of the sink's wrap position, kept inside [from, to].
    int32_t wrap(int32_t from, int32_t to, float width) {
        const char* at = sink.wordWrapPosition(text + from, text + to, width);
        if (at < text + from) return from;
        if (at > text + to) return to;
        return static_cast<int32_t>(at - text);
    }

    // Rows after the first: one leading space skipped, at least one character each.
    template <typename Draw>
    void drawRows(int32_t rowEnd, int32_t last, float width, Draw draw) {
        while (rowEnd < last) {
            int32_t rowStart = rowEnd;
            // A row that starts at the space where the wrap broke drops that one space, so wrapped
            // rows don't begin indented.
            if (text[rowStart] == ' ') ++rowStart;
            int32_t next = wrap(rowStart, last, width);
            // When no character fits the width, one is drawn anyway, so each pass advances and the
            // loop ends.
            if (next == rowStart) next = std::min(rowStart + 1, last);
            draw(rowStart, next);
            rowEnd = next;
        }
    }

    // The wrap position at index i (first < i < last) cuts a word rather than ending a row after one.
    bool cutsWord(int32_t i) const { return !blank(text[i]) && !blank(text[i - 1]) && insideWord(text[i - 1]); }

    void drawWrappedText(int32_t first, int32_t last);
    void drawLinkText(int32_t a, int32_t b);
    void drawMarkdownLine(const MarkdownLine& line, float& listIndent);
};

void Scanner::drawWrappedText(int32_t first, int32_t last) {
    // A reversed range is treated as empty rather than as a negative length.
    last = std::max(first, last);
    float width = sink.availableWidth();
    // The first wrap is against what remains of the row after earlier pieces.
    int32_t rowEnd = wrap(first, last, width);
    // The wrap cuts any word wider than the width it is given, and on a row that earlier pieces began
    // that is only the rest of the row: a word that fits a fresh row starts the next row instead.
    if (first < rowEnd && rowEnd < last && cutsWord(rowEnd)) {
        // The piece is wrapped again against a whole row. Example: after a link, only "see docu"
        // of "see documentation" fits. If the whole piece fits a fresh row, the current row gets
        // an empty piece and all of the text moves to the next row.
        const int32_t freshEnd = wrap(first, last, sink.rowWidth());
        if (freshEnd == last || (freshEnd > first && !cutsWord(freshEnd))) rowEnd = first;
    }
    sink.text(text + first, text + rowEnd);
    // Measured again, because the first row moved the cursor to a fresh row.
    width = sink.availableWidth();
    drawRows(rowEnd, last, width, [&](int32_t s, int32_t e) { sink.text(text + s, text + e); });
}

void Scanner::drawLinkText(int32_t a, int32_t b) {
    // The address of the link's first character identifies the link across frames; the same text
    // at the same address gives the same identity.
    const char* linkId = text + a;
    float width = sink.availableWidth();
    // With no room left on the row, the link starts on the next one.
    int32_t rowEnd = width > 0 ? wrap(a, b, width) : a;
    // Rather than cut a word at the row end, start the link on a fresh row where it fits better.
    if (a < rowEnd && rowEnd < b && insideWord(text[rowEnd])) {
        int32_t fullEnd = wrap(a, b, sink.contentRegionMaxX());
        if (fullEnd == b || !insideWord(text[fullEnd])) rowEnd = a;
    }
    bool anyHovered = false;
    // One row of the link is styled, drawn and tested for hover. Its end style shows hovered if
    // this piece or any piece of the same link was hovered. Rows drawn before the hovered one
    // therefore light up from the previous frame's value.
    auto piece = [&](int32_t s, int32_t e) {
        sink.style(MarkdownSpanKind::Link, 0, false, true);
        bool hovered = sink.linkPiece(text + s, text + e);
        if (hovered) {
            hoveredLink = linkId;
            anyHovered = true;
        }
        sink.style(MarkdownSpanKind::Link, 0, hovered || hoveredLink == linkId, false);
    };
    piece(a, rowEnd);
    width = sink.availableWidth();
    drawRows(rowEnd, b, width, piece);
    // The mouse is over no piece of this link, so it is forgotten and no row lights up next frame.
    if (!anyHovered && hoveredLink == linkId) hoveredLink = nullptr;
}

void Scanner::drawMarkdownLine(const MarkdownLine& line, float& listIndent) {
    // Drawing resumes after the last character already drawn. The end is clamped to the text and
    // kept at or past the start.
    const int32_t from = std::min(line.lastDrawn + 1, length);
    const int32_t end = std::max(from, std::min(line.end, length));
    int32_t steps = 0;
    // One indent step per two leading spaces, less the first for a list item. Example: 4 spaces
    // give 2 steps, or 1 step for a list item; each step is undone at the end of this piece.
    for (int32_t level = line.listItem ? 1 : 0; level < line.indentSpaces / 2; ++level) {
        sink.indent(0);
        ++steps;
    }
    MarkdownSpanKind kind = MarkdownSpanKind::Text;
    int32_t level = 0;
    if (line.listItem) {
        kind = MarkdownSpanKind::ListItem;
        sink.style(kind, level, false, true);
        sink.bullet();
        sink.sameLine(0, -1);
        // Skips the space after the '*'.
        const int32_t first = std::min(from + 1, end);
        float width = sink.availableWidth();
        int32_t rowEnd = wrap(first, end, width);
        sink.text(text + first, text + rowEnd);
        // Later rows of the item start under its text, not under the bullet.
        float gained = sink.availableWidth() - width;
        // The bullet's width: the row before the text was that much narrower than the fresh row
        // the cursor is on now.
        if (gained != 0) {
            sink.indent(gained);
            // Recorded so the indent is undone at the end of the source line, not at the end of
            // this piece.
            listIndent += gained;
        }
        width = sink.availableWidth();
        drawRows(rowEnd, end, width, [&](int32_t s, int32_t e) { sink.text(text + s, text + e); });
    } else if (line.heading) {
        kind = MarkdownSpanKind::Heading;
        level = line.headingLevel;
        sink.style(kind, level, false, true);
        // Skips the space after the '#' run.
        drawWrappedText(std::min(from + 1, end), end);
    } else {
        if (line.emphasis) {
            kind = MarkdownSpanKind::Emphasis;
            level = line.emphasisLevel;
        }
        sink.style(kind, level, false, true);
        drawWrappedText(from, end);
    }
    sink.style(kind, level, false, false);
    for (int32_t k = 0; k < steps; ++k) sink.unindent(0);
}

void Scanner::run() {
    MarkdownLine line;
    MarkdownLinkScan link;
    MarkdownEmphasisScan emphasis;
    float listIndent = 0;
    // The hanging indent must not outlive the call, whichever way it ends.
    ScopeExit giveBackIndent([&] {
        if (listIndent != 0) sink.unindent(listIndent);
    });

    int32_t i = 0;
    while (i < length) {
        const char c = text[i];
        // A NUL byte ends the text even before the length is reached.
        if (c == '\0') break;

        if (line.inIndent) {
            if (c == ' ') {
                ++line.indentSpaces;
                ++i;
                continue;
            }
            line.inIndent = false;
            // Leading spaces are never drawn.
            line.lastDrawn = i - 1;
            // A bullet needs at least two spaces before "* ", so "* a" at column 0 is plain text.
            if (c == '*' && line.indentSpaces >= 2 && i + 1 < length && text[i + 1] == ' ') {
                line.listItem = true;
                line.lastDrawn = i;
                i += 2;
                continue;
            }
            if (c == '#') {
                // A run of '#' followed by a space is a heading with that many levels: "## Title"
                // is level 2, while "##Title" stays plain text.
                int32_t runEnd = i;
                while (runEnd < length && text[runEnd] == '#') ++runEnd;
                line.headingLevel = runEnd - i;
                if (runEnd < length && text[runEnd] == ' ') {
                    line.heading = true;
                    line.lastDrawn = runEnd - 1;
                    // Emphasis is not scanned inside headings.
                    emphasis = MarkdownEmphasisScan{};
                    i = runEnd + 1;
                    continue;
                }
            }
        }

        switch (link.state) {
        case MarkdownLinkScan::Idle:
            // Links are not scanned inside headings.
            if (c == '[' && !line.heading) {
                link.state = MarkdownLinkScan::InText;
                link.textStart = i + 1;
                link.image = i > 0 && text[i - 1] == '!';
            }
            break;
        case MarkdownLinkScan::InText:
            if (c == ']') {
                link.state = MarkdownLinkScan::AfterText;
                link.textEnd = i;
            }
            break;
        case MarkdownLinkScan::AfterText:
            if (c == '(') {
                link.state = MarkdownLinkScan::InTarget;
                link.targetStart = i + 1;
                link.openParens = 1;
            }
            break;
        case MarkdownLinkScan::InTarget:
            if (c == '(') ++link.openParens;
            else if (c == ')') --link.openParens;
            break;
        }
        // The target has closed. The line is drawn up to the '[' (or up to the '!' of an image),
        // then the link or placeholder follows on the same row with no spacing.
        if (link.state == MarkdownLinkScan::InTarget && link.openParens == 0) {
            emphasis = MarkdownEmphasisScan{};
            line.end = link.image ? link.textStart - 2 : link.textStart - 1;
            drawMarkdownLine(line, listIndent);
            // The rest of this line is not indented or bulleted again.
            line.indentSpaces = 0;
            line.listItem = false;
            sink.sameLine(0, 0);
            // The length covers the target up to, but not including, the ')'.
            if (link.image) sink.imagePlaceholder(text + link.targetStart, i - link.targetStart);
            else drawLinkText(link.textStart, link.textEnd);
            sink.sameLine(0, 0);
            link = MarkdownLinkScan{};
            // Drawing resumes after the ')'.
            line.lastDrawn = i;
            ++i;
            continue;
        }

        bool separatorTest = false;
        switch (emphasis.state) {
        case MarkdownEmphasisScan::Idle:
            // Emphasis opens only at the line's start or after a blank, and only when a non-blank
            // character follows. "a*b" and "* a" are therefore not emphasis.
            if (link.state == MarkdownLinkScan::Idle && !line.heading && (c == '*' || c == '_') &&
                (i == line.start || (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t'))) && i + 1 < length &&
                text[i + 1] != ' ' && text[i + 1] != '\t' && text[i + 1] != '\n') {
                emphasis.state = MarkdownEmphasisScan::Opening;
                emphasis.symbol = c;
                line.emphasisLevel = 1;
                ++i;
                continue;
            }
            break;
        case MarkdownEmphasisScan::Opening:
            if (c == emphasis.symbol) {
                ++line.emphasisLevel;
                ++i;
                continue;
            }
            // A line of nothing but symbols may be a separator, tested at the newline below.
            if (c == '\n') {
                separatorTest = true;
                break;
            }
            // The first character that is not the symbol starts the span's text.
            emphasis.state = MarkdownEmphasisScan::Inside;
            emphasis.textStart = i;
            ++i;
            continue;
        case MarkdownEmphasisScan::Inside:
            if (c == '\n') {
                separatorTest = true;
                break;
            }
            if (c != emphasis.symbol) {
                ++i;
                continue;
            }
            emphasis.state = MarkdownEmphasisScan::Closing;
            emphasis.textEnd = i;
            [[fallthrough]];
        case MarkdownEmphasisScan::Closing:
            // Any other character abandons the span. Its characters are drawn later as plain text,
            // since lastDrawn has not moved.
            if (c != emphasis.symbol) {
                emphasis.state = MarkdownEmphasisScan::Idle;
                break;
            }
            // A run of three or more never closes.
            if (line.emphasisLevel < 3 && i - emphasis.textEnd + 1 == line.emphasisLevel) {
                // The span closes when the closing run is as long as the opening run. Example: in
                // "a **b** c" (level 2), the text runs from index 4 to 5 and the span closes at
                // index 6. The plain "a " before index 2 is drawn first, then "b" is drawn with
                // emphasis.
                if (emphasis.textStart - line.emphasisLevel > line.start) {
                    line.end = emphasis.textStart - line.emphasisLevel;
                    drawMarkdownLine(line, listIndent);
                    sink.sameLine(0, 0);
                    line.listItem = false;
                    line.indentSpaces = 0;
                }
                line.emphasis = true;
                line.lastDrawn = emphasis.textStart - 1;
                // The span's text becomes the line's start, so later tests measure from it.
                line.start = emphasis.textStart;
                line.end = emphasis.textEnd;
                drawMarkdownLine(line, listIndent);
                sink.sameLine(0, 0);
                line.emphasis = false;
                // Drawing resumes after the closing run.
                line.lastDrawn = i;
                emphasis = MarkdownEmphasisScan{};
            }
            ++i;
            continue;
        }

        if (c == '\n') {
            line.end = i;
            // A line made only of three or more copies of one symbol from column 0, such as "***"
            // or "___", becomes a separator.
            if (separatorTest && line.emphasisLevel >= 3 &&
                static_cast<int64_t>(line.start) + line.emphasisLevel == i) {
                sink.separator();
            } else {
                drawMarkdownLine(line, listIndent);
            }
            // Each source line starts fresh, with its own indent and no link or emphasis carried
            // over.
            line = MarkdownLine{};
            line.start = i + 1;
            line.lastDrawn = i;
            // A list item's hanging indent ends with its line.
            if (listIndent != 0) sink.unindent(listIndent);
            listIndent = 0;
            link = MarkdownLinkScan{};
            emphasis = MarkdownEmphasisScan{};
        }
        ++i;
    }

    // i is where the scan stopped: the length, or a NUL byte, which ends the text.
    if ((emphasis.state == MarkdownEmphasisScan::Opening || emphasis.state == MarkdownEmphasisScan::Inside) &&
        line.emphasisLevel >= 3 && static_cast<int64_t>(line.start) + line.emphasisLevel == i) {
        // A last line with no newline gets the same separator test as the others.
        sink.separator();
    } else if (line.start < i) {
        line.end = i;
        // Whatever is left after the last newline is drawn.
        drawMarkdownLine(line, listIndent);
    }
}

}  // namespace

void scanMarkdown(const char* text, size_t length, MarkdownSink& sink, const char*& hoveredLink) {
    // Indices are 32-bit: a longer text is drawn up to the largest index.
    const int32_t n = length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
    // A null text or a zero length draws nothing.
    if (text == nullptr || n <= 0) return;
    Scanner(text, n, sink, hoveredLink).run();
}
