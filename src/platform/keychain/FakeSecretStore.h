#pragma once

#include "platform/keychain/SecretStore.h"

#include <QList>
#include <QPair>

/// A store that answers every lookup with a set result, for tests that must force a keychain
/// failure the real Secret Service cannot be made to give on demand. It answers from the event
/// loop, as the real one does, and may be destroyed before its answers are delivered.
class FakeSecretStore final : public SecretStore {
public:
    explicit FakeSecretStore(SecretLookup result = {KeychainStatus::itemNotFound, std::nullopt});

    void setResult(const SecretLookup& result) { m_result = result; }
    /// Every (service, account) looked up, in order.
    const QList<QPair<QString, QString>>& lookups() const { return m_lookups; }

    void findGenericPassword(const QString& service, const QString& account, Completion done) override;

private:
    SecretLookup m_result;
    QList<QPair<QString, QString>> m_lookups;
};
