/*
 * Runs the handshake on many serial ports at once. probe opens each candidate, writes the hello
 * line and sets a deadline for it. It then loops on one poll() over the cancel descriptor and
 * every undecided port, feeding each readable port to readAnswer until every port has answered,
 * failed or timed out. decide closes each port that is not a sign, so only answering ports stay
 * open and are returned, in candidate order.
 */
#include "platform/sign/SignProbe.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/sign/SignProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 256;

struct PendingProbe {
    QString path;
    SerialFd port;
    Clock::time_point deadline;
    QByteArray input;
    // Set only by a well-formed answer; this is what marks a port as a sign.
    std::optional<float> version;
    bool decided = false;
};

bool isReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    // A zero timeout makes this a check that never waits.
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

void decide(PendingProbe& probe, std::optional<float> version) {
    probe.decided = true;
    probe.version = version;
    if (!version) {
        probe.port.reset();
    }
}

// Reads what the port has; decides once a whole line is there, or the port hung up or failed.
void readAnswer(PendingProbe& probe) {
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t count = Posix::retryOnInterrupt([&] { return ::read(probe.port.get(), buffer, sizeof buffer); });
        if (count < 0 && errno == EAGAIN) {
            return;
        }
        if (count <= 0) {
            decide(probe, std::nullopt);
            return;
        }
        probe.input.append(buffer, count);
        // Only the text before the first newline counts, with carriage returns removed; bytes
        // after it are ignored.
        const qsizetype lineEnd = probe.input.indexOf('\n');
        if (lineEnd >= 0) {
            QByteArray line = probe.input.left(lineEnd);
            line.replace('\r', QByteArray());
            decide(probe, SignProtocol::parseHandshakeAnswer(line));
            return;
        }
        // Still without a newline, input past the handshake line limit rejects the port. The check
        // follows the append, so input may exceed the limit by up to one read.
        if (probe.input.size() > SignProtocol::kMaxHandshakeLineLength) {
            decide(probe, std::nullopt);
            return;
        }
    }
}

int millisecondsUntil(Clock::time_point deadline) {
    // Rounded up so that poll does not wake just before the deadline and spin: 0.3 ms left gives
    // 1, and a passed deadline gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

} // namespace

namespace SignProbe {

QString permissionDeniedLine(const QString& path) {
    return QStringLiteral("Cannot open the sign port ") + path +
           QStringLiteral(": permission denied. Add your user to the \"dialout\" group "
                          "(sudo usermod -aG dialout $USER, then log in again) or add a udev rule "
                          "that gives you access to the device.");
}

std::vector<FoundSign> probe(const QStringList& candidates, int cancelFd) {
    const QByteArray hello = SignProtocol::helloLine();
    std::vector<PendingProbe> probes;
    probes.reserve(static_cast<std::size_t>(candidates.size()));
    for (const QString& path : candidates) {
        // Checked between opens, so a cancellation need not wait for every port to be opened.
        if (isReadable(cancelFd)) {
            return {};
        }
        int error = 0;
        SerialFd port = SerialPort::open(path, &error);
        if (!port) {
            if (error == EACCES || error == EPERM) {
                Log::systemLog(permissionDeniedLine(path));
            }
            continue;
        }
        const auto helloSize = static_cast<std::size_t>(hello.size());
        if (Posix::writeAll(port.get(), hello.constData(), helloSize).count != helloSize) {
            // A port that did not take the whole hello line is dropped and closed as its SerialFd
            // goes.
            continue;
        }
        probes.push_back({path, std::move(port), Clock::now() + SignProtocol::kHandshakeTimeout, {}, {}, false});
    }

    for (;;) {
        // Entry 0 is the cancel descriptor; entry index + 1 belongs to waiting[index].
        std::vector<pollfd> watched{{cancelFd, POLLIN, 0}};
        std::vector<PendingProbe*> waiting;
        std::optional<Clock::time_point> nearest;
        for (PendingProbe& probe : probes) {
            if (probe.decided) {
                continue;
            }
            if (Clock::now() >= probe.deadline) {
                decide(probe, std::nullopt);
                continue;
            }
            watched.push_back({probe.port.get(), POLLIN, 0});
            waiting.push_back(&probe);
            nearest = nearest ? std::min(*nearest, probe.deadline) : probe.deadline;
        }
        if (waiting.empty()) {
            break;
        }
        const int ready = ::poll(watched.data(), watched.size(), millisecondsUntil(*nearest));
        if (ready < 0 && errno != EINTR) {
            return {};
        }
        // On a timeout or EINTR the loop goes round again, and expired deadlines are decided
        // there.
        if (ready <= 0) {
            continue;
        }
        // Any event on the cancel descriptor ends the search with no result; the open ports close
        // along with probes.
        if (watched.front().revents != 0) {
            return {};
        }
        for (std::size_t index = 0; index < waiting.size(); ++index) {
            // A hang-up or an error also sets revents; readAnswer then reads end of file or an
            // error and rejects the port.
            if (watched[index + 1].revents != 0) {
                readAnswer(*waiting[index]);
            }
        }
    }

    std::vector<FoundSign> found;
    for (PendingProbe& probe : probes) {
        if (probe.version) {
            found.push_back({probe.path, std::move(probe.port), *probe.version});
        }
    }
    return found;
}

} // namespace SignProbe
