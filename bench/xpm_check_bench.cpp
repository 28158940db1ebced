// The XPM check against SDL_image's own decode of the same file, each the median of rounds that
// take turns: on the files given, or on generated XPMs of about 1.1 MB (one and two characters a
// pixel). Usage: xpm_check_bench [--rounds N] [FILE ...]
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/XpmCheck.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// With an even count this takes the upper of the two middle values; main keeps rounds at least 1,
// so the vector is never empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A picture of `side` x `side` in `colours` colours of `perPixel` characters, in runs as drawings are.
std::string generated(int side, int colours, int perPixel) {
    const char* alphabet = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+@$%&*=-;:>,<1234567890";
    const int letters = int(std::strlen(alphabet));
    const auto key = [&](int i) {
        std::string k;
        // The key writes i in base `letters`, lowest digit first, one character per digit: with
        // perPixel 2, i = letters + 2 gives alphabet[2] then alphabet[1], "a#".
        for (int c = 0; c < perPixel; ++c, i /= letters) k += alphabet[i % letters];
        return k;
    };
    // The values line: width, height, colour count and characters per pixel.
    std::string out = "/* XPM */\nstatic char *picture[] = {\n\"" + std::to_string(side) + " " + std::to_string(side) + " " +
                      std::to_string(colours) + " " + std::to_string(perPixel) + "\",\n";
    for (int i = 0; i < colours; ++i) {
        char rgb[8];
        // The unsigned product wraps and only its low 24 bits are kept, so six hex digits and the
        // terminating NUL fit in rgb.
        std::snprintf(rgb, sizeof rgb, "%06X", (i * 2654435761u) & 0xFFFFFF);
        out += "\"" + key(i) + " c #" + rgb + "\",\n";
    }
    for (int y = 0; y < side; ++y) {
        out += "\"";
        // Indices change every 7 columns and every 5 rows, giving runs: x = 14, y = 5 with 64
        // colours gives (2 * 31 + 1 * 17) % 64 = 15.
        for (int x = 0; x < side; ++x) out += key(((x / 7) * 31 + (y / 5) * 17) % colours);
        // Only the last row closes the array, without a trailing comma.
        out += y + 1 < side ? "\",\n" : "\"\n};\n";
    }
    return out;
}

void measure(const std::string& name, const std::string& data, int rounds) {
    // Serves reads from the string: 0 at or past its end, and a short count near it (100 bytes,
    // offset 90, size 64 gives 10).
    const ut::ByteSource source = [&data](std::uint64_t offset, void* into, std::size_t size) -> std::size_t {
        if (offset >= data.size()) return 0;
        const std::size_t n = std::min<std::size_t>(size, data.size() - std::size_t(offset));
        std::memcpy(into, data.data() + offset, n);
        return n;
    };
    std::vector<double> check, decode;
    std::string why;
    for (int r = 0; r < rounds; ++r) {
        Clock::time_point start = Clock::now();
        // Only the last round's verdict is kept and printed.
        why = ut::xpmDamage(source);
        check.push_back(msSince(start));
        start = Clock::now();
        // A failed decode gives null, which SDL_FreeSurface ignores.
        SDL_Surface* s = IMG_LoadXPM_RW(SDL_RWFromConstMem(data.data(), int(data.size())));
        decode.push_back(msSince(start));
        SDL_FreeSurface(s);
    }
    const double c = median(check), d = median(decode);
    std::printf("%-40s %9zu bytes  check %7.3f ms  decode %7.3f ms  check/decode %5.3f%s%s\n", name.c_str(), data.size(), c, d,
                c / d, why.empty() ? "" : "  refused: ", why.c_str());
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // A trailing "--rounds" with no value is taken as a file name; a non-number becomes 1.
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(argv[i]);
    }
    // Each pixel section is about 1.08 MB: 1040 * 1040 * 1, 735 * 735 * 2 and 600 * 600 * 3 bytes.
    if (files.empty()) {
        measure("generated, 1 character a pixel", generated(1040, 64, 1), rounds);
        measure("generated, 2 characters a pixel", generated(735, 900, 2), rounds);
        measure("generated, 3 characters a pixel", generated(600, 3000, 3), rounds);
    }
    for (const std::string& f : files) {
        // A file that cannot be opened gives empty data, which is still measured.
        std::ifstream in(f, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        measure(f, data, rounds);
    }
    return 0;
}
