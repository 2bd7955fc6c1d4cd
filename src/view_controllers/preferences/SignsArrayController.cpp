/*
 * Presents the signs a manager lists as a two-column table model (port, firmware version) that
 * owns its own row selection model. Each availableSignsChanged from the manager rebuilds the rows
 * in reloadSigns, which notes the selected signs first, resets the model, then reselects the ones
 * still listed. The m_reloading flag keeps the selection model's own signals quiet during that
 * rebuild, so listeners get at most one selectedObjectsChanged per reload. Selections always span
 * whole rows, because selectedObjects reads them back through selectedRows.
 */
#include "view_controllers/preferences/SignsArrayController.h"

#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignManager.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <array>
#include <charconv>

namespace {
// The version as the sign announced it: the shortest text that reads back as the same float.
QString versionText(float version) {
    // With no format or precision, to_chars writes the shortest text that reads back as the same
    // float, so 1.1f gives "1.1" rather than "1.10000002"; the buffer is not null-terminated, so
    // the length comes from result.ptr.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), version);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}
} // namespace

SignsArrayController::SignsArrayController(KLSignManager* manager, QObject* parent)
    : QAbstractTableModel(parent), m_manager(manager), m_selectionModel(new QItemSelectionModel(this, this)) {
    connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this, [this] {
        // While reloadSigns resets and reselects, this stays silent; reloadSigns then emits once
        // itself, and only if the kept selection differs.
        if (!m_reloading) {
            emit selectedObjectsChanged();
        }
    });
    if (m_manager) {
        connect(m_manager, &KLSignManager::availableSignsChanged, this, &SignsArrayController::reloadSigns);
    }
    // Fills the rows at once; with a null manager the table stays empty.
    reloadSigns();
}

SignsArrayController::~SignsArrayController() = default;

QList<KLSign*> SignsArrayController::arrangedObjects() const {
    QList<KLSign*> signs;
    for (const auto& sign : m_signs) {
        signs.append(sign.data());
    }
    return signs;
}

QList<KLSign*> SignsArrayController::selectedObjects() const {
    QModelIndexList rows = m_selectionModel->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<KLSign*> selected;
    for (const QModelIndex& row : rows) {
        // A sign destroyed since the last reload leaves a null QPointer in m_signs, so this list
        // can hold nullptr entries.
        selected.append(m_signs.value(row.row()).data());
    }
    return selected;
}

void SignsArrayController::setSelectedObjects(const QList<KLSign*>& signs) {
    QItemSelection selection;
    for (int row = 0; row < m_signs.size(); ++row) {
        if (signs.contains(m_signs.at(row).data())) {
            // Every column of the row is selected, because selectedRows reports only rows that are
            // fully selected.
            selection.select(index(row, 0), index(row, ColumnCount - 1));
        }
    }
    // ClearAndSelect drops every other row, so an empty list clears the selection.
    m_selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
}

void SignsArrayController::reloadSigns() {
    // Read before the reset, which clears the selection model's rows.
    const QList<KLSign*> selectedBefore = selectedObjects();
    m_reloading = true;
    beginResetModel();
    m_signs.clear();
    if (m_manager) {
        for (KLSign* sign : m_manager->availableSigns()) {
            m_signs.append(sign);
        }
    }
    endResetModel();
    QList<KLSign*> kept;
    for (KLSign* sign : selectedBefore) {
        // Null entries are signs that were destroyed, and they never come back.
        if (sign != nullptr && arrangedObjects().contains(sign)) {
            kept.append(sign);
        }
    }
    setSelectedObjects(kept);
    m_reloading = false;
    // Both lists keep the old table order, so a reload that keeps the same signs selected emits
    // nothing.
    if (kept != selectedBefore) {
        emit selectedObjectsChanged();
    }
}

int SignsArrayController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_signs.size());
}

int SignsArrayController::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SignsArrayController::data(const QModelIndex& index, int role) const {
    // Guards against stale indexes that point past the list.
    if (!index.isValid() || index.row() >= m_signs.size()) {
        return {};
    }
    const KLSign* sign = m_signs.at(index.row());
    if (sign == nullptr) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        // Any column other than the port shows the version.
        return index.column() == PortColumn ? QVariant(sign->portPath()) : QVariant(versionText(sign->version()));
    }
    if (role == Qt::ToolTipRole) {
        return sign->description();
    }
    return {};
}

QVariant SignsArrayController::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case PortColumn:
        return tr("Port");
    case VersionColumn:
        return tr("Firmware");
    default:
        return {};
    }
}
