#include "views/SignPresetCollectionView.h"

#include "views/PresetListModel.h"
#include "views/SignPresetCollectionViewAccessible.h"
#include "views/SignPresetCollectionViewItem.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {

// A slim scroll bar for the dark grid; it stands in the grid's right margin, so showing it
// leaves the columns where they are.
const QString scrollBarStyle = QStringLiteral(
    "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0 2px 0; }"
    "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px; min-height: 24px;"
    " margin: 0 1px 0 1px; }"
    "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: rgba(255, 255, 255, 120); }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");

const QColor focusRingColor = QColor::fromRgb(255, 255, 255, 200);
constexpr qreal focusRingWidth = 2;
constexpr qreal focusRingRadius = 10;
constexpr int scrollStep = 20;
// How often a tile held at an edge scrolls the grid.
constexpr int dragScrollIntervalMs = 50;
constexpr int fitSlack = 1;

bool isArrowOrPageKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

/// Tells which of the keyboard and the pointer the user works with, from the presses that reach
/// any of the application's windows: a key press (other than a modifier's) means the keyboard, a
/// button or touch press the pointer.
class InputUseWatcher final : public QObject {
public:
    InputUseWatcher(QObject* parent, std::function<void(bool keyboard)> changed)
        : QObject(parent), m_changed(std::move(changed)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!isModifierKey(static_cast<QKeyEvent*>(event)->key())) {
                m_changed(true);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            m_changed(false);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool keyboard)> m_changed;
};

} // namespace

/// Paints each tile of the grid view through the view's data source, and the focus ring.
class SignPresetTileDelegate final : public QAbstractItemDelegate {
public:
    explicit SignPresetTileDelegate(SignPresetCollectionView* view) : QAbstractItemDelegate(view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_view->paintTile(*painter, m_view->tileFrame(option.rect), index.row(), option.palette.color(QPalette::Text));
        if ((option.state & QStyle::State_HasFocus) && m_view->showsFocusRing()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(focusRingColor, focusRingWidth));
            painter->setBrush(Qt::NoBrush);
            const qreal inset = focusRingWidth / 2 + 1;
            painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset), focusRingRadius,
                                     focusRingRadius);
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const override {
        return m_view->gridSize();
    }

private:
    SignPresetCollectionView* m_view;
};

SignPresetCollectionView::SignPresetCollectionView(QWidget* parent) : QListView(parent) {
    // The list view's own items take a Toggle action as selecting them, which this grid never
    // does: its tiles are given an action that clicks them.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&SignPresetCollectionViewAccessible::create);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setObjectName(QStringLiteral("signPresetCollectionView"));
    setViewMode(QListView::IconMode);
    // Tiles stay in their places; a drag reorders the list instead of moving a tile freely.
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(scrollStep);
    verticalScrollBar()->setStyleSheet(scrollBarStyle);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    m_dragScrollTimer = new QTimer(this);
    m_dragScrollTimer->setInterval(dragScrollIntervalMs);
    connect(m_dragScrollTimer, &QTimer::timeout, this, &SignPresetCollectionView::scrollWhileDragging);
    setItemDelegate(new SignPresetTileDelegate(this));

    m_tile = new SignPresetCollectionViewItem(this);
    m_tile->hide();

    // The ring follows the keyboard wherever in the application it is used: a key that brings the
    // focus back here (Escape closing the introduction) shows it as much as one pressed here, and
    // a click anywhere hides it.
    new InputUseWatcher(this, [this](bool keyboard) { setFocusRingShown(keyboard); });
}

SignPresetCollectionView::~SignPresetCollectionView() = default;

void SignPresetCollectionView::setPresetModel(PresetListModel* model) {
    m_model = model;
    setModel(model);
}

void SignPresetCollectionView::setCollectionViewLayout(const CollectionViewFlowLayout& layout) {
    m_layout = layout;
    setGridSize(layout.itemSize + QSize(layout.minimumInteritemSpacing, layout.minimumLineSpacing));
    updateMargins();
}

void SignPresetCollectionView::registerForDraggedTypes(const QStringList& types) {
    for (const auto& type : types) {
        if (!m_draggedTypes.contains(type)) {
            m_draggedTypes.append(type);
        }
    }
    viewport()->setAcceptDrops(!m_draggedTypes.isEmpty());
}

void SignPresetCollectionView::reloadData() {
    if (m_model) {
        m_model->reload();
    }
    viewport()->update();
}

SignPresetCollectionViewItem* SignPresetCollectionView::makeItem(const QString& identifier,
                                                                 const IndexPath& /*indexPath*/) {
    return identifier == SignPresetCollectionViewItem::identifier ? m_tile : nullptr;
}

int SignPresetCollectionView::numberOfItems() const {
    return m_model ? m_model->rowCount() : 0;
}

SignPresetCollectionViewItem* SignPresetCollectionView::item(const IndexPath& indexPath) {
    if (indexPath.section != 0 || indexPath.item < 0 || indexPath.item >= numberOfItems() || !m_dataSource) {
        return nullptr;
    }
    return m_dataSource->itemForRepresentedObjectAt(this, indexPath);
}

QRect SignPresetCollectionView::frameForItem(const IndexPath& indexPath) const {
    if (!m_model || indexPath.section != 0 || indexPath.item < 0 || indexPath.item >= numberOfItems()) {
        return {};
    }
    return tileFrame(visualRect(m_model->index(indexPath.item)));
}

QRect SignPresetCollectionView::tileFrame(const QRect& cell) const {
    const QSize size = m_layout.itemSize;
    // The tile stands in the middle of its cell; the spacing lies around it.
    return {QPoint(cell.left() + (cell.width() - size.width()) / 2, cell.top() + (cell.height() - size.height()) / 2),
            size};
}

std::optional<IndexPath> SignPresetCollectionView::indexPathForItem(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return std::nullopt;
    }
    const IndexPath indexPath{0, index.row()};
    if (!frameForItem(indexPath).contains(point)) {
        return std::nullopt;
    }
    return indexPath;
}

void SignPresetCollectionView::moveItem(const IndexPath& from, const IndexPath& to) {
    if (m_model && from.section == 0 && to.section == 0) {
        m_model->previewMove(from.item, to.item);
    }
}

void SignPresetCollectionView::scrollToItem(const IndexPath& indexPath) {
    if (m_model && indexPath.item >= 0 && indexPath.item < numberOfItems()) {
        scrollTo(m_model->index(indexPath.item));
    }
}

int SignPresetCollectionView::columnCount() const {
    return std::max(1, viewport()->width() / std::max(gridSize().width(), 1));
}

void SignPresetCollectionView::deselectAll(QObject* /*sender*/) {
    m_selection.clear();
}

QMenu* SignPresetCollectionView::menu(const QContextMenuEvent& event) {
    // A plain view has no menu of its own to offer.
    QMenu* ownMenu = nullptr;
    std::optional<IndexPath> position;
    if (event.reason() == QContextMenuEvent::Keyboard) {
        if (currentIndex().isValid()) {
            position = IndexPath{0, currentIndex().row()};
        }
    } else {
        position = indexPathForItem(event.pos());
    }
    if (!m_presetViewDelegate) {
        return ownMenu;
    }
    return m_presetViewDelegate->contextMenuForItem(this, ownMenu, position);
}

bool SignPresetCollectionView::showsFocusRing() const {
    return m_focusRingShown && hasFocus();
}

void SignPresetCollectionView::resizeEvent(QResizeEvent* event) {
    updateMargins();
    QListView::resizeEvent(event);
}

void SignPresetCollectionView::paintEvent(QPaintEvent* event) {
    // The list view draws every tile in the bounding box of what needs drawing; drawing each part
    // on its own keeps a change of two distant tiles to those two.
    const QRegion region = event->region();
    if (region.rectCount() <= 1) {
        QListView::paintEvent(event);
        return;
    }
    for (const QRect& rect : region) {
        QPaintEvent part(rect);
        QListView::paintEvent(&part);
    }
}

void SignPresetCollectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    setFocusRingShown(false);
    m_pressedIndexPath = indexPathForItem(event->position().toPoint());
    m_pressPosition = event->position().toPoint();
    if (m_pressedIndexPath && selectionModel()) {
        // The keyboard goes on from the tile clicked last.
        selectionModel()->setCurrentIndex(m_model->index(m_pressedIndexPath->item), QItemSelectionModel::NoUpdate);
    }
    event->accept();
}

void SignPresetCollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressedIndexPath || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    const IndexPath dragged = *m_pressedIndexPath;
    m_pressedIndexPath.reset();
    beginDrag(dragged);
}

void SignPresetCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressedIndexPath) {
        return;
    }
    const IndexPath pressed = *m_pressedIndexPath;
    m_pressedIndexPath.reset();
    if (indexPathForItem(event->position().toPoint()) != pressed) {
        return;
    }
    click(pressed);
}

void SignPresetCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Two quick clicks are two clicks: the second darkens what the first lit.
    mousePressEvent(event);
}

void SignPresetCollectionView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (current.isValid()) {
            setFocusRingShown(true);
            click({0, current.row()});
        }
        event->accept();
        return;
    case Qt::Key_Menu: {
        const QRect frame = current.isValid() ? frameForItem({0, current.row()}) : viewport()->rect();
        const QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, frame.center(),
                                          viewport()->mapToGlobal(frame.center()));
        showMenu(menuEvent);
        event->accept();
        return;
    }
    default:
        break;
    }
    QListView::keyPressEvent(event);
    if (isArrowOrPageKey(event->key())) {
        setFocusRingShown(true);
    }
}

void SignPresetCollectionView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        setFocusRingShown(true);
    }
}

void SignPresetCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid()) {
        const QPoint centre = frameForItem({0, currentIndex().row()}).center();
        showMenu(QContextMenuEvent(QContextMenuEvent::Keyboard, centre, viewport()->mapToGlobal(centre)));
        return;
    }
    showMenu(*event);
}

void SignPresetCollectionView::dragEnterEvent(QDragEnterEvent* event) {
    // Tiles move only within this grid; text dragged in from elsewhere is refused.
    if (event->source() != this || !carriesDraggedType(event->mimeData())) {
        event->ignore();
        return;
    }
    dragMoveEvent(event);
}

void SignPresetCollectionView::dragMoveEvent(QDragMoveEvent* event) {
    // Held near the top or bottom edge, a tile scrolls the grid, so that it can be taken to rows
    // out of sight.
    if (event->source() == this && dragScrollDirection(event->position().toPoint()) != 0 &&
        !m_dragScrollTimer->isActive()) {
        m_dragScrollStep = 0;
        m_dragScrollTimer->start();
    }
    const Qt::DropAction action =
        m_delegate ? m_delegate->validateDrop(this, event->mimeData(), dropIndexPath(event->position().toPoint()))
                   : Qt::IgnoreAction;
    if (event->source() != this || action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void SignPresetCollectionView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dragScrollTimer->stop();
    QListView::dragLeaveEvent(event);
}

int SignPresetCollectionView::dragScrollDirection(const QPoint& point) const {
    if (!hasAutoScroll()) {
        return 0;
    }
    const QRect area = viewport()->rect();
    if (point.y() - area.top() < autoScrollMargin()) {
        return -1;
    }
    if (area.bottom() - point.y() < autoScrollMargin()) {
        return 1;
    }
    return 0;
}

void SignPresetCollectionView::scrollWhileDragging() {
    // The pointer is read at each step: a hand held still sends no drag events.
    const int direction = dragScrollDirection(viewport()->mapFromGlobal(QCursor::pos()));
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    if (direction != 0) {
        m_dragScrollStep = std::min(m_dragScrollStep + 1, std::max(bar->pageStep(), 1));
        bar->setValue(before + direction * m_dragScrollStep);
    }
    // Away from the edges, or at the end of the list, the scrolling stops.
    if (bar->value() == before) {
        m_dragScrollTimer->stop();
    }
}

void SignPresetCollectionView::dropEvent(QDropEvent* event) {
    m_dragScrollTimer->stop();
    if (event->source() != this || !m_delegate ||
        !m_delegate->acceptDrop(this, event->mimeData(), dropIndexPath(event->position().toPoint()))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SignPresetCollectionView::paintTile(QPainter& painter, const QRect& rect, int row, const QColor& textColor) {
    const IndexPath indexPath{0, row};
    SignPresetCollectionViewItem* tile = makeItem(SignPresetCollectionViewItem::identifier, indexPath);
    if (tile == nullptr || !m_delegate) {
        return;
    }
    m_delegate->willDisplayItem(this, tile, indexPath);
    tile->paint(painter, rect, textColor);
}

IndexPath SignPresetCollectionView::dropIndexPath(const QPoint& point) const {
    const QSize grid = gridSize();
    const int columns = columnCount();
    const int x = point.x() + horizontalOffset();
    const int y = point.y() + verticalOffset();
    const int column = std::clamp(x / std::max(grid.width(), 1), 0, columns - 1);
    const int row = std::max(0, y / std::max(grid.height(), 1));
    const qint64 place = qint64(row) * columns + column;
    return {0, int(std::min<qint64>(place, numberOfItems()))};
}

bool SignPresetCollectionView::carriesDraggedType(const QMimeData* data) const {
    if (data == nullptr) {
        return false;
    }
    return std::any_of(m_draggedTypes.begin(), m_draggedTypes.end(),
                       [data](const QString& type) { return data->hasFormat(type); });
}

void SignPresetCollectionView::beginDrag(const IndexPath& indexPath) {
    if (!m_delegate || indexPath.item < 0 || indexPath.item >= numberOfItems()) {
        return;
    }
    const QList<IndexPath> dragged{indexPath};
    QMimeData* data = m_delegate->pasteboardWriterForItemAt(this, indexPath);
    if (data == nullptr) {
        return;
    }
    m_delegate->draggingSessionWillBeginAt(this, dragged);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap image = m_delegate->draggingImageForItemsAt(this, dragged);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    m_dragScrollTimer->stop();
    if (m_delegate) {
        m_delegate->draggingSessionEndedAt(this, result);
    }
}

void SignPresetCollectionView::click(const IndexPath& indexPath) {
    if (m_selection.contains(indexPath)) {
        return;
    }
    m_selection.append(indexPath);
    if (m_delegate) {
        m_delegate->didSelectItemsAt(this, {indexPath});
    }
}

void SignPresetCollectionView::showMenu(const QContextMenuEvent& event) {
    QMenu* shown = menu(event);
    if (shown == nullptr) {
        return;
    }
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event.globalPos());
}

void SignPresetCollectionView::updateMargins() {
    const QSize grid = gridSize();
    if (!grid.isValid() || grid.width() <= 0) {
        return;
    }
    const int columns = std::max(
        1, (width() - m_layout.sectionInset.left() - m_layout.sectionInset.right() + m_layout.minimumInteritemSpacing) /
               grid.width());
    const int used = columns * grid.width();
    const int left = std::max(0, (width() - used) / 2);
    // The scroll bar, when shown, takes its room from the right margin, never from the columns.
    // The list view lays rows out for the style's scroll bar width whether one is shown or not,
    // and wraps a row once it fills the width: one more point keeps whole columns in.
    const int scrollBarWidth = std::max(verticalScrollBar()->sizeHint().width(),
                                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()));
    const int right = std::max(0, width() - used - fitSlack - left - scrollBarWidth);
    // Half the line spacing lies inside each row's cell, above and below its tiles; the last row
    // takes one point of the bottom margin so that rows that fit do not scroll.
    const int top = std::max(0, m_layout.sectionInset.top() - m_layout.minimumLineSpacing / 2);
    const int bottom = std::max(0, m_layout.sectionInset.bottom() - m_layout.minimumLineSpacing / 2 - fitSlack);
    setViewportMargins(left, top, right, bottom);
}

void SignPresetCollectionView::setFocusRingShown(bool shown) {
    if (m_focusRingShown == shown) {
        return;
    }
    m_focusRingShown = shown;
    if (currentIndex().isValid()) {
        viewport()->update(visualRect(currentIndex()));
    }
}
