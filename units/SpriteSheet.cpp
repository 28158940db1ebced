#include "units/SpriteSheet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "engine/CheckedFile.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

using Phase = SpriteSheetFields::Phase;

int64_t limit(const SpriteSheetFields& f) { return f.negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX); }

void storeField(SpriteSheetFields& f) {
    int32_t* slots[] = {&f.rect.x, &f.rect.y, &f.rect.width, &f.rect.height, &f.rect.anchorX, &f.rect.anchorY};
    *slots[f.read++] = static_cast<int32_t>(f.negative ? -f.value : f.value);
    f.phase = f.read == 6 ? Phase::Done : Phase::Blank;
}

// Stream-extraction rules for up to six int32 fields, one character at a time, done by hand so
// that huge numbers fail cleanly instead of saturating: before each field white space and commas,
// then an optional sign and at least one digit. Reading stops at the first field that can't be
// read, which stays 0 with all after it.
void takeField(SpriteSheetFields& f, char c) {
    const bool digit = c >= '0' && c <= '9';
    switch (f.phase) {
    case Phase::Blank:
        if (isSpace(c) || c == ',') return;
        f.negative = c == '-';
        if (c == '+' || c == '-') {
            f.phase = Phase::Sign;
        } else if (digit) {
            f.value = c - '0';
            f.phase = Phase::Digits;
        } else {
            f.phase = Phase::Done;
        }
        return;
    case Phase::Sign:
        f.value = c - '0';
        f.phase = digit ? Phase::Digits : Phase::Done;
        return;
    case Phase::Digits:
        if (digit) {
            f.value = f.value * 10 + (c - '0');
            if (f.value > limit(f)) f.phase = Phase::Done;
            return;
        }
        storeField(f);
        if (f.phase == Phase::Blank) takeField(f, c);
        return;
    case Phase::Done: return;
    }
}

// The end of the line ends a number too.
void endFields(SpriteSheetFields& f) {
    if (f.phase == Phase::Digits) storeField(f);
}

// The first characters of a line as a log shows it: the line end of a CRLF file dropped, control
// bytes escaped, and cut short, for a sheet may be any file. `length` and `last` are the whole
// line's; `head` holds at least its first shownLineLength + 1 characters.
constexpr size_t shownLineLength = 60;
std::string shownLine(const std::string& head, size_t length, char last) {
    if (length > 0 && last == '\r') --length;
    std::string shown;
    for (size_t i = 0; i < length && i < shownLineLength && i < head.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += char(c);
        }
    }
    if (length > shownLineLength) shown += "...";
    return shown;
}

} // namespace

SpriteRect parseSpriteSheetLine(const std::string& line, int* fieldsRead) {
    // Commas count as white space.
    SpriteSheetFields fields;
    for (size_t i = 0; i < line.size() && fields.phase != Phase::Done; ++i) takeField(fields, line[i]);
    endFields(fields);
    if (fieldsRead) *fieldsRead = fields.read;
    return fields.rect;
}

size_t SpriteSheetNotes::lineOf(size_t rect) const {
    auto after = std::upper_bound(commentsBefore.begin(), commentsBefore.end(), rect,
                                  [](size_t r, const std::pair<size_t, size_t>& entry) { return r < entry.first; });
    return rect + 1 + (after == commentsBefore.begin() ? 0 : std::prev(after)->second);
}

void SpriteSheetParser::feed(const char* data, size_t size) {
    for (size_t i = 0; i < size;) {
        const char c = data[i];
        if (c == '\n') {
            endLine();
            ++i;
            continue;
        }
        if (!started) {
            started = true;
            comment = c == '#';
        }
        if (!comment && fields.phase != Phase::Done) {
            if (head.size() <= shownLineLength) head += c;
            ++length;
            last = c;
            takeField(fields, c);
            ++i;
            continue;
        }
        // Nothing more of this line is read: on to its end, counting what a warning shows.
        const void* found = std::memchr(data + i, '\n', size - i);
        const size_t end = found ? size_t(static_cast<const char*>(found) - data) : size;
        if (!comment) {
            if (head.size() <= shownLineLength) head.append(data + i, std::min(end - i, shownLineLength + 1 - head.size()));
            length += end - i;
            last = data[end - 1];
        }
        i = end;
    }
}

void SpriteSheetParser::finish() {
    if (started) endLine();
}

void SpriteSheetParser::endLine() {
    if (comment) {
        ++comments;
    } else {
        endFields(fields);
        rects.push_back(fields.rect);
        if (notes) {
            const size_t index = notes->shortRects.size();
            const size_t before = notes->commentsBefore.empty() ? 0 : notes->commentsBefore.back().second;
            if (comments > before) notes->commentsBefore.emplace_back(index, comments);
            const bool isShort = fields.read < 6;
            notes->shortRects.push_back(isShort);
            if (isShort && notes->shortLines.size() < maxSpriteSheetWarnings)
                notes->shortLines.push_back({number, shownLine(head, length, last), fields.read});
        }
    }
    ++number;
    started = comment = false;
    length = 0;
    last = 0;
    head.clear();
    fields = SpriteSheetFields();
}

void parseSpriteSheet(const std::string& text, std::vector<SpriteRect>& rects, SpriteSheetNotes* notes) {
    SpriteSheetParser parser(rects, notes);
    parser.feed(text.data(), text.size());
    parser.finish();
}

bool readSpriteSheet(const std::string& path, std::vector<SpriteRect>& rects, SpriteSheetNotes* notes, std::string* why) {
    ut::CheckedFile file(path, ut::spriteSheetFile);
    if (!file.isOpen()) {
        if (why) *why = file.why();
        return false;
    }
    // Read in blocks: memory follows the rects, not the lengths of the lines.
    const size_t before = rects.size();
    SpriteSheetNotes read;
    SpriteSheetParser parser(rects, notes ? &read : nullptr);
    std::vector<char> block(size_t(1) << 16);
    while (const size_t got = file.read(block.data(), block.size())) parser.feed(block.data(), got);
    if (!file.why().empty()) {
        rects.resize(before);
        if (why) *why = file.why();
        return false;
    }
    parser.finish();
    if (notes) *notes = std::move(read);
    return true;
}

namespace {

std::string numbers(std::initializer_list<int32_t> values) {
    std::string text;
    for (int32_t v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
}

bool reachesOutside(const SpriteRect& r, int width, int height) {
    // 64 bits: sheet values may be anything. A negative size runs back from x or y.
    const int64_t x0 = std::min<int64_t>(r.x, int64_t(r.x) + r.width), x1 = std::max<int64_t>(r.x, int64_t(r.x) + r.width);
    const int64_t y0 = std::min<int64_t>(r.y, int64_t(r.y) + r.height), y1 = std::max<int64_t>(r.y, int64_t(r.y) + r.height);
    return x0 < 0 || y0 < 0 || x1 > width || y1 > height;
}

// A layer without rects draws nothing: a unit shows no sprite of it.
std::string noSprite(const std::string& imagePath) {
    return "the layer of \"" + imagePath + "\" holds no sprite, so units on that layer show nothing";
}

} // namespace

std::string unreadableSpriteSheetWarning(const std::string& sheetPath, const std::string& imagePath,
                                         const std::string& why) {
    return "Sprite sheet \"" + sheetPath + "\" cannot be opened: " + why + "; " + noSprite(imagePath);
}

std::vector<std::string> spriteSheetWarnings(const std::string& sheetPath, const std::string& imagePath,
                                             const std::vector<SpriteRect>& rects, const SpriteSheetNotes& notes,
                                             int width, int height) {
    const std::string sheet = "Sprite sheet \"" + sheetPath + "\"";
    if (rects.empty()) return {sheet + " holds no rect: " + noSprite(imagePath)};
    static const char* const fieldNames[] = {"x", "y", "width", "height", "anchorX", "anchorY"};
    std::vector<std::string> warnings;
    size_t more = 0;
    auto shortLine = notes.shortLines.begin();
    auto comments = notes.commentsBefore.begin();
    size_t commentLines = 0;
    for (size_t i = 0; i < rects.size() && i < notes.rectCount(); ++i) {
        const SpriteRect& r = rects[i];
        const bool isShort = notes.shortRects[i];
        if (!isShort && !reachesOutside(r, width, height)) continue;
        // Past the warnings shown only the count is needed: the texts are not made.
        if (warnings.size() == maxSpriteSheetWarnings || (isShort && shortLine == notes.shortLines.end())) {
            ++more;
            continue;
        }
        for (; comments != notes.commentsBefore.end() && comments->first <= i; ++comments) commentLines = comments->second;
        const size_t line = i + 1 + commentLines;
        if (isShort) {
            warnings.push_back(sheet + " line " + std::to_string(line) + " (\"" + shortLine->shown + "\"): " +
                               fieldNames[shortLine->fieldsRead] + " can't be read, so the rect is " +
                               numbers({r.x, r.y, r.width, r.height, r.anchorX, r.anchorY}));
            ++shortLine;
        } else {
            warnings.push_back(sheet + " line " + std::to_string(line) + ": the rect " +
                               numbers({r.x, r.y, r.width, r.height}) + " reaches outside the image \"" + imagePath +
                               "\" (" + std::to_string(width) + " x " + std::to_string(height) + " texels)");
        }
    }
    if (more) warnings.push_back(sheet + ": " + std::to_string(more) + " more lines with warnings");
    return warnings;
}
