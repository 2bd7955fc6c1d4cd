#pragma once

#include <QString>
#include <QStringList>
#include <functional>

/// The one way the program writes log lines. A line "to standard output" goes to stdout, flushed
/// at once; a line "to the system log" goes to syslog(3) (journald) and to standard error.
/// Lines are finished texts: they are never used as a format.
class Log final {
public:
    enum class Channel { StandardOutput, SystemLog };
    using Sink = std::function<void(Channel, const QString&)>;

    static void standardOutput(const QString& line);
    static void systemLog(const QString& line);

    /// Replaces the real outputs while a sink is set (tests); an empty function restores them.
    /// Returns the sink that was set before.
    static Sink setSink(Sink sink);

private:
    static void write(Channel channel, const QString& line);
};

/// Collects every line written while it lives, instead of printing them. Thread-safe.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines(Log::Channel channel) const;
    QStringList standardOutput() const { return lines(Log::Channel::StandardOutput); }
    QStringList systemLog() const { return lines(Log::Channel::SystemLog); }
    void clear();

private:
    struct Private;
    Private* m_d;
};
