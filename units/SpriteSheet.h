#pragma once
// Sprite-sheet text files: one rect a line, "x, y, width, height, anchorX, anchorY".
#include <cstddef>
#include <string>
#include <vector>

#include "units/SpriteRect.h"

// One non-comment line. Fields that can't be read, and every field after them, stay 0;
// `fieldsRead`, when given, gets the number of fields read (6 for a whole rect).
SpriteRect parseSpriteSheetLine(const std::string& line, int* fieldsRead = nullptr);

// Where a sheet's rects came from, for what a game is told of its sheet.
struct SpriteSheetNotes {
    struct ShortLine {
        std::size_t number = 0;  // from 1
        std::string text;
        int fieldsRead = 0;  // so the field of this index is the first one that can't be read
    };
    std::vector<std::size_t> rectLines;  // the line of each rect appended, from 1
    std::vector<ShortLine> shortLines;   // the lines whose six fields can't all be read, in order
};

// Appends one rect per line of `text` that does not start with '#'.
void parseSpriteSheet(const std::string& text, std::vector<SpriteRect>& rects, SpriteSheetNotes* notes = nullptr);

// Reads the sheet at `path` and appends its rects; returns false (and appends nothing) when the
// file can't be opened or is a folder.
bool readSpriteSheet(const std::string& path, std::vector<SpriteRect>& rects, SpriteSheetNotes* notes = nullptr);

// Warnings beyond this many for one sheet are only counted.
constexpr std::size_t maxSpriteSheetWarnings = 10;

// What a game is told of the sheet at `sheetPath` whose rects (all of `rects`, read with
// `notes`) were read for the image at `imagePath` of `width` x `height` texels: each line whose six
// fields can't all be read, each other rect that reaches outside the image, and a sheet that holds
// no rect. The rects stay as read whatever is said.
std::vector<std::string> spriteSheetWarnings(const std::string& sheetPath, const std::string& imagePath,
                                             const std::vector<SpriteRect>& rects, const SpriteSheetNotes& notes,
                                             int width, int height);
