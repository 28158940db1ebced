#pragma once
// Sprite-sheet text files: one rect a line, "x, y, width, height, anchorX, anchorY".
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "units/SpriteRect.h"

// One non-comment line. Fields that can't be read, and every field after them, stay 0;
// `fieldsRead`, when given, gets the number of fields read (6 for a whole rect).
SpriteRect parseSpriteSheetLine(const std::string& line, int* fieldsRead = nullptr);

// Warnings beyond this many for one sheet are only counted.
constexpr std::size_t maxSpriteSheetWarnings = 10;

// Where a sheet's rects came from, for what a game is told of its sheet. It keeps what the
// warnings can show and little more for each rect, however long the sheet's lines are.
struct SpriteSheetNotes {
    struct ShortLine {
        std::size_t number = 0;  // from 1
        std::string shown;       // the line as a log shows it
        int fieldsRead = 0;      // so the field of this index is the first one that can't be read
    };
    // The first maxSpriteSheetWarnings lines whose six fields can't all be read, in order: only
    // they can be among the warnings shown.
    std::vector<ShortLine> shortLines;
    // For each rect appended: its line's six fields can't all be read.
    std::vector<bool> shortRects;
    // The comment lines before each rect that follows comments: (rect, comment lines before it in
    // all), by rect; rect i lies on line i + 1 + the comments before it.
    std::vector<std::pair<std::size_t, std::size_t>> commentsBefore;

    std::size_t rectCount() const { return shortRects.size(); }
    // The line of rect `rect`, from 1.
    std::size_t lineOf(std::size_t rect) const;
};

// The six fields of one line, read one character at a time.
struct SpriteSheetFields {
    enum class Phase { Blank, Sign, Digits, Done };
    SpriteRect rect;
    int read = 0;  // fields read so far
    Phase phase = Phase::Blank;
    bool negative = false;
    int64_t value = 0;
};

// Sheet text in pieces of any size, read as the whole text would be: the lines are parsed as they
// come, and only the first characters of a line are kept, for the warnings.
class SpriteSheetParser {
public:
    explicit SpriteSheetParser(std::vector<SpriteRect>& rects, SpriteSheetNotes* notes = nullptr)
        : rects(rects), notes(notes) {}
    void feed(const char* data, std::size_t size);
    // Ends the last line when the text does not end with a line end.
    void finish();

private:
    void endLine();

    std::vector<SpriteRect>& rects;
    SpriteSheetNotes* notes;
    std::size_t number = 1;    // of the line being read
    std::size_t comments = 0;  // comment lines so far
    bool started = false;      // the line has a character
    bool comment = false;
    std::size_t length = 0;
    char last = 0;
    std::string head;  // the line's first characters
    SpriteSheetFields fields;
};

// Appends one rect per line of `text` that does not start with '#'.
void parseSpriteSheet(const std::string& text, std::vector<SpriteRect>& rects, SpriteSheetNotes* notes = nullptr);

// Reads the sheet at `path` and appends its rects, and `notes` gets the sheet's notes; returns false
// (and appends nothing) when the file can't be opened or read, or the file check refuses it: a
// folder, no regular file, or larger than any sprite sheet (ut::spriteSheetFile). `why` then gets
// the reason as ut::CheckedFile gives it.
bool readSpriteSheet(const std::string& path, std::vector<SpriteRect>& rects, SpriteSheetNotes* notes = nullptr,
                     std::string* why = nullptr);

// What a game is told of a sheet that can't be read for the image at `imagePath`: the reason
// `why`, and that the layer has no sprite, so its units show nothing.
std::string unreadableSpriteSheetWarning(const std::string& sheetPath, const std::string& imagePath,
                                         const std::string& why);

// What a game is told of the sheet at `sheetPath` whose rects (all of `rects`, read with
// `notes`) were read for the image at `imagePath` of `width` x `height` texels: each line whose six
// fields can't all be read, each other rect that reaches outside the image, and a sheet that holds
// no rect. The rects stay as read whatever is said.
std::vector<std::string> spriteSheetWarnings(const std::string& sheetPath, const std::string& imagePath,
                                             const std::vector<SpriteRect>& rects, const SpriteSheetNotes& notes,
                                             int width, int height);
