/*
 * Exercises the preset grid controller on its own, with four saved presets A to D and a delegate
 * that records each call and the state-save count at the moment of selection. Helpers call the
 * controller's selection, context-menu and drag entry points directly rather than through input
 * events. The lit() helper cross-checks the controller's selected index against the tiles' rings,
 * so each scenario checks that the store, the file, the tiles and the lit preset agree.
 * ShownGridTest shows a real widget with many presets and, through CountingGrid, records which
 * positions get reconfigured. It then checks redraw scope, model signals, scrolling and keyboard
 * focus once the event loop is idle.
 */
#include "model/PresetController.h"
#include "model/StateDocumentController.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignPresetCollectionViewController.h"
#include "views/IndexPath.h"
#include "views/LayerView.h"
#include "views/PresetListModel.h"
#include "views/SignPresetCollectionView.h"
#include "views/SignPresetCollectionViewItem.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <variant>

namespace {

// Used both as the names saved at setup and as the expected order when a scenario leaves the list
// unchanged.
const QStringList fourPresets{"A", "B", "C", "D"};

/// Records what the grid tells its delegate, with the number of state saves at that moment.
class RecordingGridDelegate final : public QObject, public SignPresetCollectionViewControllerDelegate {
public:
    // Holds a reference to the fixture's spy, which is declared before the delegate and so is
    // constructed first and destroyed last.
    explicit RecordingGridDelegate(QSignalSpy& saves) : m_saves(saves) {}
    void signTurnedOff(SignPresetCollectionViewController*) override { calls.append(QStringLiteral("off")); }
    void signPreset(const SignPresetPtr& preset, SignPresetCollectionViewController*) override {
        calls.append(QStringLiteral("selected ") + preset->name());
        // Records how many saves had happened when the delegate was told; -1 means no selection
        // was ever reported.
        savesAtSelection = int(m_saves.count());
    }
    void signPresetsWereUpdated(SignPresetCollectionViewController*) override {
        calls.append(QStringLiteral("updated"));
    }

    QStringList calls;
    int savesAtSelection = -1;

private:
    QSignalSpy& m_saves;
};

class SignPresetCollectionViewControllerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: environment, presets, both spies, then the delegate
    // that needs stateSaves, then the grid.
    SignPresetCollectionViewControllerTest()
        : stateSaves(&StateDocumentController::shared(), &StateDocumentController::stateChanged),
          presetWrites(&PresetController::shared(), &PresetController::presetsChanged), delegate(stateSaves) {
        presets = environment.savePresets(fourPresets);
        // Only preset writes made after setup are counted.
        presetWrites.clear();
        // The delegate is set before the view loads, so every call from the first click on is
        // recorded.
        grid.setDelegate(&delegate);
        grid.loadViewIfNeeded();
    }

    SignPresetCollectionView& view() { return *grid.collectionView(); }
    void click(int position) { grid.didSelectItemsAt(&view(), {IndexPath{0, position}}); }
    // With no position the menu is opened over empty space; its first action is Remove in both
    // cases.
    void remove(std::optional<int> position) {
        std::unique_ptr<QMenu> menu(grid.contextMenuForItem(
            &view(), nullptr, position ? std::optional(IndexPath{0, *position}) : std::nullopt));
        menu->actions().first()->trigger();
    }
    // Replays a whole drag: begin at from, preview at to, accept the drop, then end with a move.
    void drop(int from, int to) {
        grid.draggingSessionWillBeginAt(&view(), {IndexPath{0, from}});
        grid.validateDrop(&view(), nullptr, IndexPath{0, to});
        EXPECT_TRUE(grid.acceptDrop(&view(), nullptr, IndexPath{0, to}));
        grid.draggingSessionEndedAt(&view(), Qt::MoveAction);
    }
    /// The name of the lit preset, as the mark and the tiles show it (they must agree).
    std::optional<QString> lit() {
        std::optional<QString> shownByTiles;
        for (int index = 0; index < view().numberOfItems(); ++index) {
            SignPresetCollectionViewItem* tile = view().item({0, index});
            if (tile->isOn() && !tile->selectionCircleView()->isHidden()) {
                EXPECT_FALSE(shownByTiles) << "two lit tiles";
                shownByTiles = tile->preset()->name();
            }
        }
        const auto selected = grid.selectedIndex();
        const auto list = PresetController::shared().presets();
        const std::optional<QString> marked =
            selected ? std::optional(list.at(selected->item)->name()) : std::optional<QString>();
        EXPECT_EQ(marked, shownByTiles);
        return marked;
    }
    QStringList tileOrder() {
        QStringList names;
        for (int index = 0; index < view().numberOfItems(); ++index) {
            names.append(view().item({0, index})->preset()->name());
        }
        return names;
    }

    UiTestEnvironment environment;
    QList<SignPresetPtr> presets;
    QSignalSpy stateSaves;
    QSignalSpy presetWrites;
    RecordingGridDelegate delegate;
    SignPresetCollectionViewController grid;
};

// One step of a lit-tile scenario.
struct Click {
    int position;
};
struct HotKey {
    // Without a position, the step sends a new preset that only shares the first preset's name, so
    // it is not in the list.
    std::optional<int> position;
}; // none: a preset that is not in the list
struct Deselect {};
struct Remove {
    std::optional<int> position;
}; // none: the menu was opened over empty space
struct Drop {
    int from;
    int to;
};
using Step = std::variant<Click, HotKey, Deselect, Remove, Drop>;

// order is the expected list after the steps, checked in the store, the file and the tiles; lit is
// the expected lit name, or none.
struct LitCase {
    const char* name;
    std::vector<Step> steps;
    QStringList order;
    std::optional<QString> lit;
};

void PrintTo(const LitCase& c, std::ostream* out) {
    *out << c.name;
}

class LitTileTest : public SignPresetCollectionViewControllerTest, public ::testing::WithParamInterface<LitCase> {};

TEST_P(LitTileTest, RingFollowsItsPreset) {
    // Dispatches each step to the helper for its alternative.
    for (const Step& step : GetParam().steps) {
        if (const auto* c = std::get_if<Click>(&step)) {
            click(c->position);
        } else if (const auto* h = std::get_if<HotKey>(&step)) {
            grid.hotKeySelected(h->position ? presets.at(*h->position) : makePreset(presets.first()->name()));
        } else if (std::holds_alternative<Deselect>(step)) {
            grid.deselectPreset();
        } else if (const auto* r = std::get_if<Remove>(&step)) {
            remove(r->position);
        } else if (const auto* d = std::get_if<Drop>(&step)) {
            drop(d->from, d->to);
        }
    }
    EXPECT_EQ(namesOf(PresetController::shared().presets()), GetParam().order);
    EXPECT_EQ(environment.presetNamesInFile(), GetParam().order);
    EXPECT_EQ(tileOrder(), GetParam().order);
    EXPECT_EQ(lit(), GetParam().lit);
}

// A named empty optional, so the table reads "lit: none".
const std::optional<QString> none;

// Worked examples: in removeBeforeTheLitPreset, C is lit at 2, removing index 0 shifts it to 1 and
// the ring stays on C. Drop{0, 4} on four tiles and Drop{1, 40} both move the tile to the end. A
// hot key for a same-named preset outside the list leaves A lit.
INSTANTIATE_TEST_SUITE_P(
    Grid, LitTileTest,
    ::testing::Values(LitCase{"firstClickLights", {Click{1}}, fourPresets, "B"},
                      LitCase{"clickOnAnotherTileMovesTheRing", {Click{0}, Click{2}}, fourPresets, "C"},
                      LitCase{"clickOnTheLitTileClearsTheRing", {Click{1}, Click{1}}, fourPresets, none},
                      LitCase{"thirdClickLightsAgain", {Click{1}, Click{1}, Click{1}}, fourPresets, "B"},
                      LitCase{"hotKeyOfASavedPreset", {Click{0}, HotKey{3}}, fourPresets, "D"},
                      LitCase{"hotKeyOfAPresetOutsideTheList", {Click{0}, HotKey{}}, fourPresets, "A"},
                      LitCase{"signOff", {Click{2}, Deselect{}}, fourPresets, none},
                      LitCase{"removeBeforeTheLitPreset", {Click{2}, Remove{0}}, {"B", "C", "D"}, "C"},
                      LitCase{"removeTheLitPreset", {Click{2}, Remove{2}}, {"A", "B", "D"}, none},
                      LitCase{"removeAfterTheLitPreset", {Click{1}, Remove{3}}, {"A", "B", "C"}, "B"},
                      LitCase{"removeWithNothingLit", {Remove{1}}, {"A", "C", "D"}, none},
                      LitCase{"removeOverEmptySpace", {Click{1}, Remove{}}, fourPresets, "B"},
                      LitCase{"removeEveryPreset", {Remove{0}, Remove{0}, Remove{0}, Remove{0}}, {}, none},
                      LitCase{"dropTheLitTile", {Click{0}, Drop{0, 2}}, {"B", "C", "A", "D"}, "A"},
                      LitCase{"dropAnotherTile", {Click{3}, Drop{0, 2}}, {"B", "C", "A", "D"}, "D"},
                      LitCase{"dropWithNothingLit", {Drop{1, 0}}, {"B", "A", "C", "D"}, none},
                      LitCase{"dropPastTheEndAppends", {Click{1}, Drop{0, 4}}, {"B", "C", "D", "A"}, "B"},
                      LitCase{"dropFarPastTheEndAppends", {Drop{1, 40}}, {"A", "C", "D", "B"}, none}),
    [](const auto& info) { return std::string(info.param.name); });

// The delegate is told with zero saves made, then the grid writes the state twice.
TEST_F(SignPresetCollectionViewControllerTest, ClickOnAnUnlitTileActivatesThenRecordsTwice) {
    click(2);
    EXPECT_EQ(delegate.calls, QStringList{"selected C"});
    // The main screen's activation is complete before the grid writes the document.
    EXPECT_EQ(delegate.savesAtSelection, 0);
    EXPECT_EQ(stateSaves.count(), 2);
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->isOn);
    ASSERT_TRUE(state->preset);
    EXPECT_EQ(state->preset->name(), "C");
    // The view's own selection is left empty; the lit preset is tracked by the controller, not by
    // view selection.
    EXPECT_TRUE(view().selectionIndexPaths().isEmpty());
}

// The second click on the lit tile reports off and saves once; the file keeps B as its preset with
// isOn false.
TEST_F(SignPresetCollectionViewControllerTest, ClickOnTheLitTileTurnsOffAndRecordsIsOnFalseOnce) {
    click(1);
    delegate.calls.clear();
    stateSaves.clear();

    click(1);

    EXPECT_EQ(delegate.calls, QStringList{"off"});
    EXPECT_EQ(stateSaves.count(), 1);
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->isOn);
    ASSERT_TRUE(state->preset);
    EXPECT_EQ(state->preset->name(), "B");
}

// Without a delegate, marking the tile and both state writes still happen.
TEST_F(SignPresetCollectionViewControllerTest, GridWithoutDelegateStillMarksAndRecords) {
    grid.setDelegate(nullptr);
    click(0);
    EXPECT_EQ(lit(), "A");
    EXPECT_EQ(stateSaves.count(), 2);
}

TEST_F(SignPresetCollectionViewControllerTest,
       RemovalWritesThePresetsOnceAndReportsTheUpdateButLeavesTheStateDocument) {
    click(0);
    stateSaves.clear();
    delegate.calls.clear();

    // Removing index 1 writes the preset list once, reports an update and leaves the state
    // document alone; contextualIndex is cleared afterwards.
    remove(1);
    EXPECT_EQ(presetWrites.count(), 1);
    EXPECT_EQ(delegate.calls, QStringList{"updated"});
    EXPECT_EQ(stateSaves.count(), 0);
    EXPECT_FALSE(grid.contextualIndex());

    // Remove over empty space writes nothing but still reports an update.
    remove(std::nullopt);
    EXPECT_EQ(presetWrites.count(), 1);
    EXPECT_EQ(delegate.calls, (QStringList{"updated", "updated"}));
}

TEST_F(SignPresetCollectionViewControllerTest, ContextMenuIsPresetOptionsWithRemove) {
    std::unique_ptr<QMenu> menu(grid.contextMenuForItem(&view(), nullptr, IndexPath{0, 2}));
    EXPECT_EQ(menu->title(), "Preset Options");
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Remove");
    EXPECT_TRUE(menu->actions().first()->shortcut().isEmpty());
    EXPECT_EQ(grid.contextualIndex(), (IndexPath{0, 2}));

    // A menu opened over empty space still has its one action and leaves no contextual index.
    std::unique_ptr<QMenu> overEmptySpace(grid.contextMenuForItem(&view(), nullptr, std::nullopt));
    EXPECT_EQ(overEmptySpace->actions().size(), 1);
    EXPECT_FALSE(grid.contextualIndex());
}

TEST_F(SignPresetCollectionViewControllerTest, DropMovesTheTileInOneWrite) {
    drop(0, 2);
    EXPECT_EQ(presetWrites.count(), 1);
    EXPECT_EQ(namesOf(PresetController::shared().presets()), (QStringList{"B", "C", "A", "D"}));
    // The same objects, only moved.
    EXPECT_EQ(PresetController::shared().presets().at(2), presets.at(0));
    EXPECT_EQ(stateSaves.count(), 0);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(SignPresetCollectionViewControllerTest, DraggedTileCarriesItsNameAsPlainText) {
    std::unique_ptr<QMimeData> data(grid.pasteboardWriterForItemAt(&view(), IndexPath{0, 3}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasText());
    EXPECT_EQ(data->text(), "D");
}

// The live preview reorders only the view; ending with IgnoreAction puts the tiles back and clears
// the drag state without any write.
TEST_F(SignPresetCollectionViewControllerTest, DragThatEndsWithoutDropRestoresTheListOrder) {
    grid.draggingSessionWillBeginAt(&view(), {IndexPath{0, 0}});
    EXPECT_EQ(grid.validateDrop(&view(), nullptr, IndexPath{0, 3}), Qt::MoveAction);
    // The live preview moves the tile in the view only.
    EXPECT_EQ(tileOrder(), (QStringList{"B", "C", "D", "A"}));
    EXPECT_EQ(namesOf(PresetController::shared().presets()), fourPresets);

    grid.draggingSessionEndedAt(&view(), Qt::IgnoreAction);
    EXPECT_EQ(tileOrder(), fourPresets);
    EXPECT_EQ(presetWrites.count(), 0);
    EXPECT_TRUE(grid.draggingIndexPaths().isEmpty());
    EXPECT_FALSE(grid.draggingItem());
}

// A preview target one past the last tile (index 4) puts the dragged tile in the last place.
TEST_F(SignPresetCollectionViewControllerTest, PreviewPastTheLastTileStopsAtTheLastPlace) {
    grid.draggingSessionWillBeginAt(&view(), {IndexPath{0, 1}});
    grid.validateDrop(&view(), nullptr, IndexPath{0, 4});
    EXPECT_EQ(tileOrder(), (QStringList{"A", "C", "D", "B"}));
    grid.draggingSessionEndedAt(&view(), Qt::IgnoreAction);
}

TEST_F(SignPresetCollectionViewControllerTest, DragsFromOutsideTheGridAreRefused) {
    // No drag was begun from the grid, so the drop is refused and nothing is written.
    EXPECT_EQ(grid.validateDrop(&view(), nullptr, IndexPath{0, 1}), Qt::IgnoreAction);
    EXPECT_FALSE(grid.acceptDrop(&view(), nullptr, IndexPath{0, 1}));
    EXPECT_EQ(presetWrites.count(), 0);

    // Text dragged in from another program is not even offered to the grid.
    QMimeData text;
    text.setText(QStringLiteral("B"));
    // An external text drag is sent straight to the view as a drag-enter event and must not be
    // accepted.
    QDragEnterEvent enter(QPoint(50, 50), Qt::MoveAction | Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(namesOf(PresetController::shared().presets()), fourPresets);
}

// Real mouse clicks: the first lights B, the second turns it off, and a click in the gap between
// tiles makes no delegate call.
TEST_F(SignPresetCollectionViewControllerTest, MouseClicksOnTilesLightAndDarken) {
    QWidget* scene = grid.view();
    scene->resize(330, 300);
    scene->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene));
    const QPoint centre = view().frameForItem({0, 1}).center();

    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(lit(), "B");
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(lit(), none);
    // Between two tiles nothing is hit.
    const QPoint gap((view().frameForItem({0, 0}).right() + view().frameForItem({0, 1}).left()) / 2, centre.y());
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, gap);
    EXPECT_EQ(lit(), none);
    EXPECT_EQ(delegate.calls, (QStringList{"selected B", "off"}));
}

/// A grid that notes each position it configures a tile for: what it draws.
class CountingGrid final : public SignPresetCollectionViewController {
public:
    void configureItem(SignPresetCollectionViewItem* item, const IndexPath& indexPath) override {
        configured.insert(indexPath.item);
        SignPresetCollectionViewController::configureItem(item, indexPath);
    }
    QSet<int> configured;
};

/// A grid of many presets on screen, in the height the main screen gives it (four rows).
class ShownGridTest : public ::testing::Test {
protected:
    // Saves count presets named P0, P1 and so on, then shows the grid at 330×550 and waits until
    // it is drawn.
    void show(int count) {
        QStringList names;
        for (int index = 0; index < count; ++index) {
            names.append(QStringLiteral("P%1").arg(index));
        }
        presets = environment.savePresets(names);
        scene = grid.view();
        scene->resize(330, 550);
        scene->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scene));
        // Laid out and drawn.
        ASSERT_TRUE(waitUntilIdle());
    }
    SignPresetCollectionView& view() { return *grid.collectionView(); }
    /// The positions drawn again because of `action`, once all it set off has been handled.
    QSet<int> drawnBy(const std::function<void()>& action) {
        // Idles first so redraws left over from earlier steps are not counted against the action.
        EXPECT_TRUE(waitUntilIdle());
        grid.configured.clear();
        action();
        EXPECT_TRUE(waitUntilIdle());
        return grid.configured;
    }

    UiTestEnvironment environment;
    QList<SignPresetPtr> presets;
    CountingGrid grid;
    QWidget* scene = nullptr;
};

// Only the tiles whose ring changed may be reconfigured and signalled: lighting 1 touches {1},
// moving to 10 touches {1, 10}, a hot key for 4 touches {4, 10}, and deselecting touches {4}. No
// reset or layout change is allowed.
TEST_F(ShownGridTest, ActivationDrawsOnlyTheTilesWhoseRingChanged) {
    show(30);
    QSignalSpy changed(grid.presetListModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(grid.presetListModel(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(grid.presetListModel(), &QAbstractItemModel::layoutChanged);
    // Expands each dataChanged top-left/bottom-right range into its rows, then clears the spy for
    // the next step.
    const auto changedRows = [&] {
        QSet<int> rows;
        for (const auto& arguments : std::as_const(changed)) {
            for (int row = arguments.at(0).toModelIndex().row(); row <= arguments.at(1).toModelIndex().row(); ++row) {
                rows.insert(row);
            }
        }
        changed.clear();
        return rows;
    };

    EXPECT_EQ(drawnBy([&] { grid.didSelectItemsAt(&view(), {IndexPath{0, 1}}); }), QSet<int>{1});
    EXPECT_EQ(changedRows(), QSet<int>{1});
    EXPECT_EQ(drawnBy([&] { grid.didSelectItemsAt(&view(), {IndexPath{0, 10}}); }), (QSet<int>{1, 10}));
    EXPECT_EQ(changedRows(), (QSet<int>{1, 10}));
    // A key or a request: the ring moves without drawing the tiles in between.
    EXPECT_EQ(drawnBy([&] { grid.hotKeySelected(presets.at(4)); }), (QSet<int>{4, 10}));
    EXPECT_EQ(changedRows(), (QSet<int>{4, 10}));
    EXPECT_EQ(drawnBy([&] { grid.deselectPreset(); }), QSet<int>{4});
    EXPECT_EQ(changedRows(), QSet<int>{4});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
}

// Each kind of outside change must reach the model as its own signal: an append as one insert, a
// removal as one remove, a single move as one move, while a full reversal becomes one reset.
TEST_F(ShownGridTest, ListChangesFromElsewhereArePassedOnRowByRow) {
    show(6);
    QSignalSpy inserted(grid.presetListModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(grid.presetListModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(grid.presetListModel(), &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(grid.presetListModel(), &QAbstractItemModel::modelReset);
    grid.hotKeySelected(presets.at(3));
    auto& store = PresetController::shared();

    auto list = store.presets();
    list.append(makePreset("Appended"));
    store.setPresets(list);
    EXPECT_EQ(inserted.count(), 1);
    list.removeAt(0);
    store.setPresets(list);
    EXPECT_EQ(removed.count(), 1);
    list.move(0, 4);
    store.setPresets(list);
    EXPECT_EQ(moved.count(), 1);
    std::reverse(list.begin(), list.end());
    store.setPresets(list);
    EXPECT_EQ(resets.count(), 1);

    // The model shows the list, and the ring stayed with its preset through all of it.
    EXPECT_EQ(view().numberOfItems(), list.size());
    for (int row = 0; row < list.size(); ++row) {
        EXPECT_EQ(view().item({0, row})->preset(), list.at(row));
        // After all four changes, only the tile holding P3 is on, wherever it ended up.
        EXPECT_EQ(view().item({0, row})->isOn(), list.at(row) == presets.at(3)) << row;
    }
    EXPECT_EQ(grid.selectedIndex(), (IndexPath{0, int(list.indexOf(presets.at(3)))}));
}

TEST_F(ShownGridTest, ScrollBarLeavesTheColumnsWhereTheyAre) {
    show(3);
    // One row, so the three tiles fit and no scroll bar shows yet.
    scene->resize(330, 160); // one row: the main screen's smallest grid
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_FALSE(view().verticalScrollBar()->isVisible());
    QList<QRect> before;
    for (int index = 0; index < 3; ++index) {
        before.append(view().frameForItem({0, index}));
    }

    auto list = PresetController::shared().presets();
    for (int index = 0; index < 20; ++index) {
        list.append(makePreset(QStringLiteral("More %1").arg(index)));
    }
    PresetController::shared().setPresets(list);
    ASSERT_TRUE(waitUntilIdle());

    // Twenty more presets bring the scroll bar, but the column count, the first row's frames and
    // the start of the next row stay where they were.
    ASSERT_TRUE(view().verticalScrollBar()->isVisible());
    EXPECT_EQ(view().columnCount(), 3);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(view().frameForItem({0, index}), before.at(index)) << index;
    }
    EXPECT_EQ(view().frameForItem({0, 3}).left(), before.at(0).left());
    // The bar keeps clear of the tiles.
    const QRect bar(view().verticalScrollBar()->mapTo(&view(), QPoint(0, 0)), view().verticalScrollBar()->size());
    const QRect lastColumn(view().viewport()->mapTo(&view(), before.at(2).topLeft()), before.at(2).size());
    EXPECT_GT(bar.left(), lastColumn.right());
}

// Tile 37 starts outside the viewport; lighting it by hot key must scroll it into view.
TEST_F(ShownGridTest, TileLitFromElsewhereIsScrolledIntoView) {
    show(40);
    const QRect viewport = view().viewport()->rect();
    ASSERT_FALSE(viewport.contains(view().frameForItem({0, 37})));
    grid.hotKeySelected(presets.at(37));
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewport.contains(view().frameForItem({0, 37})); }));
}

// Three columns: Right moves 0→1, Down moves 1→4 (one row is three tiles), Left moves 4→3.
TEST_F(ShownGridTest, KeyboardMovesAFocusRingAndLightsTheFocusedTile) {
    show(8);
    scene->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scene));
    view().clearFocus();
    view().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().hasFocus(); }));
    EXPECT_TRUE(view().showsFocusRing());
    ASSERT_EQ(view().currentIndex().row(), 0);

    QTest::keyClick(&view(), Qt::Key_Right);
    EXPECT_EQ(view().currentIndex().row(), 1);
    QTest::keyClick(&view(), Qt::Key_Down);
    EXPECT_EQ(view().currentIndex().row(), 4);
    QTest::keyClick(&view(), Qt::Key_Left);
    EXPECT_EQ(view().currentIndex().row(), 3);

    // The ring is drawn around the focused tile's cell, not around the others.
    const QImage image = view().viewport()->grab().toImage();
    const QRect focused = view().visualRect(view().currentIndex());
    const QRect other = view().visualRect(grid.presetListModel()->index(0));
    // Samples the pixel two pixels below the top of a cell at its centre, where the focus ring is
    // drawn; the focused cell must be light (>150) and tile 0's dark (<100).
    const auto ringPixel = [&](const QRect& cell) { return image.pixelColor(cell.center().x(), cell.top() + 2); };
    EXPECT_GT(ringPixel(focused).lightness(), 150);
    EXPECT_LT(ringPixel(other).lightness(), 100);

    // Space lights tile 3 and Return on the same tile turns it off; Up moves 3→0 and Enter lights
    // tile 0.
    QTest::keyClick(&view(), Qt::Key_Space);
    EXPECT_EQ(grid.selectedIndex(), (IndexPath{0, 3}));
    QTest::keyClick(&view(), Qt::Key_Return);
    EXPECT_FALSE(grid.selectedIndex());
    QTest::keyClick(&view(), Qt::Key_Up);
    QTest::keyClick(&view(), Qt::Key_Enter);
    EXPECT_EQ(grid.selectedIndex(), (IndexPath{0, 0}));

    // The menu key opens the focused tile's menu.
    QTest::keyClick(&view(), Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0)->text(), "Remove");
    EXPECT_EQ(grid.contextualIndex(), (IndexPath{0, 0}));
    menu->close();

    // A click hides the ring again; the keys go on from the clicked tile.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, view().frameForItem({0, 5}).center());
    EXPECT_FALSE(view().showsFocusRing());
    QTest::keyClick(&view(), Qt::Key_Right);
    EXPECT_EQ(view().currentIndex().row(), 6);
}

} // namespace
