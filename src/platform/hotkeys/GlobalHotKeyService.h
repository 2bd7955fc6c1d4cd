#pragma once

#include "platform/hotkeys/GlobalHotKey.h"
#include "platform/hotkeys/KeyTranslation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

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

    /// Whether keys can be taken system-wide on this desktop at all. When not, every registration
    /// fails, and the desktop's own shortcuts are the way to keys.
    virtual bool isAvailable() const = 0;

    /// Registers a combination. On success the registered key (with the exact mask given) is
    /// returned; otherwise none, and `error` (when given) says why. A combination that this
    /// application already registered is refused: one key runs one action.
    std::optional<GlobalHotKey> registerHotKey(quint16 keyCode, quint64 modifierFlags, Action action,
                                               std::optional<HotKeyError>* error = nullptr);

    /// Unregisters every key this application registered.
    void unregisterAll();

    /// The registered keys, in no promised order.
    QList<GlobalHotKey> registeredHotKeys() const;

    /// Releases every grab but keeps the registrations, so that a combination typed into a key
    /// recording field reaches the field instead of running its action. Calls nest. Keys
    /// registered meanwhile are checked as usual and taken on resume().
    void suspend();
    /// Ends one suspend(); after the last one every registered key is taken again. A combination
    /// that another program took in between is dropped from the registered keys.
    void resume();
    bool isSuspended() const { return m_suspensions > 0; }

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
    int m_suspensions = 0;
};
