#pragma once

#include "platform/sign/SerialPort.h"

#include <QString>
#include <QStringList>
#include <vector>

/// One port that answered the handshake, still open.
struct FoundSign {
    QString path;
    SerialFd port;
    float version = 0;
};

namespace SignProbe {

/// Says HELLO on every candidate and waits for the answers side by side, so that silent ports
/// cost one handshake timeout in all rather than one each. Blocks: run it off the main thread.
/// Ports that are not signs are closed as soon as that is clear. Returns the signs in candidate
/// order, or nothing once cancelFd (an eventfd or pipe) becomes readable.
std::vector<FoundSign> probe(const QStringList& candidates, int cancelFd);

/// The log line for a port that exists but may not be opened.
QString permissionDeniedLine(const QString& path);

} // namespace SignProbe
