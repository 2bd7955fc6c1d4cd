/*
 * Reads the Slack token from a `SecretStore` without blocking and answers reads in the order they
 * were asked. Each call gets a rising id and a queue entry. The store's callback fills the entry
 * with that id, then `deliverFinishedReads` drains finished entries from the front only, so a fast
 * later read waits for earlier ones. `m_failingStatus` spans reads so that a run of equal failures
 * prints its status line once.
 */
#include "integrations/KeychainHelper.h"

#include "platform/foundation/Log.h"
#include "platform/keychain/SecretStore.h"
#include "platform/network/NetworkModule.h"

#include <QStringDecoder>

namespace {

// Together with `kAccount`, names the generic-password item; it must match what the sign-in
// stores.
constexpr auto kService = "Kelvaro Slack Integration";
constexpr auto kAccount = "slack";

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

// A function-local static, built on the first call against the module's secret store.
KeychainHelper& KeychainHelper::shared() {
    static KeychainHelper helper(NetworkModule::secretStore());
    return helper;
}

KeychainHelper::KeychainHelper(SecretStore& store)
    : m_keychainQuery{QString::fromLatin1(kService), QString::fromLatin1(kAccount)}, m_store(&store) {}

void KeychainHelper::setSharedStoreForTesting(SecretStore* store) {
    // Clearing the failing status lets the new store's first failure print its line.
    shared().m_store = store != nullptr ? store : &NetworkModule::secretStore();
    shared().m_failingStatus.reset();
}

// The line describing the status is printed when the read is answered, in order.
std::optional<KeychainHelper::KeychainError> KeychainHelper::checkForErrors(qint32 status) const {
    // A missing item is not a failure here; `tokenResult` turns it into `decoding` because the
    // status is not success.
    if (status == KeychainStatus::success || status == KeychainStatus::itemNotFound) {
        return std::nullopt;
    }
    return KeychainError::unhandledError(status);
}

void KeychainHelper::copySecurelyStoredToken(Completion completion) {
    const quint64 id = m_nextId++;
    m_pending.push_back({id, std::move(completion), std::nullopt});
    // Reads run side by side but are answered in order, so that the last status change is the one
    // whose request goes out last.
    m_store->findGenericPassword(m_keychainQuery.service, m_keychainQuery.account,
                                 [this, id](const SecretLookup& lookup) {
                                     // The entry is still queued, since only entries with a result
                                     // are popped; ids rather than positions find it because the
                                     // front moves.
                                     for (PendingRead& read : m_pending) {
                                         if (read.id == id) {
                                             read.result = tokenResult(lookup);
                                             break;
                                         }
                                     }
                                     deliverFinishedReads();
                                 });
}

void KeychainHelper::deliverFinishedReads() {
    // With reads 1, 2 and 3 pending, 2 finishing delivers nothing; 1 finishing then delivers 1 and
    // 2, and 3 waits.
    while (!m_pending.empty() && m_pending.front().result) {
        PendingRead read = std::move(m_pending.front());
        m_pending.pop_front();
        if (read.result->error && read.result->error->code() == KeychainError::Code::unhandledError) {
            const qint32 status = read.result->error->status();
            // For statuses A, A, B in a row the flags are true, false, true; any read that is not
            // an `unhandledError` resets the run, so a later A prints again.
            read.result->firstFailureOfRun = m_failingStatus != status;
            m_failingStatus = status;
            if (read.result->firstFailureOfRun) {
                Log::standardOutput(statusDescription(status));
            }
        } else {
            m_failingStatus.reset();
        }
        if (read.completion) {
            read.completion(*read.result);
        }
    }
}

KeychainHelper::TokenResult KeychainHelper::tokenResult(const SecretLookup& lookup) const {
    if (std::optional<KeychainError> error = checkForErrors(lookup.status)) {
        return {std::move(error), std::nullopt};
    }
    if (lookup.status != KeychainStatus::success || !lookup.data) {
        return {KeychainError::decoding(), std::nullopt};
    }
    // Strict UTF-8, and a leading byte-order mark is kept: the token comes back unchanged.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString token = decoder.decode(*lookup.data);
    // Bytes that are not UTF-8 give neither an error nor a token.
    if (decoder.hasError()) {
        return {std::nullopt, std::nullopt};
    }
    return {std::nullopt, std::move(token)};
}
