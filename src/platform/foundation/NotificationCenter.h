#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>

/// One broadcast notice: a name, the object that posted it (may be null) and a small map.
struct Notification {
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

/// The name of a notice that carries one value of type `T` instead of a map. Such a notice is
/// posted and observed only through this name, so the value is always there and always a `T`.
template <typename T> struct TypedNotificationName { QString name; };

/// One broadcast notice of a typed name: the name, the object that posted it (may be null) and
/// the value.
template <typename T> struct TypedNotification {
    QString name;
    QPointer<QObject> object;
    T value;
};

/// Broadcast of named notices to whoever observes them. Delivery is synchronous, on the posting
/// thread, in the order the observers were added. An observer added during a post hears from the
/// next post on; one removed during a post (its owner may be gone) is not called again, not even by
/// the post under way. An observer hears only notices of its own kind: one that observes a map
/// notice never hears a typed notice of the same name, nor one of another value type.
class NotificationCenter final {
public:
    using Observer = std::function<void(const Notification&)>;
    template <typename T> using TypedObserver = std::function<void(const TypedNotification<T>&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// Observes notices called `name` (any name when empty) posted by `sender` (any sender when
    /// null). When `context` is given, the observer is removed once that object is destroyed.
    Token addObserver(const QString& name, const QObject* sender, Observer observer, QObject* context = nullptr);
    /// The same for notices of a typed name (any name of that type when the name is empty).
    template <typename T>
    Token addObserver(const TypedNotificationName<T>& name, const QObject* sender,
                      std::type_identity_t<TypedObserver<T>> observer, QObject* context = nullptr) {
        return add(
            name.name, typeid(TypedNotification<T>), sender,
            [observer = std::move(observer)](const void* notification) {
                observer(*static_cast<const TypedNotification<T>*>(notification));
            },
            context);
    }
    void removeObserver(Token token);

    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& userInfo = {});
    template <typename T>
    void post(const TypedNotificationName<T>& name, QObject* sender, const std::type_identity_t<T>& value) {
        const TypedNotification<T> notification{name.name, sender, value};
        deliver(name.name, typeid(TypedNotification<T>), sender, &notification);
    }

private:
    // Observers are kept and matched by name, sender and the kind of notification they take (its
    // type); `notification` points at a notification of that kind.
    using Delivery = std::function<void(const void* notification)>;
    Token add(const QString& name, std::type_index kind, const QObject* sender, Delivery delivery, QObject* context);
    void deliver(const QString& name, std::type_index kind, QObject* sender, const void* notification);

    struct Private;
    std::unique_ptr<Private> m_d;
};
