#pragma once

#include "KeyTranslation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

/// A key combination in the stored vocabulary: a virtual key code as recorded and the recorded
/// 64-bit modifier mask, device bits included. A registered key reports exactly what it was given.
class GlobalHotKey final {
public:
    GlobalHotKey(quint32 keyCode, quint64 modifierFlags) : m_keyCode(keyCode), m_modifierFlags(modifierFlags) {}

    quint32 keyCode() const { return m_keyCode; }
    quint64 modifierFlags() const { return m_modifierFlags; }

    friend bool operator==(const GlobalHotKey&, const GlobalHotKey&) = default;

private:
    quint32 m_keyCode;
    quint64 m_modifierFlags;
};

/// Why a key could not be registered.
class HotKeyError final {
public:
    enum class Code {
        /// Another program (or an earlier registration of this one) holds the combination.
        AlreadyTaken,
        /// The key code names no key that can serve as a hot key (e.g. a modifier key).
        UnknownKey,
        /// The current keyboard layout has no key for it.
        NotOnKeyboard,
        /// The display does not offer global keys (not an X11 session).
        Unsupported,
        /// The display refused the key for another reason.
        Refused,
    };

    HotKeyError(Code code, QString localizedDescription)
        : m_code(code), m_localizedDescription(std::move(localizedDescription)) {}

    Code code() const { return m_code; }
    QString localizedDescription() const { return m_localizedDescription; }

private:
    Code m_code;
    QString m_localizedDescription;
};

/// System-wide keys of the application: each registered combination runs its action on the main
/// thread when pressed anywhere on the desktop. One backend per display system, plus an
/// in-process one for tests.
class GlobalHotKeyService : public QObject {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    /// The service the application uses; the X11 one unless a test installed another.
    static GlobalHotKeyService& shared();
    /// Installs `service` as the shared one (tests) and returns the previous one; null restores
    /// the default on next use.
    static std::unique_ptr<GlobalHotKeyService> setShared(std::unique_ptr<GlobalHotKeyService> service);

    ~GlobalHotKeyService() override;

    /// Registers a combination. On success the registered key (with the exact mask given) is
    /// returned; otherwise none, and `error` (when given) says why. A combination that this
    /// application already registered is refused: one key runs one action.
    std::optional<GlobalHotKey> registerHotKey(quint16 keyCode, quint64 modifierFlags, Action action,
                                               std::optional<HotKeyError>* error = nullptr);

    /// Unregisters every key this application registered.
    void unregisterAll();

    /// The registered keys, in no promised order.
    QList<GlobalHotKey> registeredHotKeys() const;

protected:
    explicit GlobalHotKeyService(QObject* parent = nullptr);

    /// Takes the combination system-wide under `id`. On failure fills `error` and holds nothing.
    virtual bool grab(quint64 id, KeyTranslation::Keysym keysym, Qt::KeyboardModifiers modifiers,
                      const QString& description, std::optional<HotKeyError>& error) = 0;
    /// Releases every combination taken by grab().
    virtual void ungrabAll() = 0;

    /// Runs the action registered under `id` from the event loop, so that it never runs inside the
    /// backend's own event handling and a key unregistered meanwhile does nothing.
    void trigger(quint64 id);

private:
    struct Registration {
        quint64 id;
        GlobalHotKey key;
        KeyTranslation::Keysym keysym;
        Qt::KeyboardModifiers modifiers;
        Action action;
    };
    QList<Registration> m_registrations;
    quint64 m_nextId = 1;
};
