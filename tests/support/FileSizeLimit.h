#pragma once

#include <csignal>
#include <sys/resource.h>

/// Makes every write of this process past `bytes` into a file fail while it lives, as a full disk
/// does: the write that crosses the limit falls short, the next one fails with EFBIG ("File too
/// large") instead of raising SIGXFSZ. Works for root too, where a full disk cannot be made.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &m_sizeSignal);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        const rlimit lower{bytes, m_limit.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        ::sigaction(SIGXFSZ, &m_sizeSignal, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    /// Whether the limit is in force.
    bool isSet() const { return m_set; }

private:
    struct sigaction m_sizeSignal {};
    rlimit m_limit{};
    bool m_set = false;
};
