#include "FakeSecretStore.h"

FakeSecretStore::FakeSecretStore(SecretLookup result) : m_result(std::move(result)) {}

SecretLookup FakeSecretStore::findGenericPassword(const QString& service, const QString& account) {
    m_lookups.append({service, account});
    return m_result;
}
