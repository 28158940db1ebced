// Mesa's software GL driver stays loaded for the whole test process, as in the Python tests, rather
// than unloaded with the last window and loaded afresh for the next. (The libraries it needs load
// with the binary; see CMakeLists.txt.)
#include <dlfcn.h>
#include <glob.h>

namespace {

struct KeptDriver {
    KeptDriver() {
        glob_t found{};
        if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
            dlopen(found.gl_pathv[0], RTLD_NOW | RTLD_NODELETE);
        globfree(&found);
    }
};

const KeptDriver keptDriver;

} // namespace
