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
// A count line that is missing, no number or below 1 is std::invalid_argument, a count beyond
// int32 std::out_of_range, both naming `source` and the line. Never null.
std::shared_ptr<SDL_Palette> parsePalette(std::istream& in, const std::string& source = "Palette");

// parsePalette of a file, named in errors with its path; std::invalid_argument with the reason
// when the file can't be read or the file check refuses it.
std::shared_ptr<SDL_Palette> loadPalette(const std::string& path);

// Fills slpPalettes from the resource root when it is empty; does nothing otherwise. All seven
// files or none: a file that fails leaves the table empty, so the next call reads them all again
// and fails alike while the files are unchanged.
void fillSLPPalettes();
