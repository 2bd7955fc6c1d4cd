#pragma once

#include "platform/foundation/UniqueFd.h"

#include <QString>

/// How a serial port is closed: unsent output is discarded first, so that a close never waits for
/// a sign that stopped reading.
struct CloseSerialPort {
    void operator()(int fd) const noexcept;
};

/// An open serial port: owns the descriptor and closes it as CloseSerialPort does.
class SerialFd final : public BasicUniqueFd<CloseSerialPort> {
public:
    using BasicUniqueFd::BasicUniqueFd;
};

namespace SerialPort {

/// Opens a sign port read-write, not as controlling terminal, non-blocking, raw 115200 8N1, with
/// stale input discarded. On failure returns an empty SerialFd and sets *error to the errno value
/// (ENOTTY for something that is not a terminal: nothing is ever written to it).
SerialFd open(const QString& path, int* error);

} // namespace SerialPort
