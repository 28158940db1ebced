#pragma once
// The structure of an XPM file, checked before SDL_image's reader sees it, as that reader reads it:
// it finds each string at the next quote (one in a comment too), takes the values and colours to
// their closing quote, and each row as exactly its declared pixels and the 3 bytes after them
// before it looks for the next quote. A row whose closing quote lies past those bytes, or whose
// next row opens within them, puts it out of step, and it crashes or reads another picture; so do
// a short row and a character no colour declares. Commas, the closing brace and all past the
// last row are never read, and a file passed here is read by it as it is read here.
#include <string>

#include "engine/ImageHeader.h"

namespace ut {

// Why the XPM file of `source` can't be decoded, as a clause like ImageHeader's `why` ("its XPM
// row 6 has ..."); empty when SDL_image reads it in step. The file is read once, in blocks, up to
// the end of its last row; the memory held is a table of the colours' keys.
std::string xpmDamage(const ByteSource& source);

} // namespace ut
