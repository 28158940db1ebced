// Writes seed SLP files for slp_fuzz into the folder given as the only argument.
#include <cstdio>
#include <string>
#include <vector>

#include "slp_encoder.h"

using namespace slptest;

namespace {

// Returns true only when every byte was written and fclose succeeded, since buffered data can
// still fail to flush at close.
bool write(const std::string& dir, const std::string& name, const Bytes& data) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 marks a usage error, kept apart from 1 for a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<std::string, Bytes>> seeds;

    seeds.emplace_back("one_frame", encode({patternFrame(16, 12, 1)}));
    std::vector<Frame> twelve;
    // Odd frames get 0x10000 as the fourth argument, even frames 24, so both values appear across
    // the twelve frames.
    for (uint32_t i = 0; i < 12; ++i) twelve.push_back(patternFrame(10, 20, i, i % 2 ? 0x10000 : 24));
    seeds.emplace_back("twelve_frames", encode(twelve));
    std::vector<Frame> palettes;
    // k << 16 gives the fourth arguments 0, 0x10000 up to 0x60000, one frame for each of the seven
    // entries slp_fuzz builds.
    for (uint32_t k = 0; k < 7; ++k) palettes.push_back(patternFrame(8, 4, k, k << 16));
    seeds.emplace_back("every_palette", encode(palettes));

    // Every command kind by hand, the unusual ones included.
    Frame commands;
    commands.width = 40;
    commands.height = 3;
    commands.rows = {
        Row{false, 2, 0, cat({colors({1, 2, 3}), skip(2), skip(300), fill(5, 4), fill(0, 9), end()})},
        Row{false, 0, 0, cat({players({0, 1, 2}), playerFill(20, 3), shadow(4), shadow(40), {0x4E, 0x5E, 3, 0x8E},
                              colors(Bytes(70, 6)), end()})},
        Row{true, 0, 0, {}},
    };
    seeds.emplace_back("commands", encode({commands}));

    Frame wide = patternFrame(200, 2, 7);
    // Inserted at the front so this command runs before the pattern's own commands for the row.
    wide.rows[0].commands.insert(wide.rows[0].commands.begin(), {0x07, 255, 1});  // runs past the atlas
    seeds.emplace_back("overflowing_row", encode({wide}));

    // Stops at the first failure, so files written before it stay in the folder; perror adds the
    // system's reason after the seed name.
    for (const auto& [name, data] : seeds)
        if (!write(dir, name, data)) {
            std::perror(name.c_str());
            return 1;
        }
    return 0;
}
