#pragma once
// The whole structure of an XPM file, checked before SDL_image's reader sees it: that reader
// trusts every row to hold its declared pixels, each a declared colour, and crashes on a row that
// is short, long or joined to the next, or a character no colour declares. Strings are found as
// that reader finds them, from quote to quote (a quote inside a comment opens a string there too),
// so that a file passed here is read by it as it is read here.
#include <string>

#include "engine/ImageHeader.h"

namespace ut {

// Why the XPM file of `source` can't be decoded, as a clause like ImageHeader's `why` ("its XPM
// row 6 has ..."); empty when it is whole. The file is read once, in blocks; the memory held is
// the colours' keys, less than the decoder's own table of them.
std::string xpmDamage(const ByteSource& source);

} // namespace ut
