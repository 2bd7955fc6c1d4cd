// Reordering the grid as a user does it: a real drag from xdotool in the application's own window
// on a real X server (Xvfb, see run-under-xvfb.sh), a simulated sign on a pseudo-terminal and real
// files in temporary XDG folders.
#include "model/PresetController.h"
#include "tests/e2e/GridTest.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/SignPresetCollectionViewController.h"
#include "views/SignPresetCollectionView.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using e2e::patienceMs;

constexpr int pollIntervalMs = 10;

/// A pointer gesture in steps: each step's xdotool words, then a wait until the grid shows what
/// they did. A drag holds this process in its own event loop from the first move past the drag
/// distance until the button is released, so the steps run from that loop's timers and process
/// signals rather than from the test's code.
class Gesture final {
public:
    struct Step {
        QString what;
        QStringList words;
        std::function<bool()> done;
    };

    /// A step: its words (none to only wait) and what the grid shows once they are done.
    void add(const QString& what, const QStringList& words, std::function<bool()> done) {
        m_steps.append({what, words, std::move(done)});
    }
    /// Runs the steps in turn; an empty text once the last one is done, else what went wrong.
    QString run() {
        m_poll.setInterval(pollIntervalMs);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        QObject::connect(&m_xdotool, &QProcess::finished, [this](int exitCode, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || exitCode != 0) {
                finish("xdotool failed at: " + m_steps.at(m_index).what);
                return;
            }
            startWaiting();
        });
        QTimer::singleShot(0, [this] { startStep(); });
        if (!QTest::qWaitFor([this] { return m_finished; }, patienceMs * (int(m_steps.size()) + 1))) {
            return "the gesture did not end";
        }
        return m_failure;
    }

private:
    void startStep() {
        if (m_index >= m_steps.size()) {
            finish({});
            return;
        }
        const QStringList& words = m_steps.at(m_index).words;
        if (words.isEmpty()) {
            startWaiting();
        } else {
            m_xdotool.start(QStringLiteral("xdotool"), words);
        }
    }
    void startWaiting() {
        m_deadline.setRemainingTime(patienceMs);
        m_poll.start();
    }
    void poll() {
        if (m_steps.at(m_index).done()) {
            m_poll.stop();
            ++m_index;
            startStep();
        } else if (m_deadline.hasExpired()) {
            finish("the grid never showed: " + m_steps.at(m_index).what);
        }
    }
    void finish(const QString& failure) {
        m_poll.stop();
        m_failure = failure;
        m_finished = true;
    }

    QList<Step> m_steps;
    qsizetype m_index = 0;
    QProcess m_xdotool;
    QTimer m_poll;
    QDeadlineTimer m_deadline;
    QString m_failure;
    bool m_finished = false;
};

class GridDrag : public e2e::GridTest {
protected:
    void SetUp() override {
        for (int index = 0; index < presetCount; ++index) {
            names << QStringLiteral("P%1").arg(index);
        }
        ASSERT_NO_FATAL_FAILURE(launchWith(names));
    }
    /// The xdotool words that move the pointer to a point of the grid's visible area.
    QStringList to(QPoint point) { return e2e::at(grid().viewport(), point); }
    /// Where the dragged tile shows now; -1 outside a drag.
    int draggedTilePlace() {
        const auto place = controller().draggingItem();
        return place ? place->item : -1;
    }

    static constexpr int presetCount = 20;
    QStringList names;
};

} // namespace

TEST_F(GridDrag, ATileHeldAtTheBottomEdgeScrollsTheGridToRowsOutOfSight) {
    QScrollBar* bar = grid().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list fits: nothing to scroll to";
    ASSERT_EQ(bar->value(), 0);
    const QModelIndex first = grid().model()->index(0, 0);
    const QModelIndex last = grid().model()->index(presetCount - 1, 0);
    const QPoint start = grid().visualRect(first).center();
    // Where the last tile shows once the grid has scrolled to its end.
    const QPoint end = grid().visualRect(last).center() - QPoint(0, bar->maximum());
    const int bottomEdge = grid().viewport()->height() - 4;
    const int rowHeight = grid().gridSize().height();

    Gesture gesture;
    gesture.add("the drag begun",
                to(start) + QStringList{"mousedown", "1"} + to(start + QPoint(0, 10)) + to(start + QPoint(0, 20)),
                [&] { return draggedTilePlace() == 0; });
    gesture.add("the tile shown a row further down", to(start + QPoint(0, rowHeight)),
                [&] { return draggedTilePlace() > 0; });
    gesture.add("the grid scrolling", to({start.x(), bottomEdge}), [&] { return bar->value() > 0; });
    // Held still at the edge, the tile scrolls the grid on to its end.
    gesture.add("the grid at its end", {}, [&] { return bar->value() == bar->maximum(); });
    gesture.add("the tile shown in the last place", to({end.x(), end.y() + 10}) + to(end),
                [&] { return draggedTilePlace() == presetCount - 1; });
    gesture.add("the drag ended", QStringList{"mouseup", "1"}, [&] { return !controller().draggingItem(); });
    const QString failure = gesture.run();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return PresetController::shared().presets().size() == presetCount &&
                   PresetController::shared().presets().last()->name() == "P0";
        },
        patienceMs))
        << namesOf(PresetController::shared().presets()).join(' ').toStdString();
    QStringList expected = names.mid(1);
    expected << "P0";
    EXPECT_EQ(namesOf(PresetController::shared().presets()), expected);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the grid stays where the drop was";
}
