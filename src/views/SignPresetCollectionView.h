#pragma once

#include "platform/foundation/WeakInterface.h"
#include "views/IndexPath.h"

#include <QList>
#include <QListView>
#include <QMargins>
#include <QSize>
#include <QStringList>
#include <optional>

class PresetListModel;
class QContextMenuEvent;
class QMenu;
class QMimeData;
class QTimer;
class SignPresetCollectionView;
class SignPresetCollectionViewItem;

/// How the grid view asks for its context menu.
class SignPresetCollectionViewDelegate {
public:
    virtual ~SignPresetCollectionViewDelegate() = default;
    /// The menu to show: `menu` is the one the view would show itself, `indexPath` the tile under
    /// the pointer (none over empty space).
    virtual QMenu* contextMenuForItem(SignPresetCollectionView* collectionView, QMenu* menu,
                                      std::optional<IndexPath> indexPath) = 0;
};

/// Supplies the grid view's tiles.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItemsInSection(SignPresetCollectionView* collectionView, int section) = 0;
    /// A tile for the position, made with SignPresetCollectionView::makeItem() and configured.
    virtual SignPresetCollectionViewItem* itemForRepresentedObjectAt(SignPresetCollectionView* collectionView,
                                                                     const IndexPath& indexPath) = 0;
};

/// Hears of clicks and drags in the grid view.
class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    /// The tile is about to be drawn for the position: configure it.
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

/// The grid of preset tiles over a PresetListModel: one section, tiles in rows, drawn by a
/// delegate from one tile that the data source configures for each position it draws, so only
/// the positions whose rows change are drawn again. It keeps a selection only until its owner
/// clears it, shows a context menu, lets a tile be dragged to another place, and can be used from
/// the keyboard: the arrow keys move a focus ring, Space or Enter click the focused tile and the
/// menu key opens its context menu.
class SignPresetCollectionView : public QListView {
    Q_OBJECT
public:
    explicit SignPresetCollectionView(QWidget* parent = nullptr);
    ~SignPresetCollectionView() override;

    SignPresetCollectionViewDelegate* presetViewDelegate() const { return m_presetViewDelegate.get(); }
    void setPresetViewDelegate(SignPresetCollectionViewDelegate* delegate) { m_presetViewDelegate.reset(delegate); }
    void setDataSource(CollectionViewDataSource* dataSource) { m_dataSource.reset(dataSource); }
    void setDelegate(CollectionViewDelegate* delegate) { m_delegate.reset(delegate); }
    /// The rows shown; the view takes no ownership.
    void setPresetModel(PresetListModel* model);
    PresetListModel* presetModel() const { return m_model; }

    CollectionViewFlowLayout collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(const CollectionViewFlowLayout& layout);
    /// Accepts drags that carry one of these MIME types.
    void registerForDraggedTypes(const QStringList& types);
    QStringList registeredDraggedTypes() const { return m_draggedTypes; }

    /// Shows the store's list again (after a drag preview) and redraws the tiles on screen.
    void reloadData();
    /// The one tile that the data source configures for whatever position is drawn. Null for an
    /// unknown identifier.
    SignPresetCollectionViewItem* makeItem(const QString& identifier, const IndexPath& indexPath);
    int numberOfItems() const;
    /// The tile configured for a position, as it is drawn there; null outside the rows. It is
    /// the same object for every position, valid until the next call.
    SignPresetCollectionViewItem* item(const IndexPath& indexPath);
    /// Where the tile of a position stands in the viewport (a tile's size); empty outside the rows.
    QRect frameForItem(const IndexPath& indexPath) const;
    /// The tile under a point of the viewport.
    std::optional<IndexPath> indexPathForItem(const QPoint& point) const;
    /// Shows a tile in another place; the data source is not asked.
    void moveItem(const IndexPath& from, const IndexPath& to);
    /// Scrolls so that the tile of the position is in view.
    void scrollToItem(const IndexPath& indexPath);
    /// How many tiles a row holds at the viewport's width.
    int columnCount() const;

    QList<IndexPath> selectionIndexPaths() const { return m_selection; }
    void deselectAll(QObject* sender);
    /// Clicks the tile of a position: what a mouse click, Space or Return and a screen reader's
    /// action on the tile all do.
    void click(const IndexPath& indexPath);

    /// The menu for a context click at the event's position (in the viewport).
    QMenu* menu(const QContextMenuEvent& event);

    /// Whether the focused tile shows its focus ring: while the keyboard is in use, that is from
    /// launch on and after any key press, until the pointer is pressed.
    bool showsFocusRing() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class SignPresetTileDelegate;

    /// Where the tile stands in a grid cell.
    QRect tileFrame(const QRect& cell) const;
    /// Draws the tile of a row into `rect` with the data source's configuration.
    void paintTile(QPainter& painter, const QRect& rect, int row, const QColor& textColor);
    /// The position a drop at the point proposes: the place under it, or one past the last tile.
    IndexPath dropIndexPath(const QPoint& point) const;
    bool carriesDraggedType(const QMimeData* data) const;
    void beginDrag(const IndexPath& indexPath);
    void showMenu(const QContextMenuEvent& event);
    void updateMargins();
    void setFocusRingShown(bool shown);
    /// -1 when the point lies in the scrolling margin at the top of the visible rows, 1 at the
    /// bottom, 0 elsewhere.
    int dragScrollDirection(const QPoint& point) const;
    /// One step of the scrolling while a dragged tile is held at an edge.
    void scrollWhileDragging();

    WeakInterface<SignPresetCollectionViewDelegate> m_presetViewDelegate;
    WeakInterface<CollectionViewDataSource> m_dataSource;
    WeakInterface<CollectionViewDelegate> m_delegate;
    PresetListModel* m_model = nullptr;
    CollectionViewFlowLayout m_layout;
    QStringList m_draggedTypes;
    SignPresetCollectionViewItem* m_tile = nullptr;
    QList<IndexPath> m_selection;
    std::optional<IndexPath> m_pressedIndexPath;
    QPoint m_pressPosition;
    // Nothing has been clicked yet at launch: the keyboard user sees at once where Space acts.
    bool m_focusRingShown = true;
    QTimer* m_dragScrollTimer = nullptr;
    /// Pixels per step: grows while the tile is held at the edge.
    int m_dragScrollStep = 0;
};
