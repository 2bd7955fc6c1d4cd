#pragma once

#include <QByteArray>
#include <QString>

/// Writes and removes keychain items the way a user does, with secret-tool, so tests read items
/// that something outside the program stored.
namespace SecretTool {

/// The label the program's own item carries.
inline const QString kelvaroLabel = QStringLiteral("Kelvaro Slack Integration");

/// `secret-tool store --label=<label> service <service> account <account>`, the secret's bytes on
/// standard input exactly as given. True when secret-tool succeeded.
bool store(const QString& service, const QString& account, const QByteArray& secret,
           const QString& label = kelvaroLabel);

/// `secret-tool clear service <service> account <account>`.
bool clear(const QString& service, const QString& account);

/// Locks the keyring's login collection (where items are stored), as the desktop does after a
/// time or when the screen locks. Reading an item then needs an unlock prompt, which a test
/// session cannot show: it ends dismissed.
bool lockLoginCollection();

} // namespace SecretTool
