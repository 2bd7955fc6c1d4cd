#include "views/WidgetOwner.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each step hands the widget around; afterwards exactly one owner has deleted it, or none while a
// parent still holds it.
TEST(WidgetOwner, DeletesTheWidgetOnlyWhileItHasNoParent) {
    struct Case {
        const char* name;
        bool placed;         // put in a parent's layout
        bool takenOut;       // then given a null parent again
        bool widgetSurvives; // still there once the owner is gone (the parent keeps it)
    };
    const Case cases[] = {
        {"never placed", false, false, false},
        {"placed", true, false, true},
        {"placed and taken out again", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        auto* layout = new QVBoxLayout(&parent);
        QPointer<QWidget> widget = new QWidget;
        {
            WidgetOwner owner;
            owner.reset(widget);
            if (c.placed) {
                layout->addWidget(widget);
            }
            if (c.takenOut) {
                widget->setParent(nullptr);
            }
            EXPECT_EQ(owner.get(), widget.data());
        }
        EXPECT_EQ(!widget.isNull(), c.widgetSurvives);
    }
}

TEST(WidgetOwner, ForgetsAWidgetDeletedByItsParentOrByHand) {
    WidgetOwner placedOwner;
    auto parent = std::make_unique<QWidget>();
    auto* placed = new QWidget(parent.get());
    placedOwner.reset(placed);
    parent.reset();
    EXPECT_EQ(placedOwner.get(), nullptr);

    WidgetOwner unplacedOwner;
    auto* unplaced = new QWidget;
    unplacedOwner.reset(unplaced);
    delete unplaced;
    EXPECT_EQ(unplacedOwner.get(), nullptr);
    // Leaving the scope must not delete either widget a second time.
}

TEST(WidgetOwner, ResetLetsGoOfThePreviousWidget) {
    QPointer<QWidget> first = new QWidget;
    QWidget parent;
    QPointer<QWidget> kept = new QWidget(&parent);
    WidgetOwner owner;
    owner.reset(first);
    owner.reset(kept);
    EXPECT_TRUE(first.isNull()) << "an unplaced widget is deleted with its ownership";
    owner.reset();
    EXPECT_FALSE(kept.isNull()) << "a placed one stays with its parent";
    EXPECT_EQ(owner.get(), nullptr);
}

} // namespace
