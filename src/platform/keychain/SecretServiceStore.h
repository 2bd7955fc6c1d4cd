#pragma once

#include "SecretStore.h"

/// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret. Items are matched by
/// their "service" and "account" attributes whatever schema stored them, so an item written with
///   secret-tool store --label=... service <service> account <account>
/// is found.
class SecretServiceStore final : public SecretStore {
public:
    SecretLookup findGenericPassword(const QString& service, const QString& account) override;
};
