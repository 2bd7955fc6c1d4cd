#include "SignPresetCollectionView.h"

#include "SignPresetCollectionViewItem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <algorithm>

namespace {
constexpr int moveAnimationMilliseconds = 200;
} // namespace

SignPresetCollectionView::SignPresetCollectionView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signPresetCollectionView"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SignPresetCollectionView::~SignPresetCollectionView() = default;

void SignPresetCollectionView::setCollectionViewLayout(const CollectionViewFlowLayout& layout) {
    m_layout = layout;
    layoutItems(false);
    updateGeometry();
}

void SignPresetCollectionView::registerForDraggedTypes(const QStringList& types) {
    for (const auto& type : types) {
        if (!m_draggedTypes.contains(type)) {
            m_draggedTypes.append(type);
        }
    }
    setAcceptDrops(!m_draggedTypes.isEmpty());
}

void SignPresetCollectionView::reloadData() {
    if (m_moveAnimation) {
        m_moveAnimation->stop();
    }
    m_reusableItems += m_items;
    m_items.clear();

    const int count = m_dataSource ? std::max(m_dataSource->numberOfItemsInSection(this, 0), 0) : 0;
    for (int index = 0; index < count; ++index) {
        SignPresetCollectionViewItem* item = m_dataSource->itemForRepresentedObjectAt(this, {0, index});
        if (item == nullptr) {
            continue;
        }
        m_reusableItems.removeOne(item);
        m_items.append(item);
    }
    for (auto* unused : std::as_const(m_reusableItems)) {
        unused->hide();
    }
    for (int index = 0; index < m_items.size(); ++index) {
        if (m_delegate) {
            m_delegate->willDisplayItem(this, m_items[index], {0, index});
        }
        m_items[index]->show();
    }
    layoutItems(false);
    updateGeometry();
}

SignPresetCollectionViewItem* SignPresetCollectionView::makeItem(const QString& identifier,
                                                                 const IndexPath& /*indexPath*/) {
    if (identifier != SignPresetCollectionViewItem::identifier) {
        return nullptr;
    }
    if (!m_reusableItems.isEmpty()) {
        return m_reusableItems.takeFirst();
    }
    return new SignPresetCollectionViewItem(this);
}

SignPresetCollectionViewItem* SignPresetCollectionView::item(const IndexPath& indexPath) const {
    if (indexPath.section != 0 || indexPath.item < 0 || indexPath.item >= m_items.size()) {
        return nullptr;
    }
    return m_items[indexPath.item];
}

std::optional<IndexPath> SignPresetCollectionView::indexPath(const SignPresetCollectionViewItem* item) const {
    const auto index = m_items.indexOf(item);
    if (index < 0) {
        return std::nullopt;
    }
    return IndexPath{0, int(index)};
}

std::optional<IndexPath> SignPresetCollectionView::indexPathForItem(const QPoint& point) const {
    for (int index = 0; index < m_items.size(); ++index) {
        if (frameForItem(index, width()).contains(point)) {
            return IndexPath{0, index};
        }
    }
    return std::nullopt;
}

void SignPresetCollectionView::moveItem(const IndexPath& from, const IndexPath& to) {
    if (from.section != 0 || to.section != 0 || from.item < 0 || from.item >= m_items.size() || to.item < 0 ||
        to.item >= m_items.size()) {
        return;
    }
    m_items.move(from.item, to.item);
    layoutItems(true);
}

void SignPresetCollectionView::deselectAll(QObject* /*sender*/) {
    m_selection.clear();
}

QMenu* SignPresetCollectionView::menu(const QContextMenuEvent& event) {
    // A plain view has no menu of its own to offer.
    QMenu* ownMenu = nullptr;
    const auto position = indexPathForItem(event.pos());
    if (!m_presetViewDelegate) {
        return ownMenu;
    }
    return m_presetViewDelegate->collectionView(this, ownMenu, position);
}

QSize SignPresetCollectionView::sizeHint() const {
    const int width = m_layout.sectionInset.left() + m_layout.sectionInset.right() + 3 * m_layout.itemSize.width() +
                      2 * m_layout.minimumInteritemSpacing;
    return {width, heightForWidth(width)};
}

int SignPresetCollectionView::heightForWidth(int width) const {
    const int columns = columnCount(width);
    const int rows = (int(m_items.size()) + columns - 1) / columns;
    const int rowsHeight = rows == 0 ? 0 : rows * m_layout.itemSize.height() + (rows - 1) * m_layout.minimumLineSpacing;
    return m_layout.sectionInset.top() + rowsHeight + m_layout.sectionInset.bottom();
}

void SignPresetCollectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutItems(false);
}

void SignPresetCollectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedIndexPath = indexPathForItem(event->position().toPoint());
    m_pressPosition = event->position().toPoint();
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
    if (indexPathForItem(event->position().toPoint()) != pressed || m_selection.contains(pressed)) {
        return;
    }
    m_selection.append(pressed);
    if (m_delegate) {
        m_delegate->didSelectItemsAt(this, {pressed});
    }
}

void SignPresetCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* shown = menu(*event);
    if (shown == nullptr) {
        return;
    }
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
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

void SignPresetCollectionView::dropEvent(QDropEvent* event) {
    if (event->source() != this || !m_delegate ||
        !m_delegate->acceptDrop(this, event->mimeData(), dropIndexPath(event->position().toPoint()))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

int SignPresetCollectionView::columnCount(int width) const {
    const int available = width - m_layout.sectionInset.left() - m_layout.sectionInset.right();
    const int step = m_layout.itemSize.width() + m_layout.minimumInteritemSpacing;
    if (step <= 0) {
        return 1;
    }
    return std::max(1, (available + m_layout.minimumInteritemSpacing) / step);
}

QRect SignPresetCollectionView::frameForItem(int index, int width) const {
    const int columns = columnCount(width);
    const int available = width - m_layout.sectionInset.left() - m_layout.sectionInset.right();
    const int used = columns * m_layout.itemSize.width() + (columns - 1) * m_layout.minimumInteritemSpacing;
    // Rows are centred in the width the insets leave.
    const int left = m_layout.sectionInset.left() + std::max(0, available - used) / 2;
    const int row = index / columns;
    const int column = index % columns;
    return {QPoint(left + column * (m_layout.itemSize.width() + m_layout.minimumInteritemSpacing),
                   m_layout.sectionInset.top() + row * (m_layout.itemSize.height() + m_layout.minimumLineSpacing)),
            m_layout.itemSize};
}

IndexPath SignPresetCollectionView::dropIndexPath(const QPoint& point) const {
    const int columns = columnCount(width());
    const QRect first = frameForItem(0, width());
    const int columnStep = m_layout.itemSize.width() + m_layout.minimumInteritemSpacing;
    const int rowStep = m_layout.itemSize.height() + m_layout.minimumLineSpacing;
    const int column = std::clamp((point.x() - first.left()) / std::max(columnStep, 1), 0, columns - 1);
    const int row = std::max(0, (point.y() - first.top()) / std::max(rowStep, 1));
    const qint64 place = qint64(row) * columns + column;
    return {0, int(std::min<qint64>(place, m_items.size()))};
}

bool SignPresetCollectionView::carriesDraggedType(const QMimeData* data) const {
    if (data == nullptr) {
        return false;
    }
    return std::any_of(m_draggedTypes.begin(), m_draggedTypes.end(),
                       [data](const QString& type) { return data->hasFormat(type); });
}

void SignPresetCollectionView::layoutItems(bool animated) {
    if (m_moveAnimation) {
        m_moveAnimation->stop(); // deletes itself
    }
    if (!animated) {
        for (int index = 0; index < m_items.size(); ++index) {
            m_items[index]->setGeometry(frameForItem(index, width()));
        }
        return;
    }
    m_moveAnimation = new QParallelAnimationGroup(this);
    for (int index = 0; index < m_items.size(); ++index) {
        auto* animation = new QPropertyAnimation(m_items[index], "pos", m_moveAnimation);
        animation->setDuration(moveAnimationMilliseconds);
        animation->setEndValue(frameForItem(index, width()).topLeft());
        animation->setEasingCurve(QEasingCurve::OutCubic);
        m_moveAnimation->addAnimation(animation);
    }
    m_moveAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SignPresetCollectionView::beginDrag(const IndexPath& indexPath) {
    if (!m_delegate || item(indexPath) == nullptr) {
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
    if (m_delegate) {
        m_delegate->draggingSessionEndedAt(this, result);
    }
}
