#pragma once

#include "model/SignPreset.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>

/// The saved presets as rows of a list model, one row per preset of the shared preset store, in
/// its order, and which row is lit. It follows the store: a change of the list is passed on as
/// the rows inserted, removed or moved when the change is one of those, otherwise as a reset; a
/// change of the lit row touches only the rows that were and are lit. The lit mark belongs to its
/// preset and moves with it.
class PresetListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IsOnRole = Qt::UserRole + 1,
    };

    explicit PresetListModel(QObject* parent = nullptr);
    ~PresetListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The preset shown in a row, or null.
    SignPresetPtr presetAt(int row) const;
    std::optional<int> litRow() const { return m_litRow; }
    /// Marks a row as lit (none clears the mark).
    void setLitRow(std::optional<int> row);

    /// Catches up with the store's list (it is followed already; this only matters after a
    /// preview move).
    void reload();
    /// Shows a row elsewhere without touching the store, as a drag shows where a tile would go;
    /// the next reload() shows the store's order again.
    void previewMove(int from, int to);

private:
    void follow(const QList<SignPresetPtr>& presets);
    /// Re-finds the lit preset's row after the rows changed.
    void relocateLitRow();
    void emitRowChanged(std::optional<int> row);

    QList<SignPresetPtr> m_presets;
    SignPresetPtr m_litPreset;
    std::optional<int> m_litRow;
};
