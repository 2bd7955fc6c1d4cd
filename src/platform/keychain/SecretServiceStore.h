#pragma once

#include "platform/keychain/SecretStore.h"

/// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret. Items are matched by
/// their "service" and "account" attributes whatever schema stored them, so an item written with
///   secret-tool store --label=... service <service> account <account>
/// is found. Lookups are asynchronous: the main thread never waits for the keyring, which may be
/// slow, stuck, or waiting for the user to answer an unlock prompt.
class SecretServiceStore final : public SecretStore {
public:
    /// A locked item that stays locked (the unlock prompt was dismissed or refused) gives
    /// `authFailed`, not "no item".
    void findGenericPassword(const QString& service, const QString& account, Completion done) override;
};
