/*
 * Records each lookup and answers it later from the application's event loop with the result set
 * at call time, never within the call.
 */
#include "platform/keychain/FakeSecretStore.h"

#include <QCoreApplication>
#include <QMetaObject>

FakeSecretStore::FakeSecretStore(SecretLookup result) : m_result(std::move(result)) {}

void FakeSecretStore::findGenericPassword(const QString& service, const QString& account, Completion done) {
    m_lookups.append({service, account});
    // The lambda holds its own copy of the result and callback, so a later setResult or the
    // store's destruction leaves a queued answer intact.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [result = m_result, done = std::move(done)] { done(result); },
        Qt::QueuedConnection);
}
