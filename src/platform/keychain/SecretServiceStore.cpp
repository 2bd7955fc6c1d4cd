#include "SecretServiceStore.h"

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
    // No session bus, nothing on it that provides the service, or the connection broke.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
        return KeychainStatus::notAvailable;
    }
    return KeychainStatus::internalComponent;
}

struct AttributesDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

} // namespace

SecretLookup SecretServiceStore::findGenericPassword(const QString& service, const QString& account) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    std::unique_ptr<GHashTable, AttributesDeleter> attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(serviceText.constData()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(accountText.constData()));

    GError* rawError = nullptr;
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_password_lookupv_binary_sync(&genericPasswordSchema(), attributes.get(), nullptr, &rawError));
    const std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (error) {
        return {statusForError(error.get()), std::nullopt};
    }
    if (!value) {
        return {KeychainStatus::itemNotFound, std::nullopt};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {KeychainStatus::success, QByteArray(bytes, static_cast<qsizetype>(length))};
}
