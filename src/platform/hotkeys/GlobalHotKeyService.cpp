/*
 * Holds the application's hot-key registrations and their actions, while a backend subclass does
 * the system-wide grabbing through grab() and ungrabAll(). Registration checks the key and looks
 * for duplicates here before asking the backend. Suspension releases the grabs but keeps the list,
 * and resume() takes them again. The backend reports presses through trigger(), which runs the
 * action later from the event loop.
 */
#include "platform/hotkeys/GlobalHotKeyService.h"

#include "platform/hotkeys/X11HotKeyService.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace {

std::unique_ptr<GlobalHotKeyService>& sharedStorage() {
    // One process-wide slot, filled lazily by shared() and swapped by setShared().
    static std::unique_ptr<GlobalHotKeyService> service;
    return service;
}

} // namespace

GlobalHotKeyService& GlobalHotKeyService::shared() {
    auto& service = sharedStorage();
    if (!service) {
        service = std::make_unique<X11HotKeyService>();
    }
    return *service;
}

std::unique_ptr<GlobalHotKeyService> GlobalHotKeyService::setShared(std::unique_ptr<GlobalHotKeyService> service) {
    // Hands the old service back to the caller. A null argument makes the next shared() build an
    // X11 backend again.
    return std::exchange(sharedStorage(), std::move(service));
}

GlobalHotKeyService::GlobalHotKeyService(QObject* parent) : QObject(parent) {}

GlobalHotKeyService::~GlobalHotKeyService() = default;

std::optional<GlobalHotKey> GlobalHotKeyService::registerHotKey(quint16 keyCode, quint64 modifierFlags, Action action,
                                                                std::optional<HotKeyError>* error) {
    std::optional<HotKeyError> failure;
    const QString description = KeyTranslation::describe(keyCode, modifierFlags);
    const std::optional<KeyTranslation::Keysym> keysym = KeyTranslation::keysymForKeyCode(keyCode);
    const Qt::KeyboardModifiers modifiers = KeyTranslation::modifiersForFlags(modifierFlags);
    if (!keysym) {
        failure = HotKeyError(HotKeyError::Code::UnknownKey,
                              tr("Key code %1 is not a key that can be used as a global hot key.").arg(keyCode));
    } else {
        // Duplicates are compared by keysym and Qt modifiers, not by the raw mask. Two masks that
        // differ only in device bits name the same combination, so the second is refused.
        for (const Registration& registration : std::as_const(m_registrations)) {
            if (registration.keysym == *keysym && registration.modifiers == modifiers) {
                failure =
                    HotKeyError(HotKeyError::Code::AlreadyTaken,
                                tr("%1 is already registered as a hot key of this application.").arg(description));
                break;
            }
        }
    }
    // The id is used only on success; a failure leaves m_nextId unchanged. When a failure is
    // already set, grab is not called. While suspended no grab is tried, and the key is taken on
    // resume().
    const quint64 id = m_nextId;
    if (!failure && (isSuspended() || grab(id, *keysym, modifiers, description, failure))) {
        ++m_nextId;
        const GlobalHotKey key(keyCode, modifierFlags);
        m_registrations.append(Registration{id, key, *keysym, modifiers, std::move(action)});
        return key;
    }
    // When grab() failed, it has already filled failure.
    if (error) {
        *error = failure;
    }
    return std::nullopt;
}

void GlobalHotKeyService::unregisterAll() {
    ungrabAll();
    m_registrations.clear();
}

void GlobalHotKeyService::suspend() {
    // Only the first of nested calls releases the grabs.
    if (m_suspensions++ == 0) {
        ungrabAll();
    }
}

void GlobalHotKeyService::resume() {
    // An unmatched resume() is ignored; only the call that brings the count to zero grabs again.
    if (m_suspensions == 0 || --m_suspensions > 0) {
        return;
    }
    m_registrations.removeIf([this](const Registration& registration) {
        std::optional<HotKeyError> failure;
        const QString description =
            KeyTranslation::describe(registration.key.keyCode(), registration.key.modifierFlags());
        // Registrations whose grab fails are removed, and their errors are dropped.
        return !grab(registration.id, registration.keysym, registration.modifiers, description, failure);
    });
}

QList<GlobalHotKey> GlobalHotKeyService::registeredHotKeys() const {
    QList<GlobalHotKey> keys;
    keys.reserve(m_registrations.size());
    for (const Registration& registration : m_registrations) {
        keys.append(registration.key);
    }
    return keys;
}

void GlobalHotKeyService::trigger(quint64 id) {
    // Queued on this object's thread, so the action runs after the backend's handler returns. The
    // id is looked up at run time, so a key unregistered in between does nothing.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            for (const Registration& registration : std::as_const(m_registrations)) {
                if (registration.id == id) {
                    // A copy: the action may unregister everything, which would destroy it mid-call.
                    const Action action = registration.action;
                    action();
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}
