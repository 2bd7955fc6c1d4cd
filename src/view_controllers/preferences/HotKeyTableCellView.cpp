#include "view_controllers/preferences/HotKeyTableCellView.h"

#include "model/PresetController.h"
#include "platform/hotkeys/KeyTranslation.h"
#include "views/HotKeyRecordingField.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {
constexpr int keyFieldWidth = 170;
} // namespace

QString HotKeyTableCellView::keyAccessibleName(const QString& presetName) {
    return tr("%1: key").arg(presetName);
}

QString HotKeyTableCellView::editAccessibleName(const QString& presetName) {
    return tr("Edit the key of %1").arg(presetName);
}

HotKeyTableCellView::HotKeyTableCellView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    m_hotKeyField = new HotKeyRecordingField(this);
    m_hotKeyField->setObjectName(QStringLiteral("hotKeyField"));
    m_hotKeyField->setEnabled(false);
    m_hotKeyField->setMinimumWidth(keyFieldWidth);
    layout->addWidget(m_hotKeyField, 1);
    m_editSaveButton = new QPushButton(tr("Edit"), this);
    m_editSaveButton->setObjectName(QStringLiteral("editSaveButton"));
    // A click must not take the focus from the recording field, or the edit would end first.
    m_editSaveButton->setFocusPolicy(Qt::TabFocus);
    m_editSaveButton->setAutoDefault(false);
    layout->addWidget(m_editSaveButton);

    connect(m_editSaveButton, &QPushButton::clicked, this, [this] { editSave(m_editSaveButton); });
    connect(m_hotKeyField, &HotKeyRecordingField::editingEnded, this,
            [this] { controlTextDidEndEditing(m_hotKeyField); });
    // From the keyboard: Return saves as Save does, Escape leaves the field, which cancels.
    connect(m_hotKeyField, &HotKeyRecordingField::saveRequested, this, [this] {
        if (m_hotKeyEditing) {
            editSave(m_editSaveButton);
            focusAfterKeyboardEdit();
        }
    });
    connect(m_hotKeyField, &HotKeyRecordingField::cancelRequested, this, [this] { focusAfterKeyboardEdit(); });
}

HotKeyTableCellView::~HotKeyTableCellView() {
    // The field goes with the widget base, after this part: a focus-out that ends its editing then
    // must not call back into a cell that is half gone.
    m_hotKeyField->disconnect(this);
}

void HotKeyTableCellView::setObjectValue(const SignPresetPtr& preset) {
    disconnect(m_presetObserver);
    if (preset != m_objectValue) {
        // The key of the preset shown before is not this one's, nor what was said of it.
        m_hotKeyField->setHotKey(std::nullopt);
        if (m_noteLabel) {
            m_noteLabel->clearNote();
        }
    }
    m_objectValue = preset;
    setButtonTitle(m_editSaveButton->text());
    if (preset) {
        // A key stored in the preset elsewhere shows here once it is registered.
        m_presetObserver = connect(preset.get(), &SignPreset::registeredHotKeyChanged, this, [this] {
            if (!m_hotKeyEditing) {
                updateFieldToPreset();
            }
        });
    }
    updateFieldToPreset();
}

void HotKeyTableCellView::updateFieldToPreset() {
    if (!m_objectValue) {
        return;
    }
    if (const auto registered = m_objectValue->registeredHotKey()) {
        m_hotKeyField->setHotKey(registered);
    }
}

void HotKeyTableCellView::editSave(QObject* /*sender*/) {
    if (!m_hotKeyEditing) {
        m_hotKeyEditing = true;
        m_hotKeyField->setEnabled(true);
        m_hotKeyField->setFocus(Qt::OtherFocusReason);
        setButtonTitle(tr("Save"));
        return;
    }
    // What the field said while it recorded, before it stops and forgets it.
    const std::optional<GlobalHotKey> recorded = m_hotKeyField->hotKey();
    const bool notAllowed =
        !m_hotKeyField->refusal().isEmpty() ||
        (recorded && !KeyTranslation::isAllowedGlobalKey(recorded->keyCode(), recorded->modifierFlags()));
    // Idle first: the field stops recording and the global keys are taken again, so that the
    // registration in savePreset() meets the desktop as it is and its refusals are reported.
    m_hotKeyEditing = false;
    m_hotKeyField->setEnabled(false);
    m_hotKeyField->clearFocus();
    savePreset();
    // What is in force, also when nothing was stored: a refused or emptied field shows no key
    // that does not work.
    const std::optional<GlobalHotKey> inForce = m_objectValue ? m_objectValue->registeredHotKey() : std::nullopt;
    m_hotKeyField->setHotKey(inForce);
    if (notAllowed && m_noteLabel) {
        m_noteLabel->showNotSaved(inForce);
    }
    setButtonTitle(tr("Edit"));
}

void HotKeyTableCellView::controlTextDidEndEditing(QObject* /*field*/) {
    if (!m_hotKeyEditing) {
        return;
    }
    m_hotKeyEditing = false;
    m_hotKeyField->setEnabled(false);
    m_hotKeyField->clearFocus();
    updateFieldToPreset();
    setButtonTitle(tr("Edit"));
}

void HotKeyTableCellView::setButtonTitle(const QString& title) {
    m_editSaveButton->setText(title);
    const QString name = m_objectValue ? m_objectValue->name() : QString();
    m_hotKeyField->setAccessibleName(keyAccessibleName(name));
    m_editSaveButton->setAccessibleName(m_hotKeyEditing ? tr("Save the key of %1").arg(name)
                                                        : editAccessibleName(name));
}

void HotKeyTableCellView::focusAfterKeyboardEdit() {
    QWidget* next = m_focusAfterKeyboardEdit ? m_focusAfterKeyboardEdit.data() : m_editSaveButton.data();
    next->setFocus(Qt::OtherFocusReason);
}

void HotKeyTableCellView::savePreset() {
    if (!m_objectValue) {
        return;
    }
    const std::optional<GlobalHotKey> recorded = m_hotKeyField->hotKey();
    if (!recorded || !KeyTranslation::isAllowedGlobalKey(recorded->keyCode(), recorded->modifierFlags())) {
        return;
    }
    m_objectValue->setRegisteredHotKey(recorded);
    PresetController& store = PresetController::shared();
    store.savePresetPlist(store.presets());
    // Afresh, so that the key just replaced stops and goes back to the desktop.
    store.registerAllHotKeys();
}
