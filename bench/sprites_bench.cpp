// SLP decoding throughput: a 40-frame file of 128 x 128 frames, decoded from memory.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/native/slp_encoder.h"
#include "units/SLPReader.h"

int main() {
    std::vector<slptest::Frame> frames;
    for (uint32_t i = 0; i < 40; ++i) frames.push_back(slptest::patternFrame(128, 128, i));
    const slptest::Bytes file = slptest::encode(frames);

    std::vector<std::shared_ptr<SDL_Palette>> palettes;
    for (int k = 0; k < 7; ++k) {
        std::shared_ptr<SDL_Palette> p(SDL_AllocPalette(256), SDL_FreePalette);
        for (int i = 0; i < 256; ++i) p->colors[i] = SDL_Color{Uint8(i), Uint8(k), Uint8(255 - i), 255};
        palettes.push_back(p);
    }

    using clock = std::chrono::steady_clock;
    int runs = 0;
    const auto start = clock::now();
    double seconds = 0;
    while (seconds < 1.0) {
        std::vector<SpriteRect> rects;
        auto atlas = slp::decodeSLP(file.data(), file.size(), "bench.slp", palettes, rects);
        ++runs;
        seconds = std::chrono::duration<double>(clock::now() - start).count();
    }
    const double mb = double(file.size()) * runs / 1e6;
    std::printf("SLP decode: 40 frames of 128x128, %.1f KB a file: %.2f ms a file, %.1f MB/s of SLP data\n",
                double(file.size()) / 1e3, 1e3 * seconds / runs, mb / seconds);
    return 0;
}
