/*
 * Mirrors the shared PresetController's preset list as a flat list model and keeps at most one row
 * lit. When the controller reports a change, follow() compares the new list with the one held and
 * reports the narrowest change it can recognise (insert, remove, one row replaced or one row
 * moved), so views keep their state; anything else resets the model. The lit mark is held both as
 * a row and as the preset itself, and relocateLitRow() finds that preset again after each change.
 * previewMove() reorders only the local list until the next follow() replaces it.
 */
#include "views/PresetListModel.h"

#include "model/PresetController.h"

#include <algorithm>

namespace {

/// Whether `moved` is `original` with its first entry moved to the end.
bool isFirstMovedToEnd(const QList<SignPresetPtr>& original, const QList<SignPresetPtr>& moved) {
    // Called only with two non-empty middles of equal size; [A,B,C] against [B,C,A] gives true.
    return original.first() == moved.last() &&
           std::equal(original.begin() + 1, original.end(), moved.begin(), moved.end() - 1);
}

} // namespace

PresetListModel::PresetListModel(QObject* parent) : QAbstractListModel(parent) {
    auto& store = PresetController::shared();
    m_presets = store.presets();
    // Every presetsChanged re-reads the controller's whole list and diffs it against the one held.
    connect(&store, &PresetController::presetsChanged, this, [this] { follow(PresetController::shared().presets()); });
}

PresetListModel::~PresetListModel() = default;

int PresetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_presets.size());
}

QVariant PresetListModel::data(const QModelIndex& index, int role) const {
    // presetAt() gives null for any out-of-range row, including an invalid index's row of -1.
    const SignPresetPtr preset = presetAt(index.row());
    if (!index.isValid() || !preset) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return preset->name();
    case Qt::AccessibleTextRole:
        return preset->emoji().isEmpty() ? preset->name() : preset->emoji() + QLatin1Char(' ') + preset->name();
    case IsOnRole:
        return m_litRow == index.row();
    case Qt::CheckStateRole:
        // What assistive technology reads as the lit tile's checked state.
        return m_litRow == index.row() ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags PresetListModel::flags(const QModelIndex& index) const {
    // Checkable: a click lights or darkens the tile, which assistive technology reads as checked.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable
                           : Qt::NoItemFlags;
}

SignPresetPtr PresetListModel::presetAt(int row) const {
    return row >= 0 && row < m_presets.size() ? m_presets[row] : nullptr;
}

void PresetListModel::setLitRow(std::optional<int> row) {
    // A row with no preset counts as no row, so the mark never points past the list.
    if (row && !presetAt(*row)) {
        row.reset();
    }
    const std::optional<int> before = m_litRow;
    m_litRow = row;
    m_litPreset = row ? m_presets[*row] : nullptr;
    // Both rows are signalled, so views redraw the tile that went dark and the one that lit.
    if (before != row) {
        emitRowChanged(before);
        emitRowChanged(row);
    }
}

void PresetListModel::reload() {
    follow(PresetController::shared().presets());
}

void PresetListModel::previewMove(int from, int to) {
    const int count = int(m_presets.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return;
    }
    // Qt names the destination as the row before which the moved row lands, in the old order.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_presets.move(from, to);
    relocateLitRow();
    endMoveRows();
}

void PresetListModel::follow(const QList<SignPresetPtr>& presets) {
    // old aliases m_presets, so the middles are copied out of it before any branch assigns
    // m_presets.
    const QList<SignPresetPtr>& old = m_presets;
    const qsizetype oldCount = old.size();
    const qsizetype newCount = presets.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && old[prefix] == presets[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The suffix stops where the prefix ends, so no entry is counted twice. Old [A,B,C] against
    // new [A,C,B] gives prefix 1, suffix 0, middles [B,C] and [C,B].
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           old[oldCount - 1 - suffix] == presets[newCount - 1 - suffix]) {
        ++suffix;
    }
    const int first = int(prefix);
    const QList<SignPresetPtr> oldMiddle = old.mid(prefix, oldCount - prefix - suffix);
    const QList<SignPresetPtr> newMiddle = presets.mid(prefix, newCount - prefix - suffix);

    // Empty middles mean the same pointers in the same order, so every row is reported changed.
    if (oldMiddle.isEmpty() && newMiddle.isEmpty()) {
        // The same presets: one of them may have been edited in place.
        m_presets = presets;
        if (!m_presets.isEmpty()) {
            emit dataChanged(index(0), index(int(m_presets.size()) - 1));
        }
        return;
    }
    if (oldMiddle.isEmpty()) {
        beginInsertRows({}, first, first + int(newMiddle.size()) - 1);
        m_presets = presets;
        relocateLitRow();
        endInsertRows();
    } else if (newMiddle.isEmpty()) {
        beginRemoveRows({}, first, first + int(oldMiddle.size()) - 1);
        m_presets = presets;
        relocateLitRow();
        endRemoveRows();
    } else if (oldMiddle.size() == 1 && newMiddle.size() == 1) {
        m_presets = presets;
        relocateLitRow();
        emit dataChanged(index(first), index(first));
    } else if (oldMiddle.size() == newMiddle.size() && isFirstMovedToEnd(oldMiddle, newMiddle)) {
        const int last = first + int(oldMiddle.size()) - 1;
        // The first middle row moves below the last one: [B,C] to [C,B] moves row 1 before row 3.
        beginMoveRows({}, first, first, {}, last + 1);
        m_presets = presets;
        relocateLitRow();
        endMoveRows();
    } else if (oldMiddle.size() == newMiddle.size() && isFirstMovedToEnd(newMiddle, oldMiddle)) {
        const int last = first + int(oldMiddle.size()) - 1;
        beginMoveRows({}, last, last, {}, first);
        m_presets = presets;
        relocateLitRow();
        endMoveRows();
    } else {
        // Any other difference, such as one row replaced by two, resets the model.
        beginResetModel();
        m_presets = presets;
        relocateLitRow();
        endResetModel();
    }
}

// The mark stays with its preset, which the row signals carry along; when that preset left, no
// row is lit any more.
void PresetListModel::relocateLitRow() {
    if (!m_litPreset) {
        m_litRow.reset();
        return;
    }
    // The mark is still on its preset's row, so no search is needed.
    if (m_litRow && presetAt(*m_litRow) == m_litPreset) {
        return;
    }
    const qsizetype row = m_presets.indexOf(m_litPreset);
    if (row < 0) {
        m_litRow.reset();
        m_litPreset.reset();
    } else {
        m_litRow = int(row);
    }
}

void PresetListModel::emitRowChanged(std::optional<int> row) {
    if (row && *row >= 0 && *row < m_presets.size()) {
        // Only the roles that depend on the lit row are named, so views need not refetch names.
        emit dataChanged(index(*row), index(*row), {IsOnRole, Qt::CheckStateRole});
    }
}
