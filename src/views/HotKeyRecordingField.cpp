#include "views/HotKeyRecordingField.h"

#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/KeyTranslation.h"

#include <QEvent>
#include <QKeyEvent>

namespace {

// Said after the field's name and value; without it a screen reader reads the placeholder ("None")
// as what the field is.
QString defaultDescription() {
    return HotKeyRecordingField::tr("A global key combination. After Edit, type the new one.");
}

} // namespace

HotKeyRecordingField::HotKeyRecordingField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Typed keys are combinations, never text to compose.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAlignment(Qt::AlignCenter);
    setAccessibleDescription(defaultDescription());
    setPalette(idlePalette(palette()));
    showHotKey();
}

HotKeyRecordingField::~HotKeyRecordingField() {
    if (m_recording) {
        GlobalHotKeyService::shared().resume();
    }
}

QPalette HotKeyRecordingField::idlePalette(QPalette palette) {
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    return palette;
}

void HotKeyRecordingField::setHotKey(const std::optional<GlobalHotKey>& hotKey) {
    m_hotKey = hotKey;
    setRefusal({});
    showHotKey();
}

void HotKeyRecordingField::showHotKey() {
    setText(m_hotKey ? KeyTranslation::describe(m_hotKey->keyCode(), m_hotKey->modifierFlags()) : QString());
    setPlaceholderText(m_recording ? tr("Type a combination") : tr("None"));
}

void HotKeyRecordingField::setRefusal(const QString& refusal) {
    if (refusal == m_refusal) {
        return;
    }
    m_refusal = refusal;
    // The focused field's description is what a screen reader says when it changes: the reason
    // is heard at once, where a placeholder or a tooltip would never be.
    setAccessibleDescription(refusal.isEmpty() ? defaultDescription() : refusal);
    emit refusalChanged();
}

bool HotKeyRecordingField::event(QEvent* event) {
    // While recording, every combination is the field's, also those that are shortcuts elsewhere.
    if (event->type() == QEvent::ShortcutOverride && m_recording) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void HotKeyRecordingField::keyPressEvent(QKeyEvent* event) {
    if (!m_recording) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            setHotKey(std::nullopt);
            emit hotKeyRecorded();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit saveRequested();
            return;
        case Qt::Key_Escape:
            emit cancelRequested();
            return;
        default:
            break;
        }
    }
    const std::optional<quint16> keyCode =
        KeyTranslation::keyCodeForKeyPress(event->nativeScanCode(), event->nativeVirtualKey(), event->key());
    if (!keyCode) {
        return;
    }
    const quint64 flags = KeyTranslation::recordedFlags(held, *keyCode);
    // A modifier key on its own is shown as the start of a combination; the panes refuse it if
    // it is all there is at Save.
    if (!KeyTranslation::isModifierKeyCode(*keyCode) && !KeyTranslation::isAllowedGlobalKey(*keyCode, flags)) {
        m_hotKey.reset();
        setRefusal(tr("%1 would be taken from every program. Add Ctrl, Alt or Super, or use a function key.")
                       .arg(KeyTranslation::describe(*keyCode, flags)));
        showHotKey();
        emit hotKeyRecorded();
        return;
    }
    setHotKey(GlobalHotKey(*keyCode, flags));
    emit hotKeyRecorded();
}

void HotKeyRecordingField::keyReleaseEvent(QKeyEvent* event) {
    if (m_recording) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void HotKeyRecordingField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    updateRecording();
}

void HotKeyRecordingField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    updateRecording();
}

void HotKeyRecordingField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateRecording();
    } else if (event->type() == QEvent::PaletteChange) {
        // A new theme or a palette from above: the idle text follows its text colour. Setting the
        // same colour again changes nothing, which ends the round.
        const QPalette idle = idlePalette(palette());
        if (idle.color(QPalette::Disabled, QPalette::Text) != palette().color(QPalette::Disabled, QPalette::Text)) {
            setPalette(idle);
        }
    }
}

void HotKeyRecordingField::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    updateRecording();
}

void HotKeyRecordingField::updateRecording() {
    const bool recording = isEnabled() && hasFocus() && isVisible();
    if (recording == m_recording) {
        return;
    }
    m_recording = recording;
    if (!recording) {
        setRefusal({});
    }
    if (recording) {
        GlobalHotKeyService::shared().suspend();
    } else {
        GlobalHotKeyService::shared().resume();
    }
    showHotKey();
    if (recording) {
        emit recordingStarted();
    } else {
        emit editingEnded();
    }
}
