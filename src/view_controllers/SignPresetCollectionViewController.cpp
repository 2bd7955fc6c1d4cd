/*
 * Drives the preset grid. It builds a SignPresetCollectionView on first use, styles it, and acts
 * as that view's data source, delegate and preset-view delegate, so the view calls back here to
 * count tiles, configure them, handle clicks, open menus and run drags. The shared
 * PresetController list holds the presets, and the PresetListModel holds the one lit row;
 * selectedIndex and setSelectedIndex turn that row into an IndexPath in the single section and
 * back. Clicks, hot keys, removal and drops change either the lit row or the list. After a list
 * change, selectPresetPosition finds the lit preset again by identity, so the mark stays on the
 * same preset.
 */
#include "view_controllers/SignPresetCollectionViewController.h"

#include "model/PresetController.h"
#include "model/StateDocumentController.h"
#include "views/PresetListModel.h"
#include "views/SignPresetCollectionViewItem.h"

#include <QFileIconProvider>
#include <QMenu>
#include <QMimeData>
#include <algorithm>

namespace {

// The only drag type the grid registers. pasteboardWriterForItemAt writes the preset's name under
// it as plain text.
const QString plainTextType = QStringLiteral("text/plain");

constexpr QSize gridItemSize = SignPresetCollectionViewItem::itemSize;
constexpr QMargins gridSectionInset{10, 20, 10, 20}; // left, top, right, bottom
constexpr int gridInteritemSpacing = 10;
constexpr int gridLineSpacing = 10;
// Width and height in pixels of the folder icon shown while dragging.
constexpr int draggingImageSize = 48;

const QColor gridBackgroundColor = QColor::fromRgb(38, 39, 43);
const QColor gridTextColor = QColor::fromRgb(242, 242, 242);

// Checks only the item against the list's bounds and ignores the section, since the grid has one.
// For a list of 3, items 0 to 2 pass, while -1 and 3 fail.
bool contains(const QList<SignPresetPtr>& presets, const IndexPath& indexPath) {
    return indexPath.item >= 0 && indexPath.item < presets.size();
}

} // namespace

// The model is made here and parented to this controller, so the lit mark can be read and set
// before any view is loaded.
SignPresetCollectionViewController::SignPresetCollectionViewController(QObject* parent)
    : ViewController(parent), m_model(new PresetListModel(this)) {}

SignPresetCollectionViewController::~SignPresetCollectionViewController() = default;

// The first call runs loadView, so callers may use the grid before it has been shown.
SignPresetCollectionView* SignPresetCollectionViewController::collectionView() {
    loadViewIfNeeded();
    return m_collectionView;
}

void SignPresetCollectionViewController::loadView() {
    // Made without a parent; setView below hands it to the controller's view owner.
    m_collectionView = new SignPresetCollectionView;
    m_collectionView->setAccessibleName(tr("Presets"));
    QPalette palette = m_collectionView->palette();
    // Both background roles get the dark color, and setAutoFillBackground below makes the widget
    // paint it.
    for (const auto role : {QPalette::Window, QPalette::Base}) {
        palette.setColor(role, gridBackgroundColor);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text}) {
        palette.setColor(role, gridTextColor);
    }
    m_collectionView->setPalette(palette);
    m_collectionView->setAutoFillBackground(true);
    m_collectionView->setPresetModel(m_model);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    setView(m_collectionView);
}

// Runs only after loadView has set a view, so configureCollectionView can use m_collectionView
// directly.
void SignPresetCollectionViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    configureCollectionView();
}

void SignPresetCollectionViewController::configureCollectionView() {
    // Registering plain text lets a drag that carries a preset name reach validateDrop and
    // acceptDrop.
    m_collectionView->registerForDraggedTypes({plainTextType});
    m_collectionView->setCollectionViewLayout({gridItemSize, gridSectionInset, gridInteritemSpacing, gridLineSpacing});
    m_collectionView->setPresetViewDelegate(this);
}

std::optional<IndexPath> SignPresetCollectionViewController::selectedIndex() const {
    const auto row = m_model->litRow();
    return row ? std::optional(IndexPath{section, *row}) : std::nullopt;
}

void SignPresetCollectionViewController::setSelectedIndex(std::optional<IndexPath> indexPath) {
    // Only the item is stored and the section is dropped, because every path uses the constant
    // section.
    m_model->setLitRow(indexPath ? std::optional(indexPath->item) : std::nullopt);
}

void SignPresetCollectionViewController::deselectPreset() {
    setSelectedIndex(std::nullopt);
}

// Unlike a click, a hot key neither calls the delegate nor records anything in the state document;
// it only moves the lit mark and scrolls.
void SignPresetCollectionViewController::hotKeySelected(const SignPresetPtr& preset) {
    const auto position = PresetController::shared().presets().indexOf(preset);
    if (position < 0) {
        return;
    }
    // Only the tile that was lit and the one lit now are drawn again; a tile lit by a key or a
    // request may be scrolled out of sight, so it is brought into view.
    setSelectedIndex(IndexPath{section, int(position)});
    collectionView()->scrollToItem({section, int(position)});
}

// makeItem may return null, and that null is passed back without being configured.
SignPresetCollectionViewItem* SignPresetCollectionViewController::configuredItem(const IndexPath& indexPath) {
    auto* item = collectionView()->makeItem(SignPresetCollectionViewItem::identifier, indexPath);
    if (item != nullptr) {
        configureItem(item, indexPath);
    }
    return item;
}

void SignPresetCollectionViewController::configureItem(SignPresetCollectionViewItem* item, const IndexPath& indexPath) {
    // The model's rows are the list's, except while a drag shows a tile in another place.
    item->setPreset(m_model->presetAt(indexPath.item));
    // Set off first, so a reused tile that was lit at another position loses its mark; then only
    // the tile at the lit row turns on.
    item->setOn(false);
    if (m_model->litRow() == indexPath.item) {
        item->setOn(true);
    }
    // Redraws once both the preset and the lit state are set.
    item->updateViews();
}

int SignPresetCollectionViewController::numberOfItemsInSection(SignPresetCollectionView* /*collectionView*/,
                                                               int /*section*/) {
    // Counts the shared list, not the model, and ignores the section because the grid has one.
    return int(PresetController::shared().presets().size());
}

SignPresetCollectionViewItem*
SignPresetCollectionViewController::itemForRepresentedObjectAt(SignPresetCollectionView* /*collectionView*/,
                                                               const IndexPath& indexPath) {
    return configuredItem(indexPath);
}

// Reconfigures each tile as it appears, so a reused tile takes the preset and lit state of its new
// position.
void SignPresetCollectionViewController::willDisplayItem(SignPresetCollectionView* /*collectionView*/,
                                                         SignPresetCollectionViewItem* item,
                                                         const IndexPath& indexPath) {
    configureItem(item, indexPath);
}

void SignPresetCollectionViewController::didSelectItemsAt(SignPresetCollectionView* /*collectionView*/,
                                                          const QList<IndexPath>& indexPaths) {
    // Only the first clicked path counts; an empty list changes nothing.
    if (indexPaths.isEmpty()) {
        return;
    }
    const IndexPath clicked = indexPaths.first();
    SignPresetCollectionView* view = collectionView();
    auto& stateDocument = StateDocumentController::shared();

    // Example: with tile 2 lit, a click on 2 takes this branch and turns the sign off, while a
    // click on 4 falls through and lights 4.
    if (const auto lit = selectedIndex(); lit && clicked.item == lit->item) {
        // The lit tile again: the sign goes dark and the document says so, as the sign-off key
        // records it. Nothing is posted.
        setSelectedIndex(std::nullopt);
        if (m_delegate) {
            m_delegate->signTurnedOff(this);
        }
        stateDocument.updateState([](SignState& state) { state.isOn = false; });
        view->deselectAll(this);
        return;
    }

    // The list is taken once, so the bounds check and the lookup below read the same list.
    const auto presets = PresetController::shared().presets();
    // A click outside the list's bounds only clears the view's selection; the lit tile stays as it
    // was.
    if (!contains(presets, clicked)) {
        view->deselectAll(this);
        return;
    }
    // The lit row is set before the delegate is called, so selectedIndex already reports the new
    // tile during that call.
    setSelectedIndex(clicked);
    const SignPresetPtr preset = presets[clicked.item];
    if (m_delegate) {
        m_delegate->signPreset(preset, this);
    }
    stateDocument.recordLitPreset(preset);
    // Every exit clears the view's own selection, so the model's lit row is the only highlight
    // shown.
    view->deselectAll(this);
}

QMenu* SignPresetCollectionViewController::contextMenuForItem(SignPresetCollectionView* collectionView, QMenu* /*menu*/,
                                                              std::optional<IndexPath> indexPath) {
    // Kept for deleteContextItem. A click on empty space gives no index, and Remove then only
    // redraws and tells the delegate.
    m_contextualIndex = indexPath;
    // The menu passed in is ignored; each call returns a new menu parented to the view.
    auto* menu = new QMenu(tr("Preset Options"), collectionView);
    menu->setObjectName(QStringLiteral("presetOptionsMenu"));
    auto* remove = new QAction(tr("Remove"), menu);
    remove->setObjectName(QStringLiteral("removeAction"));
    menu->insertAction(nullptr, remove);
    // The lambda removes whatever m_contextualIndex holds when Remove fires, not a position
    // captured here.
    connect(remove, &QAction::triggered, this, [this, remove] { deleteContextItem(remove); });
    return menu;
}

void SignPresetCollectionViewController::deleteContextItem(QObject* /*sender*/) {
    if (m_contextualIndex) {
        // The lit preset is taken before the list changes, so its new position can be found by
        // identity afterwards. Example: with A,B,C and C lit, removing A leaves B,C and the mark
        // moves from row 2 to row 1; removing C clears it.
        const SignPresetPtr lit = litPreset();
        auto presets = PresetController::shared().presets();
        if (contains(presets, *m_contextualIndex)) {
            presets.removeAt(m_contextualIndex->item);
            PresetController::shared().setPresets(presets);
            // The removed preset's key must stop lighting it.
            PresetController::shared().registerAllHotKeys();
        }
        // Cleared so that a second Remove without a new context click deletes nothing.
        m_contextualIndex.reset();
        selectPresetPosition(lit);
    }
    // The model has followed the shortened list already; this only redraws.
    collectionView()->reloadData();
    if (m_delegate) {
        m_delegate->signPresetsWereUpdated(this);
    }
}

void SignPresetCollectionViewController::draggingSessionWillBeginAt(SignPresetCollectionView* collectionView,
                                                                    const QList<IndexPath>& indexPaths) {
    // All dragged paths are kept for acceptDrop. Only the first, if it is within the view's range,
    // becomes the tile that validateDrop moves in the preview.
    m_draggingIndexPaths = indexPaths;
    if (!indexPaths.isEmpty() && indexPaths.first().item >= 0 &&
        indexPaths.first().item < collectionView->numberOfItems()) {
        m_draggingItem = indexPaths.first();
    }
}

QMimeData* SignPresetCollectionViewController::pasteboardWriterForItemAt(SignPresetCollectionView* /*collectionView*/,
                                                                         const IndexPath& indexPath) {
    // Returns null for a path outside the list, which leaves that item without drag data.
    const auto presets = PresetController::shared().presets();
    if (!contains(presets, indexPath)) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setText(presets[indexPath.item]->name());
    return data;
}

QPixmap SignPresetCollectionViewController::draggingImageForItemsAt(SignPresetCollectionView* /*collectionView*/,
                                                                    const QList<IndexPath>& /*indexPaths*/) {
    // Every drag shows the platform's folder icon, whatever presets are dragged and however many.
    return QFileIconProvider().icon(QFileIconProvider::Folder).pixmap(draggingImageSize, draggingImageSize);
}

Qt::DropAction SignPresetCollectionViewController::validateDrop(SignPresetCollectionView* collectionView,
                                                                const QMimeData* /*data*/,
                                                                const IndexPath& proposedIndexPath) {
    // Only a tile dragged from this grid can be dropped here.
    if (!m_draggingItem) {
        return Qt::IgnoreAction;
    }
    // Example with 5 tiles: dragging from 1 to a proposed 7 clamps the target to 4, the preview
    // moves tile 1 to 4, and later hovers are compared against 4.
    const IndexPath current = *m_draggingItem;
    if (current != proposedIndexPath) {
        // The preview never moves a tile past the last place in the view.
        const IndexPath target{proposedIndexPath.section,
                               std::clamp(proposedIndexPath.item, 0, collectionView->numberOfItems() - 1)};
        if (target != current) {
            // Only the preview moves here; the shared list is not changed until acceptDrop.
            collectionView->moveItem(current, target);
            m_draggingItem = target;
        }
    }
    return Qt::MoveAction;
}

bool SignPresetCollectionViewController::acceptDrop(SignPresetCollectionView* collectionView, const QMimeData* /*data*/,
                                                    const IndexPath& indexPath) {
    // A drop without a drag begun in this grid is refused.
    if (m_draggingIndexPaths.isEmpty()) {
        return false;
    }
    const SignPresetPtr lit = litPreset();
    // Every dragged preset is moved in a copy of the list, which is then assigned once, so that
    // "presets.plist" never holds a list without the moved preset.
    auto presets = PresetController::shared().presets();
    for (const auto& dragged : std::as_const(m_draggingIndexPaths)) {
        if (!contains(presets, dragged)) {
            continue;
        }
        // Each path is taken out and reinserted in turn. Example: with A,B,C,D and B (item 1)
        // dropped at 3, taking B leaves A,C,D, and inserting at 3 appends, giving A,C,D,B.
        const SignPresetPtr moved = presets.takeAt(dragged.item);
        // A drop past the end appends.
        presets.insert(std::clamp(indexPath.item, 0, int(presets.size())), moved);
    }
    PresetController::shared().setPresets(presets);
    // Finds the lit preset again by identity, so the mark follows it to its new row.
    selectPresetPosition(lit);
    collectionView->reloadData();
    return true;
}

void SignPresetCollectionViewController::draggingSessionEndedAt(SignPresetCollectionView* collectionView,
                                                                Qt::DropAction /*operation*/) {
    // Reset whether or not the drop was accepted, so a later drop from outside is refused. The
    // reload redraws the grid after any preview moves.
    m_draggingIndexPaths.clear();
    m_draggingItem.reset();
    collectionView->reloadData();
}

SignPresetPtr SignPresetCollectionViewController::litPreset() const {
    const auto row = m_model->litRow();
    // Null when no row is lit.
    return row ? m_model->presetAt(*row) : nullptr;
}

void SignPresetCollectionViewController::selectPresetPosition(const SignPresetPtr& preset) {
    // A null preset, or one no longer in the list, gives -1 and clears the mark.
    const auto position = preset ? PresetController::shared().presets().indexOf(preset) : -1;
    if (position < 0) {
        setSelectedIndex(std::nullopt);
    } else {
        setSelectedIndex(IndexPath{section, int(position)});
    }
}
