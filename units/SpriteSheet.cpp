#include "units/SpriteSheet.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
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

SpriteRect parseSpriteSheetLine(const std::string& line) {
    // Commas count as white space.
    SpriteRect r;
    int32_t* fields[] = {&r.x, &r.y, &r.width, &r.height, &r.anchorX, &r.anchorY};
    size_t pos = 0;
    for (int32_t* f : fields) {
        if (!readInt32(line, pos, *f)) break;
    }
    return r;
}

void parseSpriteSheet(const std::string& text, std::vector<SpriteRect>& rects) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text[start] != '#') rects.push_back(parseSpriteSheetLine(text.substr(start, end - start)));
        start = end + 1;
    }
}

bool readSpriteSheet(const std::string& path, std::vector<SpriteRect>& rects) {
    // A folder opens like a file and reads as empty.
    std::error_code notFound;
    if (std::filesystem::is_directory(path, notFound)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    parseSpriteSheet(content.str(), rects);
    return true;
}
