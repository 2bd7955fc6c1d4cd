#pragma once

#include "SignPreset.h"
#include "ViewController.h"

#include <QAbstractTableModel>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QTableView>

class HotKeyTableCellView;
class PresetController;

/// The rows of the preset table, following the store's list: presets that join or leave are
/// inserted or removed as rows, so the cells of the others (and an edit in one of them) stay.
class PresetTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { emojiColumn, nameColumn, colorColumn, hotKeyColumn, columnCount_ };

    explicit PresetTableModel(PresetController& store, QObject* parent = nullptr);

    SignPresetPtr presetAt(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void follow(const QList<SignPresetPtr>& presets);

    PresetController& m_store;
    QList<SignPresetPtr> m_presets;
};

/// The Presets pane: the presets in a table with each one's key cell, Share (the first preset's
/// link to the clipboard) and Import (adds the sample preset of a built-in link).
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
    /// The key cell of a row, or null.
    HotKeyTableCellView* hotKeyCell(int row) const;
    QLabel* messageLabel() const { return m_messageLabel; }

protected:
    void loadView() override;

private:
    void addCells(int first, int last);

    PresetController& m_presetController;
    QPointer<QTableView> m_tableView;
    QPointer<PresetTableModel> m_presetsArrayController;
    QPointer<QLabel> m_messageLabel;
};
