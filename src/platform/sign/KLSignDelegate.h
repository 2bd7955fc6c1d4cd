#pragma once

class KLSign;

/// Told when the link to a sign is lost. The delegate is a QObject, which a sign holds weakly
/// (WeakInterface): once the delegate is destroyed, the sign's delegate() is null and nothing is
/// sent to it.
class KLSignDelegate {
public:
    virtual ~KLSignDelegate() = default;

    /// Called on the main thread, before the sign leaves the manager's list of signs.
    virtual void connectionWasLost(KLSign* sign) = 0;
};
