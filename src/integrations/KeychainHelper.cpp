#include "KeychainHelper.h"

#include "Log.h"
#include "SecretServiceStore.h"
#include "SecretStore.h"

#include <QStringDecoder>

namespace {

constexpr auto kService = "Kelvaro Slack Integration";
constexpr auto kAccount = "slack";

SecretServiceStore& secretService() {
    static SecretServiceStore store;
    return store;
}

// The same text a keychain status error describes itself with.
QString statusDescription(qint32 status) {
    return QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error %1.)").arg(status);
}

} // namespace

const char* KeychainHelper::KeychainError::what() const noexcept {
    switch (m_code) {
    case Code::unhandledError:
        return "unhandled keychain error";
    case Code::itemNotFound:
        return "keychain item not found";
    case Code::tokenNotStored:
        return "token not stored";
    case Code::decoding:
        return "no keychain data";
    }
    return "keychain error";
}

KeychainHelper& KeychainHelper::shared() {
    static KeychainHelper helper(secretService());
    return helper;
}

KeychainHelper::KeychainHelper(SecretStore& store)
    : m_keychainQuery{QString::fromLatin1(kService), QString::fromLatin1(kAccount)}, m_store(&store) {}

void KeychainHelper::setSharedStoreForTesting(SecretStore* store) {
    shared().m_store = store != nullptr ? store : &secretService();
}

void KeychainHelper::checkForErrors(qint32 status) const {
    if (status == KeychainStatus::success || status == KeychainStatus::itemNotFound) {
        return;
    }
    Log::standardOutput(statusDescription(status));
    throw KeychainError::unhandledError(status);
}

std::optional<QString> KeychainHelper::copySecurelyStoredToken() const {
    const SecretLookup lookup = m_store->findGenericPassword(m_keychainQuery.service, m_keychainQuery.account);
    checkForErrors(lookup.status);
    if (lookup.status != KeychainStatus::success || !lookup.data) {
        throw KeychainError::decoding();
    }
    // Strict UTF-8, and a leading byte-order mark is kept: the token comes back unchanged.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString token = decoder.decode(*lookup.data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return token;
}
