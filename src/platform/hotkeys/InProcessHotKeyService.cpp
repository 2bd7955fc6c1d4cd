/*
 * Stands in for a display. Grabs are kept in a list that press() searches, and combinations marked
 * as taken by another program make grab() fail.
 */
#include "platform/hotkeys/InProcessHotKeyService.h"

InProcessHotKeyService::InProcessHotKeyService() = default;

InProcessHotKeyService::~InProcessHotKeyService() = default;

// Reduces a key code and mask the same way registerHotKey does, so device bits are ignored; an
// unknown key code gives none.
std::optional<InProcessHotKeyService::Combination> InProcessHotKeyService::combination(quint16 keyCode,
                                                                                       quint64 modifierFlags) {
    const auto keysym = KeyTranslation::keysymForKeyCode(keyCode);
    if (!keysym) {
        return std::nullopt;
    }
    return Combination{*keysym, KeyTranslation::modifiersForFlags(modifierFlags)};
}

bool InProcessHotKeyService::press(quint16 keyCode, quint64 modifierFlags) {
    const auto pressed = combination(keyCode, modifierFlags);
    // The first grab with an equal combination fires. While suspended the list is empty, so
    // presses match nothing and return false.
    for (const auto& [id, grabbed] : std::as_const(m_grabs)) {
        if (pressed && grabbed == *pressed) {
            trigger(id);
            return true;
        }
    }
    return false;
}

void InProcessHotKeyService::takeByAnotherProgram(quint16 keyCode, quint64 modifierFlags) {
    if (const auto taken = combination(keyCode, modifierFlags)) {
        // Marking a combination twice adds two entries; releaseFromAnotherProgram removes all of
        // them at once.
        m_takenElsewhere.append(*taken);
    }
}

void InProcessHotKeyService::releaseFromAnotherProgram(quint16 keyCode, quint64 modifierFlags) {
    if (const auto taken = combination(keyCode, modifierFlags)) {
        m_takenElsewhere.removeAll(*taken);
    }
}

bool InProcessHotKeyService::grab(quint64 id, KeyTranslation::Keysym keysym, Qt::KeyboardModifiers modifiers,
                                  const QString& description, std::optional<HotKeyError>& error) {
    const Combination wanted{keysym, modifiers};
    // Only the taken list is checked here; registerHotKey has already refused duplicates within
    // the application.
    if (m_takenElsewhere.contains(wanted)) {
        error = HotKeyError(HotKeyError::Code::AlreadyTaken,
                            tr("%1 is already in use by another application.").arg(description));
        return false;
    }
    m_grabs.append({id, wanted});
    return true;
}

void InProcessHotKeyService::ungrabAll() {
    m_grabs.clear();
}
