#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

/// Status codes of a keychain lookup. They keep the keychain vocabulary the rest of the program
/// and its stored error texts use (signed 32-bit, negative for errors).
namespace KeychainStatus {
constexpr qint32 success = 0;
/// No item matches.
constexpr qint32 itemNotFound = -25300;
/// No Secret Service can be reached (no session bus, nothing provides the service).
constexpr qint32 notAvailable = -25291;
/// The item is locked and could not be unlocked.
constexpr qint32 interactionNotAllowed = -25308;
/// The user refused access or the unlock was dismissed.
constexpr qint32 authFailed = -25293;
/// Any other failure of the keychain.
constexpr qint32 internalComponent = -2070;
} // namespace KeychainStatus

/// What one lookup gave: a status and, for a found item, its secret bytes exactly as stored.
struct SecretLookup {
    qint32 status = KeychainStatus::success;
    std::optional<QByteArray> data;
};

/// The user's store of secrets.
class SecretStore {
public:
    using Completion = std::function<void(const SecretLookup&)>;

    virtual ~SecretStore() = default;

    /// Starts looking for the one generic-password item with these attributes and returns at once:
    /// a lookup can wait a long time (a keyring that asks the user to unlock it, or one that does
    /// not answer). `done` is called exactly once, later, on the main thread. Main thread only.
    virtual void findGenericPassword(const QString& service, const QString& account, Completion done) = 0;
};
