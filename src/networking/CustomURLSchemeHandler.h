#pragma once

#include <QObject>
#include <QString>

/// Turns each kelvaro:// URL that reaches the application into an action: light a preset that
/// the request names, create one from its colour (saved when asked), or nothing. Nothing is
/// reported to the sender; every recognised command prints "Success!".
class CustomURLSchemeHandler final : public QObject {
    Q_OBJECT

public:
    static CustomURLSchemeHandler& shared();

    /// One get-URL event whose direct object is `url`.
    void handleAppleEvent(const QString& url);

private:
    CustomURLSchemeHandler() = default;
};
