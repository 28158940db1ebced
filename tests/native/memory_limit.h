#pragma once
// The address space of the test process limited to what it uses plus a headroom, so that an
// allocation past it fails (std::bad_alloc, GL_OUT_OF_MEMORY). Only the soft limit is lowered: it
// is lifted again when the limit goes. AddressSanitizer aborts where an allocation fails, so tests
// that need one are skipped under it.
#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_ALLOCATION_FAILURES_ABORT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_ALLOCATION_FAILURES_ABORT 1
#endif
#endif

// GTEST_SKIP for a test that makes allocations fail, under AddressSanitizer.
#ifdef QUARN_ALLOCATION_FAILURES_ABORT
#define SKIP_WHERE_ALLOCATION_FAILURES_ABORT() GTEST_SKIP() << "AddressSanitizer aborts where an allocation fails"
#else
#define SKIP_WHERE_ALLOCATION_FAILURES_ABORT() (void)0
#endif

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t headroom) {
        getrlimit(RLIMIT_AS, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(inUse() + headroom);
        setrlimit(RLIMIT_AS, &lowered);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    // Bytes of address space the process holds (VmSize).
    static std::size_t inUse() {
        std::ifstream status("/proc/self/status");
        std::string key;
        std::size_t kib = 0;
        while (status >> key) {
            if (key == "VmSize:") {
                status >> kib;
                break;
            }
        }
        return kib * 1024;
    }

private:
    rlimit saved{};
};
