#include "IndexPath.h"
#include "LayerView.h"
#include "PresetController.h"
#include "QtPrinters.h"
#include "SignPresetCollectionView.h"
#include "SignPresetCollectionViewController.h"
#include "SignPresetCollectionViewItem.h"
#include "StateDocumentController.h"
#include "UiTestEnvironment.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <variant>

namespace {

const QStringList fourPresets{"A", "B", "C", "D"};

/// Records what the grid tells its delegate, with the number of state saves at that moment.
class RecordingGridDelegate final : public QObject, public SignPresetCollectionViewControllerDelegate {
public:
    explicit RecordingGridDelegate(QSignalSpy& saves) : m_saves(saves) {}
    void signTurnedOff(SignPresetCollectionViewController*) override { calls.append(QStringLiteral("off")); }
    void signPreset(const SignPresetPtr& preset, SignPresetCollectionViewController*) override {
        calls.append(QStringLiteral("selected ") + preset->name());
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

class GridTest : public ::testing::Test {
protected:
    GridTest()
        : stateSaves(&StateDocumentController::shared(), &StateDocumentController::stateChanged),
          presetWrites(&PresetController::shared(), &PresetController::presetsChanged), delegate(stateSaves) {
        presets = environment.savePresets(fourPresets);
        presetWrites.clear();
        grid.setDelegate(&delegate);
        grid.view();
    }

    SignPresetCollectionView& view() { return *grid.collectionView(); }
    void click(int position) { grid.didSelectItemsAt(&view(), {IndexPath{0, position}}); }
    void remove(std::optional<int> position) {
        std::unique_ptr<QMenu> menu(
            grid.collectionView(&view(), nullptr, position ? std::optional(IndexPath{0, *position}) : std::nullopt));
        menu->actions().first()->trigger();
    }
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

struct LitCase {
    const char* name;
    std::vector<Step> steps;
    QStringList order;
    std::optional<QString> lit;
};

void PrintTo(const LitCase& c, std::ostream* out) {
    *out << c.name;
}

class LitTileTest : public GridTest, public ::testing::WithParamInterface<LitCase> {};

TEST_P(LitTileTest, RingFollowsItsPreset) {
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

const std::optional<QString> none;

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

TEST_F(GridTest, ClickOnAnUnlitTileActivatesThenRecordsTwice) {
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
    EXPECT_TRUE(view().selectionIndexPaths().isEmpty());
}

TEST_F(GridTest, ClickOnTheLitTileTurnsOffAndRecordsIsOnFalseOnce) {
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

TEST_F(GridTest, GridWithoutDelegateStillMarksAndRecords) {
    grid.setDelegate(nullptr);
    click(0);
    EXPECT_EQ(lit(), "A");
    EXPECT_EQ(stateSaves.count(), 2);
}

TEST_F(GridTest, RemovalWritesThePresetsOnceAndReportsTheUpdateButLeavesTheStateDocument) {
    click(0);
    stateSaves.clear();
    delegate.calls.clear();

    remove(1);
    EXPECT_EQ(presetWrites.count(), 1);
    EXPECT_EQ(delegate.calls, QStringList{"updated"});
    EXPECT_EQ(stateSaves.count(), 0);
    EXPECT_FALSE(grid.contextualIndex());

    remove(std::nullopt);
    EXPECT_EQ(presetWrites.count(), 1);
    EXPECT_EQ(delegate.calls, (QStringList{"updated", "updated"}));
}

TEST_F(GridTest, ContextMenuIsPresetOptionsWithRemove) {
    std::unique_ptr<QMenu> menu(grid.collectionView(&view(), nullptr, IndexPath{0, 2}));
    EXPECT_EQ(menu->title(), "Preset Options");
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Remove");
    EXPECT_TRUE(menu->actions().first()->shortcut().isEmpty());
    EXPECT_EQ(grid.contextualIndex(), (IndexPath{0, 2}));

    std::unique_ptr<QMenu> overEmptySpace(grid.collectionView(&view(), nullptr, std::nullopt));
    EXPECT_EQ(overEmptySpace->actions().size(), 1);
    EXPECT_FALSE(grid.contextualIndex());
}

TEST_F(GridTest, DropMovesTheTileInOneWrite) {
    drop(0, 2);
    EXPECT_EQ(presetWrites.count(), 1);
    EXPECT_EQ(namesOf(PresetController::shared().presets()), (QStringList{"B", "C", "A", "D"}));
    // The same objects, only moved.
    EXPECT_EQ(PresetController::shared().presets().at(2), presets.at(0));
    EXPECT_EQ(stateSaves.count(), 0);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(GridTest, DraggedTileCarriesItsNameAsPlainText) {
    std::unique_ptr<QMimeData> data(grid.pasteboardWriterForItemAt(&view(), IndexPath{0, 3}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasText());
    EXPECT_EQ(data->text(), "D");
}

TEST_F(GridTest, DragThatEndsWithoutDropRestoresTheListOrder) {
    grid.draggingSessionWillBeginAt(&view(), {IndexPath{0, 0}});
    EXPECT_EQ(grid.validateDrop(&view(), nullptr, IndexPath{0, 3}), Qt::MoveAction);
    // The live preview moves the tile in the view only.
    EXPECT_EQ(tileOrder(), (QStringList{"B", "C", "D", "A"}));
    EXPECT_EQ(namesOf(PresetController::shared().presets()), fourPresets);

    grid.draggingSessionEndedAt(&view(), Qt::IgnoreAction);
    EXPECT_EQ(tileOrder(), fourPresets);
    EXPECT_EQ(presetWrites.count(), 0);
    EXPECT_TRUE(grid.draggingIndexPaths().isEmpty());
    EXPECT_EQ(grid.draggingItem(), nullptr);
}

TEST_F(GridTest, PreviewPastTheLastTileStopsAtTheLastPlace) {
    grid.draggingSessionWillBeginAt(&view(), {IndexPath{0, 1}});
    grid.validateDrop(&view(), nullptr, IndexPath{0, 4});
    EXPECT_EQ(tileOrder(), (QStringList{"A", "C", "D", "B"}));
    grid.draggingSessionEndedAt(&view(), Qt::IgnoreAction);
}

TEST_F(GridTest, DragsFromOutsideTheGridAreRefused) {
    EXPECT_EQ(grid.validateDrop(&view(), nullptr, IndexPath{0, 1}), Qt::IgnoreAction);
    EXPECT_FALSE(grid.acceptDrop(&view(), nullptr, IndexPath{0, 1}));
    EXPECT_EQ(presetWrites.count(), 0);

    // Text dragged in from another program is not even offered to the grid.
    QMimeData text;
    text.setText(QStringLiteral("B"));
    QDragEnterEvent enter(QPoint(50, 50), Qt::MoveAction | Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(namesOf(PresetController::shared().presets()), fourPresets);
}

TEST_F(GridTest, MouseClicksOnTilesLightAndDarken) {
    QWidget* scene = grid.view();
    scene->resize(330, 300);
    scene->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene));
    const QPoint centre = view().item({0, 1})->geometry().center();

    QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(lit(), "B");
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(lit(), none);
    EXPECT_EQ(delegate.calls, (QStringList{"selected B", "off"}));
}

} // namespace
