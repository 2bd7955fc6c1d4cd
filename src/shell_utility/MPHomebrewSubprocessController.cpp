#include "shell_utility/MPHomebrewSubprocessController.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QStringDecoder>
#include <utility>

namespace {
constexpr char homebrewProgram[] = "brew";
}

MPHomebrewSubprocessController::MPHomebrewSubprocessController(const std::optional<QStringList>& arguments,
                                                               QObject* parent)
    : QObject(parent) {
    if (arguments) {
        m_task.setArguments(*arguments);
    }
    m_task.setInputChannelMode(QProcess::ForwardedInputChannel);
    m_task.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_task, &QProcess::readyReadStandardOutput, this, &MPHomebrewSubprocessController::readOutput);
    connect(&m_task, &QProcess::finished, this, &MPHomebrewSubprocessController::homebrewReadDidComplete);
    m_timeLimitTimer.setSingleShot(true);
    connect(&m_timeLimitTimer, &QTimer::timeout, this, &MPHomebrewSubprocessController::abandon);
    connect(&m_task, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            complete(std::nullopt);
        }
    });
}

MPHomebrewSubprocessController::~MPHomebrewSubprocessController() {
    // A runner destroyed early (the application quitting) ends its child instead of leaving it.
    m_task.disconnect(this);
    if (m_task.state() != QProcess::NotRunning) {
        m_task.kill();
        m_task.waitForFinished();
    }
}

void MPHomebrewSubprocessController::runWithCompletionHandler(HomebrewCompletion completion) {
    m_completionHandler = std::move(completion);
    // Looked up here so that a missing program is answered inside this call.
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(homebrewProgram));
    if (program.isEmpty()) {
        complete(std::nullopt);
        return;
    }
    m_task.setProgram(program);
    m_timeLimitTimer.start(m_timeLimit);
    m_task.start();
}

void MPHomebrewSubprocessController::readOutput() {
    // One byte past the limit is enough to know that the output is too long.
    m_output += m_task.read(outputLimit + 1 - m_output.size());
    if (m_output.size() > outputLimit) {
        abandon();
    }
}

void MPHomebrewSubprocessController::abandon() {
    if (!m_completionHandler) {
        return;
    }
    m_task.disconnect(this);
    m_task.kill();
    m_output.clear();
    complete(std::nullopt);
}

void MPHomebrewSubprocessController::homebrewReadDidComplete() {
    readOutput();
    if (!m_completionHandler) {
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(m_output);
    if (decoder.hasError()) {
        complete(std::nullopt);
        return;
    }
    complete(std::move(text));
}

void MPHomebrewSubprocessController::complete(std::optional<QString> output) {
    // Each runner answers once, whichever of the process's signals comes first.
    m_timeLimitTimer.stop();
    HomebrewCompletion completion = std::exchange(m_completionHandler, nullptr);
    if (completion) {
        completion(std::move(output));
    }
}

void MPDetectHomebrewPrefixWithCompletionhandler(HomebrewCompletion completion) {
    // Owned by the application object, so that a lookup still running at exit ends with it.
    auto* runner =
        new MPHomebrewSubprocessController(QStringList{QStringLiteral("--prefix")}, QCoreApplication::instance());
    runner->runWithCompletionHandler([runner, completion = std::move(completion)](std::optional<QString> output) {
        runner->deleteLater();
        if (completion) {
            completion(std::move(output));
        }
    });
}
