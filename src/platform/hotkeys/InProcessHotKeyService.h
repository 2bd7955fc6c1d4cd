#pragma once

#include "platform/hotkeys/GlobalHotKeyService.h"

#include <QList>

/// A hot-key service without a display, for tests: a test presses keys with press() and can make
/// combinations look taken by another program.
class InProcessHotKeyService final : public GlobalHotKeyService {
    Q_OBJECT

public:
    InProcessHotKeyService();
    ~InProcessHotKeyService() override;

    bool isAvailable() const override { return true; }

    /// Presses a combination in the stored vocabulary. Returns whether a registered key matched;
    /// its action then runs from the event loop, as it would for a real key.
    bool press(quint16 keyCode, quint64 modifierFlags);

    /// Makes the combination look held by another program: registering it fails until released.
    void takeByAnotherProgram(quint16 keyCode, quint64 modifierFlags);
    void releaseFromAnotherProgram(quint16 keyCode, quint64 modifierFlags);

protected:
    bool grab(quint64 id, KeyTranslation::Keysym keysym, Qt::KeyboardModifiers modifiers, const QString& description,
              std::optional<HotKeyError>& error) override;
    void ungrabAll() override;

private:
    struct Combination {
        KeyTranslation::Keysym keysym;
        Qt::KeyboardModifiers modifiers;
        friend bool operator==(const Combination&, const Combination&) = default;
    };
    static std::optional<Combination> combination(quint16 keyCode, quint64 modifierFlags);

    QList<std::pair<quint64, Combination>> m_grabs;
    QList<Combination> m_takenElsewhere;
};
