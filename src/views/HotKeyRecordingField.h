#pragma once

#include "platform/hotkeys/GlobalHotKey.h"

#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <optional>

/// A field that shows a global key combination in the words of this desktop ("Ctrl+Alt+Shift+M")
/// and, while it is enabled and has the keyboard focus, records the next combination typed into
/// it. It holds the combination as a key code and modifier mask in the stored vocabulary, or
/// nothing. Backspace or Delete alone empties it; Tab moves on as everywhere else; Return alone
/// asks for the recorded combination to be saved and Escape alone for the edit to be cancelled.
/// A combination that would take an ordinary key from every program (see
/// KeyTranslation::isAllowedGlobalKey()) is refused: the field then holds nothing, and says why
/// in its accessible description and through refusal() for a HotKeyNoteLabel to show.
///
/// An idle (disabled) field still shows its key in the palette's normal text colour, framed as a
/// read-only field: the key in force must be readable, not greyed out as if it were not there.
///
/// While it records, the application's global keys are suspended, so that a combination that is
/// already registered is recorded instead of running its action.
class HotKeyRecordingField final : public QLineEdit {
    Q_OBJECT
public:
    explicit HotKeyRecordingField(QWidget* parent = nullptr);
    ~HotKeyRecordingField() override;

    std::optional<GlobalHotKey> hotKey() const { return m_hotKey; }
    /// Shows the combination (or nothing); records nothing.
    void setHotKey(const std::optional<GlobalHotKey>& hotKey);

    /// Enabled and focused: the next combination typed is recorded.
    bool isRecording() const { return m_recording; }
    /// Why the last combination typed was refused, while the field still records; empty otherwise.
    QString refusal() const { return m_refusal; }

    /// The palette a field draws with: the disabled group's text in the active text colour, so
    /// that an idle field reads as read-only rather than unavailable. Also for fields painted in
    /// its likeness.
    static QPalette idlePalette(QPalette palette);

signals:
    /// A combination was recorded or the field was emptied by the user.
    void hotKeyRecorded();
    /// Recording ended because the field lost the focus or was disabled.
    void editingEnded();
    /// Return was pressed while recording: save what was recorded.
    void saveRequested();
    /// Escape was pressed while recording: cancel the edit.
    void cancelRequested();
    /// The field started recording.
    void recordingStarted();
    /// refusal() changed.
    void refusalChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateRecording();
    void showHotKey();
    void setRefusal(const QString& refusal);

    std::optional<GlobalHotKey> m_hotKey;
    bool m_recording = false;
    QString m_refusal;
};
