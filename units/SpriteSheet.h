#pragma once
// Sprite-sheet text files: one rect a line, "x, y, width, height, anchorX, anchorY".
#include <string>
#include <vector>

#include "units/SpriteRect.h"

// One non-comment line. Fields that can't be read, and every field after them, stay 0.
SpriteRect parseSpriteSheetLine(const std::string& line);

// Appends one rect per line of `text` that does not start with '#'.
void parseSpriteSheet(const std::string& text, std::vector<SpriteRect>& rects);

// Reads the sheet at `path` and appends its rects; returns false (and appends nothing) when the
// file can't be opened or is a folder.
bool readSpriteSheet(const std::string& path, std::vector<SpriteRect>& rects);
