#pragma once

#include "view_controllers/ViewController.h"
#include "views/HotKeyNoteLabel.h"
#include "views/HotKeyRecordingField.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QString>

/// The General pane: the application's version, launch at login, the sign's brightness, the
/// product web site, and the two global keys kept in the settings (sign off, show window), each
/// edited with an Edit / Save button.
class GeneralPreferencesViewController final : public ViewController {
    Q_OBJECT
public:
    /// Tags of the two Edit / Save buttons.
    static constexpr int offKeyTag = 0;
    static constexpr int windowKeyTag = 1;
    /// The property that holds a button's tag.
    static constexpr const char* tagProperty = "tag";

    explicit GeneralPreferencesViewController(QObject* parent = nullptr);
    ~GeneralPreferencesViewController() override;

    /// "Kelvaro Version <short version> (<build number>)".
    static QString versionText(const QString& shortVersion, const QString& buildNumber);

    /// The brightness slider: stores its value as a float under "BrightnessKey".
    void updatedSlider(QObject* sender);
    /// The web-site button: opens the product web site in the browser.
    void link(QObject* sender);
    /// The launch-at-login check box: writes or removes the autostart entry.
    void autoStartChanged(QObject* sender);
    /// Edit / Save of the key that the button's tag names; other senders and tags do nothing.
    void editSave(QObject* sender);
    /// A key field stopped recording: an edit in progress is cancelled.
    void controlTextDidEndEditing(QObject* field);

    bool offEditing() const { return m_offEditing; }
    bool windowEditing() const { return m_windowEditing; }
    QLabel* versionField() const { return m_versionField; }
    QCheckBox* autoStartCheckButton() const { return m_autoStartCheckButton; }
    HotKeyRecordingField* offHotKeyField() const { return m_offHotKeyField; }
    HotKeyRecordingField* windowHotKeyField() const { return m_windowHotKeyField; }
    QPushButton* offEditSaveButton() const { return m_offEditSaveButton; }
    QPushButton* windowEditSaveButton() const { return m_windowEditSaveButton; }
    /// The lines under the two key fields: why a combination was refused, what stayed in force.
    HotKeyNoteLabel* offNoteLabel() const { return m_offNoteLabel; }
    HotKeyNoteLabel* windowNoteLabel() const { return m_windowNoteLabel; }
    QSlider* brightnessSlider() const { return m_brightnessSlider; }
    /// Shown only where the desktop lets no program take global keys.
    QLabel* hotKeysUnavailableLabel() const { return m_hotKeysUnavailableLabel; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    enum class Key { off, window };
    struct Editor {
        bool& editing;
        HotKeyRecordingField* field;
        QPushButton* button;
        HotKeyNoteLabel* note;
    };
    Editor editor(Key key);
    void edit(Key key);
    void save(Key key);
    void cancel(Key key);

    bool m_offEditing = false;
    bool m_windowEditing = false;
    QPointer<QLabel> m_versionField;
    QPointer<QCheckBox> m_autoStartCheckButton;
    QPointer<HotKeyRecordingField> m_offHotKeyField;
    QPointer<HotKeyRecordingField> m_windowHotKeyField;
    QPointer<QPushButton> m_offEditSaveButton;
    QPointer<QPushButton> m_windowEditSaveButton;
    QPointer<HotKeyNoteLabel> m_offNoteLabel;
    QPointer<HotKeyNoteLabel> m_windowNoteLabel;
    QPointer<QSlider> m_brightnessSlider;
    QPointer<QLabel> m_hotKeysUnavailableLabel;
};
