/*
 * Exposes a SignPresetCollectionView to assistive technology as a list with one item per grid
 * tile. create() builds a GridAccessible for the view, and the grid makes a TileAccessible for a
 * row only when a client first asks for it. It registers each tile with QAccessible and keeps its
 * id by row, so later requests reuse it. Each tile keeps a guarded pointer to the view and a
 * persistent model index, and reads its name, description, check state and frame from them on
 * every query. A tile's actions call the view's click() on its row, and the grid's destructor
 * unregisters every tile it made.
 */
#include "views/SignPresetCollectionViewAccessible.h"

#include "views/IndexPath.h"
#include "views/SignPresetCollectionView.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

/// One tile: a list item named by its preset, checkable, checked while lit.
class TileAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The index is kept as a persistent index, so it follows its row when rows are inserted, moved
    // or removed, and becomes invalid when its row goes.
    TileAccessible(SignPresetCollectionView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    // Gives -1 once the view or the row is gone, which lets the grid tell a stale tile from a
    // current one.
    int row() const { return isValid() ? m_index.row() : -1; }

    bool isValid() const override { return m_view != nullptr && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view != nullptr ? m_view->window()->windowHandle() : nullptr; }
    // The parent is whatever interface QAccessible gives for the view itself.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }

    QString text(QAccessible::Text type) const override {
        if (!isValid()) {
            return {};
        }
        switch (type) {
        case QAccessible::Name: {
            // Falls back to the display text when the model gives no accessible text: an empty
            // AccessibleTextRole and a display text of "Sunset" give the name "Sunset".
            const QString text = m_index.data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : text;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text /*type*/, const QString& /*text*/) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // frameForItem() takes section 0 and the row, and gives the frame in viewport coordinates;
        // accessibility rectangles are in global screen coordinates, hence the mapping.
        const QRect frame = m_view->frameForItem({0, m_index.row()});
        return {m_view->viewport()->mapToGlobal(frame.topLeft()), frame.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        // Focused only while the view has focus and its current index is this tile's row.
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        state.checkable = (m_index.flags() & Qt::ItemIsUserCheckable) != 0;
        state.checked = m_index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        state.disabled = !m_view->isEnabled();
        const QRect frame = m_view->frameForItem({0, m_index.row()});
        state.invisible = !m_view->isVisible();
        // A tile scrolled out of the viewport is offscreen but not invisible; only a hidden view
        // makes it invisible.
        state.offscreen = !m_view->viewport()->rect().intersects(frame);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // Press is what a screen reader activates with; Toggle is what a checkable item offers. Both
    // are a click on the tile: it lights the preset, or on the lit tile switches the sign off.
    QStringList actionNames() const override {
        // A disabled view offers no actions, and doAction() below checks the same conditions
        // before clicking.
        if (!isValid() || !m_view->isEnabled()) {
            return {};
        }
        return {pressAction(), toggleAction()};
    }
    void doAction(const QString& actionName) override {
        if ((actionName == pressAction() || actionName == toggleAction()) && isValid() && m_view->isEnabled()) {
            m_view->click({0, m_index.row()});
        }
    }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        return actionName == pressAction() ? QStringList{QStringLiteral("space")} : QStringList{};
    }

private:
    // Becomes null when the view is destroyed, which makes isValid() false for every tile.
    QPointer<SignPresetCollectionView> m_view;
    QPersistentModelIndex m_index;
};

/// The grid: a list of tiles, one per row of its model.
class GridAccessible final : public QAccessibleWidget {
public:
    explicit GridAccessible(SignPresetCollectionView* view) : QAccessibleWidget(view, QAccessible::List) {}
    // The tiles are registered with QAccessible, which owns them, so the grid deletes them through
    // their ids.
    ~GridAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_tiles)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return view()->numberOfItems(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount() || view()->model() == nullptr) {
            return nullptr;
        }
        // A cached id is reused only if its tile still exists and still stands for this row.
        if (const auto found = m_tiles.constFind(index); found != m_tiles.constEnd()) {
            auto* tile = static_cast<TileAccessible*>(QAccessible::accessibleInterface(*found));
            if (tile != nullptr && tile->row() == index) {
                return tile;
            }
            // The rows moved under it: that tile stands for another row now.
            QAccessible::deleteAccessibleInterface(*found);
            m_tiles.remove(index);
        }
        // Made on first request; the registered id is cached under the row.
        auto* tile = new TileAccessible(view(), view()->model()->index(index, 0));
        m_tiles.insert(index, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_tiles.constBegin(); it != m_tiles.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                const int row = static_cast<const TileAccessible*>(child)->row();
                // A cached tile whose row differs from its key counts as no child of the grid.
                return row == it.key() ? row : -1;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Points arrive in global coordinates; a point on no tile gives null.
        const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const std::optional<IndexPath> indexPath = view()->indexPathForItem(point);
        return indexPath ? child(indexPath->item) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        // Null when the view lacks focus or has no current index.
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    SignPresetCollectionView* view() const { return static_cast<SignPresetCollectionView*>(widget()); }

    // Mutable because child() fills it from const methods.
    mutable QHash<int, QAccessible::Id> m_tiles;
};

} // namespace

namespace SignPresetCollectionViewAccessible {

QAccessibleInterface* create(const QString& className, QObject* object) {
    // The class name and the widget check both pass before the cast; any other object gives null,
    // so other factories or Qt's defaults handle it.
    if (className == QLatin1String("SignPresetCollectionView") && object != nullptr && object->isWidgetType()) {
        return new GridAccessible(static_cast<SignPresetCollectionView*>(object));
    }
    return nullptr;
}

} // namespace SignPresetCollectionViewAccessible
