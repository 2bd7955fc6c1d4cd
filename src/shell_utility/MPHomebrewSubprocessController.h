#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

/// The standard output of "brew" as UTF-8 text, or none when it cannot be started or does not
/// print valid UTF-8.
using HomebrewCompletion = std::function<void(std::optional<QString>)>;

/// Runs "brew", found on PATH, once and hands its standard output to a completion on the main
/// thread, without waiting for it there. Standard input and standard error stay the application's.
///
/// Only a few KiB are read: a "brew" that prints more than outputLimit bytes, or that has not
/// finished within the time limit, is killed and answers none, so that a program that prints or
/// hangs forever costs neither memory nor a lookup that never ends.
class MPHomebrewSubprocessController final : public QObject {
    Q_OBJECT
public:
    /// More output than this is not a prefix.
    static constexpr qint64 outputLimit = 4096;
    static constexpr std::chrono::milliseconds defaultTimeLimit{10000};

    explicit MPHomebrewSubprocessController(const std::optional<QStringList>& arguments = std::nullopt,
                                            QObject* parent = nullptr);
    ~MPHomebrewSubprocessController() override;

    const QProcess& task() const { return m_task; }

    /// Starts "brew". When it cannot be started the completion runs at once, inside this call;
    /// otherwise it runs once the output has been read to its end, or with none once "brew" has
    /// been killed for printing too much or running too long.
    void runWithCompletionHandler(HomebrewCompletion completion);
    /// How long "brew" may run before it is killed; set before running.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

private:
    void homebrewReadDidComplete();
    void readOutput();
    /// Kills "brew" and answers none.
    void abandon();
    void complete(std::optional<QString> output);

    QProcess m_task;
    QByteArray m_output;
    HomebrewCompletion m_completionHandler;
    QTimer m_timeLimitTimer;
    std::chrono::milliseconds m_timeLimit = defaultTimeLimit;
};

/// Asks Homebrew for its installation prefix ("brew --prefix"). The runner lives until it has
/// called `completion`.
void MPDetectHomebrewPrefixWithCompletionhandler(HomebrewCompletion completion);
