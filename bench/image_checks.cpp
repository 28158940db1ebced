// The image checks against SDL_image's decode of the same file, in memory: for each file given,
// the header read (with its walks) and, for XPM, the whole-file check, then the decoder alone.
// Prints one line a file: its format, the median milliseconds of the check and of the decode, and
// their ratio. It uses only readImageHeader and xpmDamage, so that it builds against an older tree
// too (bench/image_checks.py builds and alternates both).
//   image_checks [--runs N] FILE...
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ImageHeader.h"
#include "engine/XpmCheck.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The file through an SDL_RWops, read as the engine reads it before a decoder sees it.
double checkMs(const std::string& data, const char* extension, std::string& format, std::string& why) {
    SDL_RWops* source = SDL_RWFromConstMem(data.data(), int(data.size()));
    const ut::ByteSource bytes = [source](std::uint64_t offset, void* into, std::size_t size) -> std::size_t {
        if (SDL_RWseek(source, Sint64(offset), RW_SEEK_SET) < 0) return 0;
        return SDL_RWread(source, into, 1, size);
    };
    const auto began = Clock::now();
    const ut::ImageHeader h = ut::readImageHeader(bytes, extension);
    why = h.why;
    if (h.kind != ut::ImageHeader::Kind::Refused && h.format == "XPM") why = ut::xpmDamage(bytes);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    SDL_RWclose(source);
    format = h.format;
    return ms;
}

double decodeMs(const std::string& data, const char* extension, bool& decoded) {
    const auto began = Clock::now();
    SDL_Surface* surface = IMG_LoadTyped_RW(SDL_RWFromConstMem(data.data(), int(data.size())), 1, extension);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    decoded = surface != nullptr;
    SDL_FreeSurface(surface);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else paths.push_back(argv[i]);
    }
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const std::string data = s.str();
        const char* dot = std::strrchr(path.c_str(), '.');
        const char* extension = dot ? dot + 1 : "";
        std::vector<double> check, decode;
        std::string format, why;
        bool decoded = false;
        for (int r = 0; r < runs; ++r) {
            check.push_back(checkMs(data, extension, format, why));
            decode.push_back(decodeMs(data, extension, decoded));
        }
        const double c = median(check), d = median(decode);
        std::printf("%-5s %9zu bytes  check %8.3f ms  decode %8.3f ms  check/decode %5.1f%%  %s%s  %s\n", format.c_str(),
                    data.size(), c, d, 100 * c / d, decoded ? "decoded" : "not decoded", why.empty() ? "" : (", refused: " + why).c_str(),
                    path.c_str());
        std::fflush(stdout);
    }
    return 0;
}
