// SLP decoding throughput (a 40-frame file of 128 x 128 frames, decoded from memory) and the
// load time of a unit asset of 64 image layers.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/native/gl_test_context.h"
#include "tests/native/png_writer.h"
#include "tests/native/slp_encoder.h"
#include "tests/native/temp_dir.h"
#include "units/SLPReader.h"
#include "units/UnitAsset.h"

namespace {

// Writes 64 PNG layers to a temporary directory and times loading them as one asset, GL uploads
// included.
void imageAssetLoad() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GLTestContext gl;
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i) {
        std::vector<uint8_t> px;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) px.insert(px.end(), {uint8_t(x + i), uint8_t(y), uint8_t(i), 255});
        paths.push_back(dir.file("layer" + std::to_string(i) + ".png"));
        testpng::write(paths.back(), 128, 128, testpng::RGBA, px);
    }
    // The asset is built once and loaded five times; the best time is kept.
    UnitAsset asset(paths);
    const int runs = 5;
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        asset.load();
        // The timer stops only after the GL work from the load has finished.
        glFinish();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("Image asset: 64 layers of 128x128 PNG, load %.1f ms (best of %d)\n", best * 1e3, runs);
}

} // namespace

int main() {
    std::vector<slptest::Frame> frames;
    for (uint32_t i = 0; i < 40; ++i) frames.push_back(slptest::patternFrame(128, 128, i));
    const slptest::Bytes file = slptest::encode(frames);

    std::vector<std::shared_ptr<SDL_Palette>> palettes;
    // Seven 256-colour palettes that differ only in green (k) are passed to the decoder with every
    // decode.
    for (int k = 0; k < 7; ++k) {
        std::shared_ptr<SDL_Palette> p(SDL_AllocPalette(256), SDL_FreePalette);
        for (int i = 0; i < 256; ++i) p->colors[i] = SDL_Color{Uint8(i), Uint8(k), Uint8(255 - i), 255};
        palettes.push_back(p);
    }

    using clock = std::chrono::steady_clock;
    int runs = 0;
    const auto start = clock::now();
    double seconds = 0;
    // Decodes repeat until a second has passed. The loop body always runs at least once, so runs
    // is never zero in the divisions below.
    while (seconds < 1.0) {
        std::vector<SpriteRect> rects;
        auto atlas = slp::decodeSLP(file.data(), file.size(), "bench.slp", palettes, rects);
        ++runs;
        seconds = std::chrono::duration<double>(clock::now() - start).count();
    }
    // Megabytes decoded are the file size times runs: a 100 KB file decoded 500 times is 50 MB.
    const double mb = double(file.size()) * runs / 1e6;
    std::printf("SLP decode: 40 frames of 128x128, %.1f KB a file: %.2f ms a file, %.1f MB/s of SLP data\n",
                double(file.size()) / 1e3, 1e3 * seconds / runs, mb / seconds);
    imageAssetLoad();
    return 0;
}
