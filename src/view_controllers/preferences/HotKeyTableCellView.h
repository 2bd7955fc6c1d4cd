#pragma once

#include "HotKeyRecordingField.h"
#include "SignPreset.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

/// The hot-key cell of a preset's row: the preset's key in a recording field and an Edit / Save
/// button. Saving stores the key in the preset, writes the whole list and registers the keys.
class HotKeyTableCellView final : public QWidget {
    Q_OBJECT
public:
    explicit HotKeyTableCellView(QWidget* parent = nullptr);
    ~HotKeyTableCellView() override;

    /// The row's preset; a new one also refreshes the field.
    SignPresetPtr objectValue() const { return m_objectValue; }
    void setObjectValue(const SignPresetPtr& preset);

    /// Edit / Save.
    void editSave(QObject* sender);
    /// The field stopped recording: an edit in progress is cancelled.
    void controlTextDidEndEditing(QObject* field);
    /// Stores the field's key in the preset (a modifier key alone is refused), writes the list and
    /// registers all keys afresh.
    void savePreset();
    /// Shows the preset's registered key; a key that is not registered leaves the field as it is.
    void updateFieldToPreset();

    bool hotKeyEditing() const { return m_hotKeyEditing; }
    QPushButton* editSaveButton() const { return m_editSaveButton; }
    HotKeyRecordingField* hotKeyField() const { return m_hotKeyField; }

private:
    bool m_hotKeyEditing = false;
    QPointer<QPushButton> m_editSaveButton;
    QPointer<HotKeyRecordingField> m_hotKeyField;
    SignPresetPtr m_objectValue;
    QMetaObject::Connection m_presetObserver;
};
