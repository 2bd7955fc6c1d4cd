#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// The standard output of "brew" as UTF-8 text, or none when it cannot be started or does not
/// print valid UTF-8.
using HomebrewCompletion = std::function<void(std::optional<QString>)>;

/// Runs "brew", found on PATH, once and hands its whole standard output to a completion on the
/// main thread, without waiting for it there. Standard input and standard error stay the
/// application's.
class MPHomebrewSubprocessController final : public QObject {
    Q_OBJECT
public:
    explicit MPHomebrewSubprocessController(const std::optional<QStringList>& arguments = std::nullopt,
                                            QObject* parent = nullptr);
    ~MPHomebrewSubprocessController() override;

    const QProcess& task() const { return m_task; }

    /// Starts "brew". When it cannot be started the completion runs at once, inside this call;
    /// otherwise it runs once the output has been read to its end.
    void runWithCompletionHandler(HomebrewCompletion completion);

private:
    void homebrewReadDidComplete();
    void complete(std::optional<QString> output);

    QProcess m_task;
    QByteArray m_output;
    HomebrewCompletion m_completionHandler;
};

/// Asks Homebrew for its installation prefix ("brew --prefix"). The runner lives until it has
/// called `completion`.
void MPDetectHomebrewPrefixWithCompletionhandler(HomebrewCompletion completion);
