#pragma once
// Palette files of SLP sprites and the process-wide table they are read into.
#include <SDL.h>

#include <istream>
#include <memory>
#include <string>

// Palettes hold at most this many colours: a palette index is one byte.
constexpr int kMaxPaletteColors = 256;

// The seven palette files, below the resource root, in table order.
extern const char* const slpPaletteFiles[7];

// Reads a palette from text: two ignored lines, the colour count, then "r g b" a line.
// A count below 1 gives no palette (null). Errors of the count line are std::stoi's.
std::shared_ptr<SDL_Palette> parsePalette(std::istream& in);

// parsePalette of a file; a file that can't be opened reads as empty lines.
std::shared_ptr<SDL_Palette> loadPalette(const std::string& path);

// Fills slpPalettes from the resource root when it is empty; does nothing otherwise.
void fillSLPPalettes();
