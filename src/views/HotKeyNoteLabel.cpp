#include "views/HotKeyNoteLabel.h"

#include "platform/hotkeys/KeyTranslation.h"
#include "views/HotKeyRecordingField.h"

#include <QStringList>

namespace {
constexpr int reservedLines = 2;
} // namespace

HotKeyNoteLabel::HotKeyNoteLabel(HotKeyRecordingField* field, QWidget* parent) : QLabel(parent), m_field(field) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The room of two lines as the label itself measures them, which is a little more than twice
    // the font's line spacing.
    setText(QStringList(reservedLines, QStringLiteral("X")).join(QLatin1Char('\n')));
    setMinimumHeight(sizeHint().height());
    clear();
    connect(field, &HotKeyRecordingField::refusalChanged, this, [this] { setNote(m_field->refusal()); });
    // A note left by the last Save goes as soon as the field records again.
    connect(field, &HotKeyRecordingField::recordingStarted, this, [this] { setNote(m_field->refusal()); });
}

QString HotKeyNoteLabel::notSavedText(const std::optional<GlobalHotKey>& keyInForce) {
    if (!keyInForce) {
        return tr("Not saved. There is still no key.");
    }
    return tr("Not saved. The key is still %1.")
        .arg(KeyTranslation::describe(keyInForce->keyCode(), keyInForce->modifierFlags()));
}

void HotKeyNoteLabel::showNotSaved(const std::optional<GlobalHotKey>& keyInForce) {
    setNote(notSavedText(keyInForce));
}

void HotKeyNoteLabel::setNote(const QString& note) {
    if (note == text()) {
        return;
    }
    setText(note);
    emit noteChanged();
}
