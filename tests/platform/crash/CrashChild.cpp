// kelvaro-crash-child <folder> <how>: starts the crash reporter on <folder>, prints "started",
// then ends by <how>: a signal raised ("SIGSEGV" ...), "fault" (a write to a read-only page),
// "abort" (std::abort) or "wait" (until a signal comes from outside).
#include "platform/crash/CrashReporter.h"

#include <QString>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int signalNamed(const char* name) {
    const struct {
        const char* name;
        int number;
    } knownSignals[] = {
        {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGILL", SIGILL}, {"SIGFPE", SIGFPE}, {"SIGABRT", SIGABRT}};
    for (const auto& entry : knownSignals) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.number;
        }
    }
    return 0;
}

void writeToReadOnlyPage() {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    void* page = ::mmap(nullptr, static_cast<std::size_t>(pageSize), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return;
    }
    *static_cast<volatile char*>(page) = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kelvaro-crash-child <folder> <how>\n", stderr);
        return 2;
    }
    QString error;
    if (!CrashReporter::start(QString::fromLocal8Bit(argv[1]), QStringLiteral("9.8.7 (42)"), &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 3;
    }
    std::puts("started");
    std::fflush(stdout);

    const char* how = argv[2];
    if (std::strcmp(how, "fault") == 0) {
        writeToReadOnlyPage();
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "wait") == 0) {
        for (;;) {
            ::pause();
        }
    } else if (const int number = signalNamed(how); number != 0) {
        std::raise(number);
    }
    return 4;
}
