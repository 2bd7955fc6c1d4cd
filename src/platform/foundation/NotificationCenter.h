#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>

/// One broadcast notice: a name, the object that posted it (may be null) and a small map.
struct Notification {
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

/// Broadcast of named notices to whoever observes them. Delivery is synchronous, on the posting
/// thread, in the order the observers were added. An observer added during a post hears from the
/// next post on; one removed during a post (its owner may be gone) is not called again, not even by
/// the post under way.
class NotificationCenter final {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// Observes notices called `name` (any name when empty) posted by `sender` (any sender when
    /// null). When `context` is given, the observer is removed once that object is destroyed.
    Token addObserver(const QString& name, const QObject* sender, Observer observer, QObject* context = nullptr);
    void removeObserver(Token token);

    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& userInfo = {});

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};
