#pragma once

#include "model/SignPreset.h"
#include "views/HotKeyNoteLabel.h"
#include "views/HotKeyRecordingField.h"

#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

/// The hot-key cell of a preset's row: the preset's key in a recording field and an Edit / Save
/// button. Saving stores the key in the preset, writes the whole list and registers the keys.
class HotKeyTableCellView final : public QWidget {
    Q_OBJECT
public:
    /// The cell's inner margins and the room between field and button, for a table that paints
    /// the cells it shows no editor in.
    static constexpr QMargins margins{4, 2, 4, 2};
    static constexpr int spacing = 6;

    /// What a screen reader calls a preset's key field and its Edit button.
    static QString keyAccessibleName(const QString& presetName);
    static QString editAccessibleName(const QString& presetName);

    explicit HotKeyTableCellView(QWidget* parent = nullptr);
    ~HotKeyTableCellView() override;

    /// The row's preset; a new one also refreshes the field, which starts empty for another preset.
    SignPresetPtr objectValue() const { return m_objectValue; }
    void setObjectValue(const SignPresetPtr& preset);

    /// Edit / Save.
    void editSave(QObject* sender);
    /// The field stopped recording: an edit in progress is cancelled.
    void controlTextDidEndEditing(QObject* field);
    /// Stores the field's key in the preset (a key not allowed as a global key is refused), writes
    /// the list and registers all keys afresh.
    void savePreset();
    /// Shows the preset's registered key; a key that is not registered leaves the field as it is.
    void updateFieldToPreset();

    /// Where the focus goes when an edit ends by Return or Escape (the cell's button unless set).
    void setFocusAfterKeyboardEdit(QWidget* widget) { m_focusAfterKeyboardEdit = widget; }
    /// The note that speaks for the field (placed by the table, outside the row); null for none.
    void setNoteLabel(HotKeyNoteLabel* note) { m_noteLabel = note; }
    HotKeyNoteLabel* noteLabel() const { return m_noteLabel; }

    bool hotKeyEditing() const { return m_hotKeyEditing; }
    QPushButton* editSaveButton() const { return m_editSaveButton; }
    HotKeyRecordingField* hotKeyField() const { return m_hotKeyField; }

private:
    void focusAfterKeyboardEdit();
    void setButtonTitle(const QString& title);

    bool m_hotKeyEditing = false;
    QPointer<QWidget> m_focusAfterKeyboardEdit;
    QPointer<QPushButton> m_editSaveButton;
    QPointer<HotKeyRecordingField> m_hotKeyField;
    QPointer<HotKeyNoteLabel> m_noteLabel;
    SignPresetPtr m_objectValue;
    QMetaObject::Connection m_presetObserver;
};
