#pragma once

#include "GlobalHotKey.h"

#include <QLineEdit>
#include <optional>

/// A field that shows a global key combination in the words of this desktop ("Ctrl+Alt+Shift+M")
/// and, while it is enabled and has the keyboard focus, records the next combination typed into
/// it. It holds the combination as a key code and modifier mask in the stored vocabulary, or
/// nothing. Backspace or Delete alone empties it; Tab moves on as everywhere else.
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

signals:
    /// A combination was recorded or the field was emptied by the user.
    void hotKeyRecorded();
    /// Recording ended because the field lost the focus or was disabled.
    void editingEnded();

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

    std::optional<GlobalHotKey> m_hotKey;
    bool m_recording = false;
};
