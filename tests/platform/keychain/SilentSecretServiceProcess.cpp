/*
 * Starts the helper process that owns the Secret Service name and waits for its first output line;
 * the object is ready only when that line is "READY". stop ends the helper with SIGTERM, then
 * SIGKILL if it has not exited within 15 s, and the destructor calls stop.
 */
#include "tests/platform/keychain/SilentSecretService.h"

namespace {

constexpr int kStartMilliseconds = 15'000;

} // namespace

SilentSecretService::SilentSecretService() {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KELVARO_SILENT_SECRET_SERVICE_PATH), QStringList());
    if (!m_process.waitForStarted(kStartMilliseconds)) {
        return;
    }
    // A read can end before a whole line arrives, so this waits again; it gives up once the helper
    // exits.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(kStartMilliseconds);
    }
    m_ready = m_process.readLine().trimmed() == "READY";
}

SilentSecretService::~SilentSecretService() {
    stop();
}

void SilentSecretService::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kStartMilliseconds)) {
            m_process.kill();
            m_process.waitForFinished(kStartMilliseconds);
        }
    }
}
