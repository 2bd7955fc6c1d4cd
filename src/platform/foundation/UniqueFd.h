#pragma once

// File descriptors: their owner, and the loops that read and write through them. Plain C++ and
// POSIX, no Qt, so that the launcher uses them too; nothing here allocates or touches anything but
// errno, so the functions may be called from a signal handler.

#include <cerrno>
#include <cstddef>
#include <unistd.h>
#include <utility>

namespace Posix {

/// Calls `call` again for as long as it fails with EINTR (returns -1, errno EINTR): a signal
/// handled while it waited does not count as its failure. Returns the first other result.
template <typename Call> auto retryOnInterrupt(Call&& call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

/// What readAll or writeAll moved, and why it stopped short.
struct Transfer {
    /// The bytes read or written.
    std::size_t count = 0;
    /// The errno value of the call that failed; 0 when none did (everything moved, the end of
    /// the file came first, or a write took nothing).
    int error = 0;
};

namespace Detail {

// Calls `step(at, left)` (a read or a write) until `size` bytes are through, it returns 0, or it
// fails with anything but EINTR.
template <typename Byte, typename Step> Transfer transferAll(Byte* bytes, std::size_t size, Step step) {
    Transfer transfer;
    while (transfer.count < size) {
        const ssize_t count = retryOnInterrupt([&] { return step(bytes + transfer.count, size - transfer.count); });
        if (count < 0) {
            transfer.error = errno;
            break;
        }
        if (count == 0) {
            break;
        }
        transfer.count += static_cast<std::size_t>(count);
    }
    return transfer;
}

} // namespace Detail

/// Reads until `size` bytes are in `buffer`, the end of the file or a failure (EAGAIN once a
/// non-blocking descriptor has no more), across short reads and signals.
inline Transfer readAll(int fd, void* buffer, std::size_t size) {
    return Detail::transferAll(static_cast<char*>(buffer), size,
                               [fd](char* at, std::size_t left) { return ::read(fd, at, left); });
}

/// Writes all `size` bytes of `data` across short writes and signals; stops short at a failure
/// (EAGAIN once a non-blocking descriptor is full) or a write that takes nothing.
inline Transfer writeAll(int fd, const void* data, std::size_t size) {
    return Detail::transferAll(static_cast<const char*>(data), size,
                               [fd](const char* at, std::size_t left) { return ::write(fd, at, left); });
}

/// How a UniqueFd lets its descriptor go, unless told otherwise.
struct CloseDescriptor {
    void operator()(int fd) const noexcept { ::close(fd); }
};

} // namespace Posix

/// Owns one file descriptor (or none, -1) and closes it through `Close` when it goes out of scope,
/// is reset or is replaced by another; moving hands the descriptor over, so it is closed once.
template <typename Close = Posix::CloseDescriptor> class BasicUniqueFd {
public:
    BasicUniqueFd() noexcept = default;
    explicit BasicUniqueFd(int fd) noexcept : m_fd(fd) {}
    ~BasicUniqueFd() { reset(); }
    BasicUniqueFd(BasicUniqueFd&& other) noexcept : m_fd(other.release()) {}
    BasicUniqueFd& operator=(BasicUniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    BasicUniqueFd(const BasicUniqueFd&) = delete;
    BasicUniqueFd& operator=(const BasicUniqueFd&) = delete;

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

    /// Gives the descriptor up without closing it.
    [[nodiscard]] int release() noexcept { return std::exchange(m_fd, -1); }

    /// Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1) noexcept {
        const int previous = std::exchange(m_fd, fd);
        if (previous >= 0) {
            Close{}(previous);
        }
    }

private:
    int m_fd = -1;
};

using UniqueFd = BasicUniqueFd<>;
