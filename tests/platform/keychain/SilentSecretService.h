#pragma once

#include <QProcess>

/// A Secret Service on the test's session bus that takes every call and never answers, standing
/// for a stuck keyring daemon (kelvaro-silent-secret-service). Needs a bus without another Secret
/// Service (a NO_SECRET_SERVICE test).
class SilentSecretService final {
public:
    SilentSecretService();
    ~SilentSecretService();
    SilentSecretService(const SilentSecretService&) = delete;
    SilentSecretService& operator=(const SilentSecretService&) = delete;

    /// True once it owns the name on the bus.
    bool isReady() const { return m_ready; }

    /// Ends it. The bus then fails every call still waiting for it ("no reply").
    void stop();

private:
    QProcess m_process;
    bool m_ready = false;
};
