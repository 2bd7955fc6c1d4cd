#pragma once

#include <QString>

/// An open serial port: owns the descriptor, discards pending output and closes it on
/// destruction (so a close never waits for a sign that stopped reading).
class SerialFd final {
public:
    SerialFd() = default;
    explicit SerialFd(int fd) : m_fd(fd) {}
    ~SerialFd() { reset(); }
    SerialFd(SerialFd&& other) noexcept : m_fd(other.release()) {}
    SerialFd& operator=(SerialFd&& other) noexcept;
    SerialFd(const SerialFd&) = delete;
    SerialFd& operator=(const SerialFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release();
    void reset();

private:
    int m_fd = -1;
};

namespace SerialPort {

/// Opens a sign port read-write, not as controlling terminal, non-blocking, raw 115200 8N1, with
/// stale input discarded. On failure returns an empty SerialFd and sets *error to the errno value
/// (ENOTTY for something that is not a terminal: nothing is ever written to it).
SerialFd open(const QString& path, int* error);

/// Writes all of data or nothing useful: false when the port would block or failed.
bool writeAll(int fd, const char* data, qsizetype size);

} // namespace SerialPort
