/*
 * Keeps observers as shared entries in a mutex-guarded list, each tagged with a name, a sender and
 * the type of notice it takes. A post builds its notice on the stack, collects the matching
 * entries under the lock and calls them after releasing it, so observers may add or remove
 * observers while being called. Removal both flags and erases an entry, which stops a post already
 * holding a copy from calling it. An optional context object removes its observer through its
 * destroyed signal.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

struct NotificationCenter::Private {
    struct Entry {
        Entry(QString name, std::type_index kind, const QObject* sender, Delivery delivery)
            : name(std::move(name)), kind(kind), sender(sender), delivery(std::move(delivery)) {}

        Token token = 0;
        QString name;
        std::type_index kind;
        const QObject* sender;
        Delivery delivery;
        QMetaObject::Connection contextConnection;
        // Set on removal, so that a post already under way skips it: its owner may be gone.
        std::atomic<bool> removed = false;
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    Token nextToken = 1;
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter() : m_d(std::make_unique<Private>()) {}

NotificationCenter::~NotificationCenter() {
    // Cuts the context connections, so context objects that outlive the center no longer call back
    // into it.
    for (const auto& entry : m_d->entries) {
        QObject::disconnect(entry->contextConnection);
    }
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const QObject* sender, Observer observer,
                                                          QObject* context) {
    // Wraps the map observer so that it takes the untyped pointer; the kind typeid(Notification)
    // keeps typed notices from ever reaching it.
    return add(
        name, typeid(Notification), sender,
        [observer = std::move(observer)](const void* notification) {
            observer(*static_cast<const Notification*>(notification));
        },
        context);
}

NotificationCenter::Token NotificationCenter::add(const QString& name, std::type_index kind, const QObject* sender,
                                                  Delivery delivery, QObject* context) {
    auto entry = std::make_shared<Private::Entry>(name, kind, sender, std::move(delivery));
    Token token = 0;
    {
        std::lock_guard lock(m_d->mutex);
        // Tokens start at 1 and only grow, so 0 is never issued and a removed token is never
        // handed out again.
        token = m_d->nextToken++;
        entry->token = token;
        m_d->entries.push_back(entry);
    }
    // The connection is made after the lock is released. A later destruction of the context calls
    // removeObserver, which takes the lock itself.
    if (context != nullptr) {
        entry->contextConnection =
            QObject::connect(context, &QObject::destroyed, [this, token] { removeObserver(token); });
    }
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::shared_ptr<Private::Entry> removed;
    {
        std::lock_guard lock(m_d->mutex);
        auto it = std::find_if(m_d->entries.begin(), m_d->entries.end(),
                               [token](const auto& entry) { return entry->token == token; });
        // An unknown or already removed token does nothing, so removing the same token twice has
        // no effect.
        if (it == m_d->entries.end()) {
            return;
        }
        removed = *it;
        // The flag is set under the lock before the erase, so any post that copied this entry sees
        // it when its loop reaches it.
        removed->removed = true;
        m_d->entries.erase(it);
    }
    QObject::disconnect(removed->contextConnection);
}

void NotificationCenter::post(const QString& name, QObject* sender, const QVariantMap& userInfo) {
    const Notification notification{name, sender, userInfo};
    deliver(name, typeid(Notification), sender, &notification);
}

void NotificationCenter::deliver(const QString& name, std::type_index kind, QObject* sender, const void* notification) {
    // The copy holds shared pointers, so an entry removed during this post stays alive until the
    // loop is done with it.
    std::vector<std::shared_ptr<Private::Entry>> matching;
    {
        std::lock_guard lock(m_d->mutex);
        for (const auto& entry : m_d->entries) {
            // An empty observed name or a null observed sender matches anything, but the kind must
            // always match exactly.
            const bool nameMatches = entry->name.isEmpty() || entry->name == name;
            const bool senderMatches = entry->sender == nullptr || entry->sender == sender;
            if (entry->kind == kind && nameMatches && senderMatches) {
                matching.push_back(entry);
            }
        }
    }
    for (const auto& entry : matching) {
        if (entry->removed) {
            continue;
        }
        entry->delivery(notification);
    }
}
