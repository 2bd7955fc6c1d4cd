#pragma once

#include "model/SignPreset.h"
#include "view_controllers/ViewController.h"
#include "views/HotKeyNoteLabel.h"

#include <QAbstractTableModel>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QTableView>

class HotKeyTableCellView;
class PresetController;
class PresetKeyDelegate;

/// The rows of the preset table, following the store's list: presets that join or leave are
/// inserted or removed as rows, so the others (and an edit in one of them) stay. The key column
/// holds each preset's registered key, the edit column its Edit button, both painted by the table
/// and named for screen readers through the accessible roles.
class PresetTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { emojiColumn, nameColumn, colorColumn, hotKeyColumn, editColumn, columnCount_ };

    explicit PresetTableModel(PresetController& store, QObject* parent = nullptr);

    SignPresetPtr presetAt(int row) const;
    /// The row of a preset, or -1.
    int rowOf(const SignPreset* preset) const;
    /// What the key editor last said of a preset's key, offered with the row's Edit to screen
    /// readers, where the focus goes after the edit; empty text or no preset says nothing.
    void setKeyNote(const SignPreset* preset, const QString& note);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void follow(const QList<SignPresetPtr>& presets);

    PresetController& m_store;
    QList<SignPresetPtr> m_presets;
    const SignPreset* m_notePreset = nullptr;
    QString m_note;
};

/// The Presets pane: the presets in a table with each one's key and Edit button, Share (the first
/// preset's link to the clipboard) and Import (adds the sample preset of a built-in link).
///
/// The table paints every row's key and Edit button; one key editor (a HotKeyTableCellView, built
/// with the view) is opened over the row whose Edit is pressed, with the mouse or with Return,
/// Enter or Space on the row, and stays there until another row's Edit is pressed. The rows take
/// the editor's height.
class PresetsPreferencesViewController final : public ViewController {
    Q_OBJECT
public:
    /// A share link of the preset "Available", as the pane imports it.
    static const QString sampleSharedPresetLink;

    explicit PresetsPreferencesViewController(QObject* parent = nullptr);
    ~PresetsPreferencesViewController() override;

    void share(QObject* sender);
    void import(QObject* sender);

    PresetController& presetController() const { return m_presetController; }
    QTableView* tableView() const { return m_tableView; }
    PresetTableModel* presetsArrayController() const { return m_presetsArrayController; }
    /// The key editor opened on a row (moved from the row it was on, which ends an edit there), or
    /// null for a row that does not exist.
    HotKeyTableCellView* hotKeyCell(int row);
    /// The key editor's row, or -1 while it is not open.
    int editorRow() const;
    /// Opens the key editor on a row and starts recording there, as the row's Edit button does.
    void editRow(int row);
    QLabel* messageLabel() const { return m_messageLabel; }
    /// The key editor's note: why a combination was refused, shown just under its row while the
    /// editor records; what it says after an edit is shown by the message label.
    HotKeyNoteLabel* keyNoteLabel() const { return m_keyNoteLabel; }

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Builds the key editor, once.
    HotKeyTableCellView* keyEditor();
    /// The rows as tall as the key editor, the edit column as wide as its button.
    void fitTableToEditor();
    /// Puts the editor over its preset's row, or closes it when that preset has left the list.
    void placeEditor();
    /// Puts the editor's note under the row (over the table, above the row at the table's foot),
    /// or hides it while it has nothing to say.
    void placeKeyNote();

    PresetController& m_presetController;
    QPointer<QTableView> m_tableView;
    QPointer<PresetTableModel> m_presetsArrayController;
    QPointer<PresetKeyDelegate> m_keyDelegate;
    QPointer<HotKeyTableCellView> m_keyEditor;
    QPointer<HotKeyNoteLabel> m_keyNoteLabel;
    /// The editor's note that the message label shows, if any.
    QString m_keyNote;
    QPointer<QLabel> m_messageLabel;
};
