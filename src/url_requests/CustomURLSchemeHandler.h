#pragma once

#include <QObject>
#include <QString>

/// Turns each kelvaro:// URL that reaches the application into an action: light a preset that
/// the request names, create one from its colour (saved when asked), or nothing. Nothing is
/// reported to the sender; every recognised command prints "Success!", except a new preset whose
/// name or emoji holds a character that the saved list cannot hold: that request is refused with
/// one line that says why, and makes nothing.
class CustomURLSchemeHandler final : public QObject {
    Q_OBJECT

public:
    static CustomURLSchemeHandler& shared();

    /// Carries out the request that `url` names, as described above.
    void openURL(const QString& url);

private:
    CustomURLSchemeHandler() = default;
};
