#pragma once

#include "platform/hotkeys/GlobalHotKey.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <optional>

class HotKeyRecordingField;

/// The line under a key field that says why the combination just typed into it was refused,
/// while the field records, and after a Save that stored nothing for that reason, which key stays
/// in force. Empty otherwise; it keeps its room (two lines), so that nothing moves when it speaks.
class HotKeyNoteLabel final : public QLabel {
    Q_OBJECT
public:
    explicit HotKeyNoteLabel(HotKeyRecordingField* field, QWidget* parent = nullptr);

    /// "Not saved." and the key in force, or that there is none.
    static QString notSavedText(const std::optional<GlobalHotKey>& keyInForce);
    /// Says that Save stored nothing; the note stays until the field records again.
    void showNotSaved(const std::optional<GlobalHotKey>& keyInForce);
    /// Says nothing (the field it speaks for moved to another key).
    void clearNote() { setNote({}); }

signals:
    /// The note was shown, changed or cleared.
    void noteChanged();

private:
    void setNote(const QString& note);

    QPointer<HotKeyRecordingField> m_field;
};
