#pragma once

#include <QObject>
#include <QPointer>

/// A weak reference to an object through one of its interfaces (a delegate, a data source): it
/// reads as null once the object is destroyed. The object must be a QObject.
template <typename Interface> class WeakInterface final {
public:
    WeakInterface() = default;
    explicit WeakInterface(Interface* target) { reset(target); }

    void reset(Interface* target = nullptr) {
        m_interface = target;
        m_object = dynamic_cast<QObject*>(target);
        Q_ASSERT(target == nullptr || m_object != nullptr);
    }

    Interface* get() const { return m_object ? m_interface : nullptr; }
    Interface* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Interface* m_interface = nullptr;
    QPointer<QObject> m_object;
};
