/*
 * Every log line passes through one mutex-guarded function that hands it either to a replaceable
 * sink or to the real outputs, so lines written from different threads never interleave.
 * LogCapture installs a sink that appends each line to its own list. When it is destroyed it puts
 * back the sink it replaced, so captures nest as long as they end in reverse order.
 */
#include "platform/foundation/Log.h"

#include <QByteArray>
#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <utility>
#include <vector>

namespace {

// The mutex and the sink are function-local statics, created on their first use.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Log::Sink& currentSink() {
    static Log::Sink sink;
    return sink;
}

void openSystemLogOnce() {
    static std::once_flag flag;
    std::call_once(flag, [] { openlog("kelvaro", LOG_PID, LOG_USER); });
}

} // namespace

void Log::standardOutput(const QString& line) {
    write(Channel::StandardOutput, line);
}

void Log::systemLog(const QString& line) {
    write(Channel::SystemLog, line);
}

Log::Sink Log::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

// The mutex is held while the sink runs, so a sink that logs through Log again would wait on
// itself.
void Log::write(Channel channel, const QString& line) {
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(channel, line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    if (channel == Channel::StandardOutput) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    // openlog runs only once per process, before the first syslog call.
    openSystemLogOnce();
    // The text is passed as an argument, never as the format.
    syslog(LOG_NOTICE, "%s", bytes.constData());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

struct LogCapture::Private {
    mutable std::mutex mutex;
    std::vector<std::pair<Log::Channel, QString>> lines;
    Log::Sink previous;
};

// The sink shares m_d's Private and locks its own mutex, so lines() and clear() may run while
// other threads are logging.
LogCapture::LogCapture() : m_d(new Private) {
    m_d->previous = Log::setSink([d = m_d](Log::Channel channel, const QString& line) {
        std::lock_guard lock(d->mutex);
        d->lines.emplace_back(channel, line);
    });
}

// Restores the earlier sink before Private is freed, so no later line can reach the freed list.
LogCapture::~LogCapture() {
    Log::setSink(std::move(m_d->previous));
    delete m_d;
}

QStringList LogCapture::lines(Log::Channel channel) const {
    std::lock_guard lock(m_d->mutex);
    QStringList result;
    for (const auto& [lineChannel, line] : m_d->lines) {
        if (lineChannel == channel) {
            result.append(line);
        }
    }
    return result;
}

void LogCapture::clear() {
    std::lock_guard lock(m_d->mutex);
    m_d->lines.clear();
}
