// libsecret directly: Qt has no keychain, and QtKeychain looks items up by attributes of its own
// ("user", "server", "type"), so it never finds an item stored under "service" and "account", such
// as the one that secret-tool stores in the header's example.
#include "platform/keychain/SecretServiceStore.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <libsecret/secret.h>
#include <memory>

namespace {

const SecretSchema& genericPasswordSchema() {
    // DONT_MATCH_NAME: items stored by other tools carry another schema name.
    static const SecretSchema schema = {
        "org.kelvaro.Kelvaro.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return schema;
}

qint32 statusForError(const GError* error) {
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) {
        return KeychainStatus::authFailed;
    }
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return KeychainStatus::interactionNotAllowed;
    }
    // No session bus, nothing on it that provides the service, no answer, or the connection broke.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
        return KeychainStatus::notAvailable;
    }
    return KeychainStatus::internalComponent;
}

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorDeleter>;

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct ItemListDeleter {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

// libsecret answers on GLib's default main context. Qt runs that context itself when it uses its
// GLib event dispatcher (the usual case); under another dispatcher (QT_NO_GLIB=1) a timer runs it
// while lookups are outstanding, so that answers still arrive.
class DefaultContextPump final {
public:
    static DefaultContextPump& instance() {
        static DefaultContextPump pump;
        return pump;
    }

    void lookupStarted() {
        ++m_outstanding;
        if (m_outstanding == 1 && !qtRunsGLib()) {
            if (!m_timer) {
                m_timer = new QTimer(QCoreApplication::instance());
                m_timer->setInterval(kIntervalMilliseconds);
                QObject::connect(m_timer, &QTimer::timeout, m_timer, [] {
                    while (g_main_context_iteration(nullptr, FALSE)) {
                    }
                });
            }
            m_timer->start();
        }
    }

    void lookupFinished() {
        --m_outstanding;
        if (m_outstanding == 0 && m_timer) {
            m_timer->stop();
        }
    }

private:
    static constexpr int kIntervalMilliseconds = 10;

    static bool qtRunsGLib() {
        const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
        return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
    }

    int m_outstanding = 0;
    QTimer* m_timer = nullptr;
};

// One lookup on its way through libsecret's asynchronous calls: connect, then search (unlocking
// and loading the secret on the way).
struct Lookup {
    QByteArray service;
    QByteArray account;
    SecretStore::Completion done;

    void finish(const SecretLookup& result) {
        DefaultContextPump::instance().lookupFinished();
        done(result);
    }
};

void searched(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
    GError* rawError = nullptr;
    const std::unique_ptr<GList, ItemListDeleter> items(
        secret_service_search_finish(SECRET_SERVICE(source), result, &rawError));
    const ErrorPointer error(rawError);
    if (error) {
        lookup->finish({statusForError(error.get()), std::nullopt});
        return;
    }
    if (!items) {
        lookup->finish({KeychainStatus::itemNotFound, std::nullopt});
        return;
    }
    auto* item = static_cast<SecretItem*>(items->data);
    // The unlock prompt was dismissed or refused: the item is there, access to it is not.
    if (secret_item_get_locked(item)) {
        lookup->finish({KeychainStatus::authFailed, std::nullopt});
        return;
    }
    SecretValue* value = secret_item_get_secret(item);
    if (!value) {
        lookup->finish({KeychainStatus::itemNotFound, std::nullopt});
        return;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    lookup->finish({KeychainStatus::success, std::move(secret)});
}

void connected(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
    GError* rawError = nullptr;
    const std::unique_ptr<SecretService, ObjectDeleter> service(secret_service_get_finish(result, &rawError));
    const ErrorPointer error(rawError);
    if (error || !service) {
        lookup->finish({error ? statusForError(error.get()) : KeychainStatus::notAvailable, std::nullopt});
        return;
    }
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), lookup->service.data());
    g_hash_table_insert(attributes, const_cast<char*>("account"), lookup->account.data());
    // The first matching item, unlocked if need be (which may ask the user), with its secret.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    secret_service_search(service.get(), &genericPasswordSchema(), attributes, flags, nullptr, searched,
                          lookup.release());
    // The search has copied the attributes into its request.
    g_hash_table_unref(attributes);
}

} // namespace

void SecretServiceStore::findGenericPassword(const QString& service, const QString& account, Completion done) {
    auto lookup = std::make_unique<Lookup>(Lookup{service.toUtf8(), account.toUtf8(), std::move(done)});
    DefaultContextPump::instance().lookupStarted();
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, connected, lookup.release());
}
