#pragma once

#include <QString>
#include <QtGlobal>
#include <exception>
#include <optional>

class SecretStore;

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

    static KeychainHelper& shared();

    /// A reader on another store; the program itself uses `shared()`.
    explicit KeychainHelper(SecretStore& store);

    const KeychainQuery& keychainQuery() const { return m_keychainQuery; }

    /// The token exactly as stored, or none when the stored bytes are not UTF-8 text. Asks the
    /// keychain on every call (nothing is cached) and may wait while the system asks the user to
    /// unlock it. Throws `KeychainError`: `decoding` when there is no item, `unhandledError` for a
    /// keychain failure, which also prints one line (never the token).
    std::optional<QString> copySecurelyStoredToken() const;

    /// Points `shared()` at another store for tests; null restores the desktop's Secret Service.
    static void setSharedStoreForTesting(SecretStore* store);

private:
    void checkForErrors(qint32 status) const;

    const KeychainQuery m_keychainQuery;
    SecretStore* m_store;
};
