// The image target's inputs run again, uninstrumented, so that valgrind can watch the decoders:
// SDL_image and its libraries are not built with AddressSanitizer, which sees only what they do
// to memory it allocated. Each argument is a file or a folder of files; the path of each input is
// written to stdout before it runs, so the last line names the one an error stops at.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replay(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    std::vector<uint8_t> data;
    for (int c; (c = std::fgetc(file)) != EOF;) data.push_back(uint8_t(c));
    std::fclose(file);
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(data.data(), data.size());
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (DIR* dir = opendir(argv[i])) {
            std::vector<std::string> names;
            while (const dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.') names.push_back(std::string(argv[i]) + "/" + entry->d_name);
            closedir(dir);
            for (const std::string& name : names) replay(name);
        } else {
            replay(argv[i]);
        }
    }
    return 0;
}
