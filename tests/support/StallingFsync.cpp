// Loaded into the program under test (LD_PRELOAD) to stand in for a disk that stalls under one file:
// while the file named by KELVARO_TEST_FSYNC_GATE exists, an fsync of a file whose path holds the
// text in KELVARO_TEST_FSYNC_MATCH does not return. Every other fsync goes through at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

constexpr useconds_t stallStep = 10000;

bool isStalled(int descriptor) {
    const char* gate = std::getenv("KELVARO_TEST_FSYNC_GATE");
    const char* match = std::getenv("KELVARO_TEST_FSYNC_MATCH");
    if (gate == nullptr || match == nullptr || ::access(gate, F_OK) != 0) {
        return false;
    }
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    return std::strstr(target, match) != nullptr;
}

} // namespace

extern "C" int fsync(int descriptor) {
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (isStalled(descriptor)) {
        while (::access(std::getenv("KELVARO_TEST_FSYNC_GATE"), F_OK) == 0) {
            ::usleep(stallStep);
        }
    }
    return real(descriptor);
}
