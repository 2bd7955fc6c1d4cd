#pragma once

#include <memory>

class KLSign;

/// Told when the link to a sign is lost. A sign holds its delegate weakly: once the delegate is
/// destroyed, the sign's delegate() is null and nothing is sent to it.
class KLSignDelegate {
public:
    KLSignDelegate() = default;
    // A copy is a different delegate with a lifetime of its own.
    KLSignDelegate(const KLSignDelegate&) : KLSignDelegate() {}
    KLSignDelegate& operator=(const KLSignDelegate&) { return *this; }
    virtual ~KLSignDelegate() = default;

    /// Called on the main thread, before the sign leaves the manager's list of signs.
    virtual void connectionWasLost(KLSign* sign) = 0;

private:
    friend class KLSign;
    // Lives exactly as long as this delegate; signs keep a weak reference to it.
    std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
};
