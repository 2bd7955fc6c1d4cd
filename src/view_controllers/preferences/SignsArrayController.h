#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

class KLSign;
class KLSignManager;
class QItemSelectionModel;

/// The signs a manager lists, as a table (port, firmware version) with a selection that follows
/// the list: when the list changes the selected signs that remain stay selected, and a sign that
/// goes leaves the selection. selectedObjectsChanged() reports every change of the selection,
/// including those the list makes.
class SignsArrayController final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PortColumn, VersionColumn, ColumnCount };

    explicit SignsArrayController(KLSignManager* manager, QObject* parent = nullptr);
    ~SignsArrayController() override;

    /// The signs in the manager's order.
    QList<KLSign*> arrangedObjects() const;
    /// The selected signs in table order.
    QList<KLSign*> selectedObjects() const;
    /// The selection of the table's rows; a table view shares it.
    QItemSelectionModel* selectionModel() const { return m_selectionModel; }
    /// Selects the given signs only.
    void setSelectedObjects(const QList<KLSign*>& signs);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void selectedObjectsChanged();

private:
    void reloadSigns();

    QPointer<KLSignManager> m_manager;
    QList<QPointer<KLSign>> m_signs;
    QItemSelectionModel* m_selectionModel;
    bool m_reloading = false;
};
