#pragma once

#include "IndexPath.h"
#include "WeakInterface.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <optional>

class QContextMenuEvent;
class QMenu;
class QMimeData;
class QParallelAnimationGroup;
class SignPresetCollectionView;
class SignPresetCollectionViewItem;

/// How the grid view asks for its context menu.
class SignPresetCollectionViewDelegate {
public:
    virtual ~SignPresetCollectionViewDelegate() = default;
    /// The menu to show: `menu` is the one the view would show itself, `indexPath` the tile under
    /// the pointer (none over empty space).
    virtual QMenu* collectionView(SignPresetCollectionView* collectionView, QMenu* menu,
                                  std::optional<IndexPath> indexPath) = 0;
};

/// Supplies the grid view's tiles.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItemsInSection(SignPresetCollectionView* collectionView, int section) = 0;
    /// A tile for the position, made with SignPresetCollectionView::makeItem().
    virtual SignPresetCollectionViewItem* itemForRepresentedObjectAt(SignPresetCollectionView* collectionView,
                                                                     const IndexPath& indexPath) = 0;
};

/// Hears of clicks and drags in the grid view.
class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    virtual void willDisplayItem(SignPresetCollectionView* collectionView, SignPresetCollectionViewItem* item,
                                 const IndexPath& indexPath) = 0;
    /// The positions that a click has just selected.
    virtual void didSelectItemsAt(SignPresetCollectionView* collectionView, const QList<IndexPath>& indexPaths) = 0;
    virtual void draggingSessionWillBeginAt(SignPresetCollectionView* collectionView,
                                            const QList<IndexPath>& indexPaths) = 0;
    /// What a dragged tile carries; null refuses the drag.
    virtual QMimeData* pasteboardWriterForItemAt(SignPresetCollectionView* collectionView,
                                                 const IndexPath& indexPath) = 0;
    virtual QPixmap draggingImageForItemsAt(SignPresetCollectionView* collectionView,
                                            const QList<IndexPath>& indexPaths) = 0;
    /// The operation a drop at the proposed position would perform; Qt::IgnoreAction refuses it.
    virtual Qt::DropAction validateDrop(SignPresetCollectionView* collectionView, const QMimeData* data,
                                        const IndexPath& proposedIndexPath) = 0;
    /// Whether the drop at the position was taken.
    virtual bool acceptDrop(SignPresetCollectionView* collectionView, const QMimeData* data,
                            const IndexPath& indexPath) = 0;
    virtual void draggingSessionEndedAt(SignPresetCollectionView* collectionView, Qt::DropAction operation) = 0;
};

/// How the grid view places its tiles: rows of fixed-size items, left to right, top to bottom.
struct CollectionViewFlowLayout {
    QSize itemSize;
    QMargins sectionInset;
    int minimumInteritemSpacing = 0;
    int minimumLineSpacing = 0;
};

/// The grid of preset tiles: one section, tiles laid out in rows. It keeps a selection only until
/// its owner clears it, shows a context menu, and lets a tile be dragged to another place.
class SignPresetCollectionView : public QWidget {
    Q_OBJECT
public:
    explicit SignPresetCollectionView(QWidget* parent = nullptr);
    ~SignPresetCollectionView() override;

    SignPresetCollectionViewDelegate* presetViewDelegate() const { return m_presetViewDelegate.get(); }
    void setPresetViewDelegate(SignPresetCollectionViewDelegate* delegate) { m_presetViewDelegate.reset(delegate); }
    void setDataSource(CollectionViewDataSource* dataSource) { m_dataSource.reset(dataSource); }
    void setDelegate(CollectionViewDelegate* delegate) { m_delegate.reset(delegate); }

    CollectionViewFlowLayout collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(const CollectionViewFlowLayout& layout);
    /// Accepts drags that carry one of these MIME types.
    void registerForDraggedTypes(const QStringList& types);
    QStringList registeredDraggedTypes() const { return m_draggedTypes; }

    /// Asks the data source for every tile again.
    void reloadData();
    /// A tile for the data source to configure: a free one from earlier, or a new one. Null for an
    /// unknown identifier.
    SignPresetCollectionViewItem* makeItem(const QString& identifier, const IndexPath& indexPath);
    int numberOfItems() const { return int(m_items.size()); }
    /// The displayed tile at a position, or null.
    SignPresetCollectionViewItem* item(const IndexPath& indexPath) const;
    /// Where a displayed tile stands now (a drag preview may have moved it).
    std::optional<IndexPath> indexPath(const SignPresetCollectionViewItem* item) const;
    /// The tile under a point of this view.
    std::optional<IndexPath> indexPathForItem(const QPoint& point) const;
    /// Moves a displayed tile to another place, animated; the data source is not asked.
    void moveItem(const IndexPath& from, const IndexPath& to);

    QList<IndexPath> selectionIndexPaths() const { return m_selection; }
    void deselectAll(QObject* sender);

    /// The menu for a context click at the event's position.
    QMenu* menu(const QContextMenuEvent& event);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int columnCount(int width) const;
    QRect frameForItem(int index, int width) const;
    /// The position a drop at the point proposes: the place under it, or one past the last tile.
    IndexPath dropIndexPath(const QPoint& point) const;
    bool carriesDraggedType(const QMimeData* data) const;
    void layoutItems(bool animated);
    void beginDrag(const IndexPath& indexPath);

    WeakInterface<SignPresetCollectionViewDelegate> m_presetViewDelegate;
    WeakInterface<CollectionViewDataSource> m_dataSource;
    WeakInterface<CollectionViewDelegate> m_delegate;
    CollectionViewFlowLayout m_layout;
    QStringList m_draggedTypes;
    QList<SignPresetCollectionViewItem*> m_items;
    QList<SignPresetCollectionViewItem*> m_reusableItems;
    QList<IndexPath> m_selection;
    std::optional<IndexPath> m_pressedIndexPath;
    QPoint m_pressPosition;
    QPointer<QParallelAnimationGroup> m_moveAnimation;
};
