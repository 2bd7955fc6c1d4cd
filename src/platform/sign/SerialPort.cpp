// Beside QSerialPort because the probe opens every candidate port on a worker thread, waits on all of
// them with one poll() and hands the descriptor that answered to the sign, while a QSerialPort opens
// and owns its descriptor in one thread's event loop. Only a few termios calls are needed, and a
// close that discards unsent output first so that it never waits for a sign that stopped reading.
#include "platform/sign/SerialPort.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

void CloseSerialPort::operator()(int fd) const noexcept {
    // Unsent output would make close() wait for the port to drain it.
    ::tcflush(fd, TCIOFLUSH);
    ::close(fd);
}

namespace SerialPort {

SerialFd open(const QString& path, int* error) {
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return {};
    }
    SerialFd port(fd);
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        *error = errno;
        return {};
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    // At least one byte per read: with VMIN 0 an empty non-blocking read would look like a hang-up.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, B115200) != 0 || ::cfsetospeed(&settings, B115200) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        *error = errno;
        return {};
    }
    ::tcflush(fd, TCIFLUSH);
    *error = 0;
    return port;
}

} // namespace SerialPort
