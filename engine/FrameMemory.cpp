#include "engine/FrameMemory.h"

#include <malloc.h>

void keepFrameMemoryForReuse() {
    static const bool done = [] {
        // Drivers that copy a frame's vertex data into fresh storage free the previous copy: by
        // default glibc hands such blocks of a few MB back to the kernel (unmapped, or trimmed off
        // the heap's top), and first touches of the next copy fault every page in again, which
        // costs more than the copy. Blocks below 32 MB now come from the heap, and up to 128 MB
        // of free heap stay mapped.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        return true;
    }();
    (void)done;
}
