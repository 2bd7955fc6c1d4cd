#pragma once

#include <QString>
#include <QtGlobal>
#include <deque>
#include <exception>
#include <functional>
#include <optional>

class SecretStore;
struct SecretLookup;

/// Reads the user's Slack access token from the keychain, where it is kept as a generic-password
/// item. The program only reads the item; whatever signs the user in stores it.
class KeychainHelper final {
public:
    /// Why no token could be read.
    class KeychainError final : public std::exception {
    public:
        enum class Code {
            /// The keychain reported a failure; `status()` holds its status.
            unhandledError,
            /// Never produced; kept for callers that name it.
            itemNotFound,
            /// Never produced; kept for callers that name it.
            tokenNotStored,
            /// The lookup gave no data: there is no such item.
            decoding,
        };

        static KeychainError unhandledError(qint32 status) { return KeychainError(Code::unhandledError, status); }
        static KeychainError decoding() { return KeychainError(Code::decoding, 0); }

        Code code() const { return m_code; }
        qint32 status() const { return m_status; }
        const char* what() const noexcept override;

    private:
        KeychainError(Code code, qint32 status) : m_code(code), m_status(status) {}

        Code m_code;
        qint32 m_status;
    };

    /// The item the token is kept in.
    struct KeychainQuery {
        QString service;
        QString account;
    };

    /// What one read gave: an error, or else the token exactly as stored (none when the stored
    /// bytes are not UTF-8 text).
    struct TokenResult {
        std::optional<KeychainError> error;
        std::optional<QString> token;
        /// An `unhandledError` that begins a run of failed reads: the one before it did not fail,
        /// or failed with another status. Only such a failure prints its line.
        bool firstFailureOfRun = false;
    };
    using Completion = std::function<void(const TokenResult&)>;

    static KeychainHelper& shared();

    KeychainHelper(const KeychainHelper&) = delete;
    KeychainHelper& operator=(const KeychainHelper&) = delete;

    const KeychainQuery& keychainQuery() const { return m_keychainQuery; }

    /// Starts reading the token and returns at once: the keychain may be slow, stuck, or waiting
    /// while the system asks the user to unlock it. Asks the keychain on every call (nothing is
    /// cached). `completion` is called exactly once, later, on the main thread, and completions
    /// come in the order of the calls. Errors: `decoding` when there is no item, `unhandledError`
    /// for a keychain failure (refused access included), which also prints one line (never the
    /// token), once for a run of reads that fail alike: a stuck keyring does not print a line for
    /// every read. Main thread only.
    void copySecurelyStoredToken(Completion completion);

    /// Points `shared()` at another store for tests; null restores the desktop's Secret Service.
    static void setSharedStoreForTesting(SecretStore* store);

private:
    explicit KeychainHelper(SecretStore& store);

    struct PendingRead {
        quint64 id;
        Completion completion;
        std::optional<TokenResult> result;
    };

    TokenResult tokenResult(const SecretLookup& lookup) const;
    std::optional<KeychainError> checkForErrors(qint32 status) const;
    void deliverFinishedReads();

    const KeychainQuery m_keychainQuery;
    SecretStore* m_store;
    std::deque<PendingRead> m_pending;
    quint64 m_nextId = 1;
    /// The status of the last answered read while reads fail; none after one that did not.
    std::optional<qint32> m_failingStatus;
};
