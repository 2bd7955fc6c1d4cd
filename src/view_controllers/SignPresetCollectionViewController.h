#pragma once

#include "model/SignPreset.h"
#include "platform/foundation/WeakInterface.h"
#include "view_controllers/ViewController.h"
#include "views/IndexPath.h"
#include "views/SignPresetCollectionView.h"
#include "views/SignPresetCollectionViewItem.h"

#include <QList>
#include <QPointer>
#include <optional>

class PresetListModel;
class QMenu;
class SignPresetCollectionViewController;

/// What the preset grid tells the main screen.
class SignPresetCollectionViewControllerDelegate {
public:
    virtual ~SignPresetCollectionViewControllerDelegate() = default;
    /// The lit tile was clicked again.
    virtual void signTurnedOff(SignPresetCollectionViewController* vc) = 0;
    /// A tile that was not lit was clicked; returns once the preset is fully activated.
    virtual void signPreset(const SignPresetPtr& preset, SignPresetCollectionViewController* wasSelectedIn) = 0;
    /// A preset was removed from the grid.
    virtual void signPresetsWereUpdated(SignPresetCollectionViewController* vc) = 0;
};

/// The grid of saved presets. It shows the shared preset list through a list model that follows
/// every change of the list, marks at most one tile as lit, records the activations it starts in the state document,
/// removes presets through its context menu and reorders them by drag and drop. The sign itself is
/// driven by its delegate.
class SignPresetCollectionViewController : public ViewController,
                                           public CollectionViewDataSource,
                                           public CollectionViewDelegate,
                                           public SignPresetCollectionViewDelegate {
    Q_OBJECT
public:
    static constexpr int section = 0;

    explicit SignPresetCollectionViewController(QObject* parent = nullptr);
    ~SignPresetCollectionViewController() override;

    /// Clears the lit tile (the sign-off key).
    virtual void deselectPreset();
    /// Marks the tile of this very preset object as lit; a preset not in the list changes nothing.
    virtual void hotKeySelected(const SignPresetPtr& preset);
    /// A tile for the position, configured.
    virtual SignPresetCollectionViewItem* configuredItem(const IndexPath& indexPath);
    /// Gives the tile the list's preset at the position and its lit state, and redraws it.
    virtual void configureItem(SignPresetCollectionViewItem* item, const IndexPath& indexPath);

    /// Position of the lit tile; none when no tile is lit.
    std::optional<IndexPath> selectedIndex() const;
    std::optional<IndexPath> contextualIndex() const { return m_contextualIndex; }
    QList<IndexPath> draggingIndexPaths() const { return m_draggingIndexPaths; }
    /// Where the dragged tile is shown now (a drag shows it where it would go); none outside a drag.
    std::optional<IndexPath> draggingItem() const { return m_draggingItem; }

    SignPresetCollectionViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(SignPresetCollectionViewControllerDelegate* delegate) { m_delegate.reset(delegate); }
    /// The grid view; loads the view when needed.
    SignPresetCollectionView* collectionView();
    /// The rows that the grid view shows: the shared preset list and the lit mark.
    PresetListModel* presetListModel() const { return m_model; }

    // The grid view's data source and delegate.
    int numberOfItemsInSection(SignPresetCollectionView* collectionView, int section) override;
    SignPresetCollectionViewItem* itemForRepresentedObjectAt(SignPresetCollectionView* collectionView,
                                                             const IndexPath& indexPath) override;
    void willDisplayItem(SignPresetCollectionView* collectionView, SignPresetCollectionViewItem* item,
                         const IndexPath& indexPath) override;
    void didSelectItemsAt(SignPresetCollectionView* collectionView, const QList<IndexPath>& indexPaths) override;
    void draggingSessionWillBeginAt(SignPresetCollectionView* collectionView,
                                    const QList<IndexPath>& indexPaths) override;
    QMimeData* pasteboardWriterForItemAt(SignPresetCollectionView* collectionView, const IndexPath& indexPath) override;
    QPixmap draggingImageForItemsAt(SignPresetCollectionView* collectionView,
                                    const QList<IndexPath>& indexPaths) override;
    Qt::DropAction validateDrop(SignPresetCollectionView* collectionView, const QMimeData* data,
                                const IndexPath& proposedIndexPath) override;
    bool acceptDrop(SignPresetCollectionView* collectionView, const QMimeData* data,
                    const IndexPath& indexPath) override;
    void draggingSessionEndedAt(SignPresetCollectionView* collectionView, Qt::DropAction operation) override;

    /// The context menu "Preset Options" with its one item "Remove".
    QMenu* contextMenuForItem(SignPresetCollectionView* collectionView, QMenu* menu,
                              std::optional<IndexPath> indexPath) override;
    /// "Remove": takes the preset under the last context click out of the list.
    void deleteContextItem(QObject* sender);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void configureCollectionView();
    /// The preset that the lit tile shows, if any.
    SignPresetPtr litPreset() const;
    /// Points the lit mark at the preset's position in the list, or clears it.
    void selectPresetPosition(const SignPresetPtr& preset);
    void setSelectedIndex(std::optional<IndexPath> indexPath);

    // The lit mark lives in the model, which moves it along with its preset.
    PresetListModel* m_model = nullptr;
    std::optional<IndexPath> m_contextualIndex;
    QList<IndexPath> m_draggingIndexPaths;
    std::optional<IndexPath> m_draggingItem;
    WeakInterface<SignPresetCollectionViewControllerDelegate> m_delegate;
    QPointer<SignPresetCollectionView> m_collectionView;
};
