#include "units/SpriteSheet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Stream-extraction rules for one int32, done by hand so that huge numbers fail cleanly instead
// of saturating: white space, an optional sign, at least one digit.
bool readInt32(const std::string& s, size_t& pos, int32_t& out) {
    size_t i = pos;
    while (i < s.size() && (isSpace(s[i]) || s[i] == ',')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    int64_t value = 0;
    const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > limit) return false;
    }
    out = static_cast<int32_t>(negative ? -value : value);
    pos = i;
    return true;
}

} // namespace

SpriteRect parseSpriteSheetLine(const std::string& line, int* fieldsRead) {
    // Commas count as white space.
    SpriteRect r;
    int32_t* fields[] = {&r.x, &r.y, &r.width, &r.height, &r.anchorX, &r.anchorY};
    size_t pos = 0;
    int read = 0;
    for (int32_t* f : fields) {
        if (!readInt32(line, pos, *f)) break;
        ++read;
    }
    if (fieldsRead) *fieldsRead = read;
    return r;
}

void parseSpriteSheet(const std::string& text, std::vector<SpriteRect>& rects, SpriteSheetNotes* notes) {
    size_t start = 0;
    for (size_t number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text[start] != '#') {
            const std::string line = text.substr(start, end - start);
            int read = 0;
            rects.push_back(parseSpriteSheetLine(line, &read));
            if (notes) {
                notes->rectLines.push_back(number);
                if (read < 6) notes->shortLines.push_back({number, line, read});
            }
        }
        start = end + 1;
    }
}

bool readSpriteSheet(const std::string& path, std::vector<SpriteRect>& rects, SpriteSheetNotes* notes) {
    // A folder opens like a file and reads as empty.
    std::error_code notFound;
    if (std::filesystem::is_directory(path, notFound)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    parseSpriteSheet(content.str(), rects, notes);
    return true;
}

namespace {

// A line as a log shows it: the line end of a CRLF file dropped, other control bytes escaped, and
// cut short, for a sheet may be any file.
std::string shownLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    constexpr size_t longest = 60;
    std::string shown;
    for (size_t i = 0; i < line.size() && i < longest; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += char(c);
        }
    }
    if (line.size() > longest) shown += "...";
    return shown;
}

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

} // namespace

std::vector<std::string> spriteSheetWarnings(const std::string& sheetPath, const std::string& imagePath,
                                             const std::vector<SpriteRect>& rects, const SpriteSheetNotes& notes,
                                             int width, int height) {
    const std::string sheet = "Sprite sheet \"" + sheetPath + "\"";
    if (rects.empty()) return {sheet + " holds no rect: the layer of \"" + imagePath + "\" is one sprite, the whole image"};
    static const char* const fieldNames[] = {"x", "y", "width", "height", "anchorX", "anchorY"};
    std::vector<std::string> warnings;
    size_t more = 0;
    auto warn = [&](std::string text) {
        if (warnings.size() < maxSpriteSheetWarnings) warnings.push_back(std::move(text));
        else ++more;
    };
    auto shortLine = notes.shortLines.begin();
    for (size_t i = 0; i < rects.size() && i < notes.rectLines.size(); ++i) {
        const SpriteRect& r = rects[i];
        const size_t line = notes.rectLines[i];
        if (shortLine != notes.shortLines.end() && shortLine->number == line) {
            warn(sheet + " line " + std::to_string(line) + " (\"" + shownLine(shortLine->text) + "\"): " +
                 fieldNames[shortLine->fieldsRead] + " can't be read, so the rect is " +
                 numbers({r.x, r.y, r.width, r.height, r.anchorX, r.anchorY}));
            ++shortLine;
        } else if (reachesOutside(r, width, height)) {
            warn(sheet + " line " + std::to_string(line) + ": the rect " + numbers({r.x, r.y, r.width, r.height}) +
                 " reaches outside the image \"" + imagePath + "\" (" + std::to_string(width) + " x " +
                 std::to_string(height) + " texels)");
        }
    }
    if (more) warnings.push_back(sheet + ": " + std::to_string(more) + " more lines with warnings");
    return warnings;
}
