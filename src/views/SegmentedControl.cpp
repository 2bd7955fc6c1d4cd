#include "views/SegmentedControl.h"

#include "views/Accessibility.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

/// One segment. The selected one is drawn in the palette's highlight colours, which every style
/// and theme sets apart from the window, so the choice shows on a dark desktop as on a light one.
class SegmentButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!isChecked()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStyleOptionButton option;
        initStyleOption(&option);
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        option.palette.setColor(QPalette::Button, option.palette.color(group, QPalette::Highlight));
        option.palette.setColor(QPalette::ButtonText, option.palette.color(group, QPalette::HighlightedText));
        QStylePainter painter(this);
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

} // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int index = 0; index < labels.size(); ++index) {
        auto* segment = new SegmentButton(this);
        // Read as Qt reads a checkable button, but a screen reader's action clicks the segment as
        // Space does; Qt's own would only check it, and the control reports clicks. Set before the
        // text: a change of text asks for the button's interface.
        Accessibility::setRole(segment, QAccessible::CheckBox);
        segment->setText(labels.at(index));
        segment->setObjectName(QStringLiteral("segment%1Button").arg(index));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        m_group->addButton(segment, index);
        layout->addWidget(segment);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this] { emit action(this); });
}

int SegmentedControl::segmentCount() const {
    return int(m_group->buttons().size());
}

int SegmentedControl::selectedSegment() const {
    return m_group->checkedId();
}

void SegmentedControl::setSelectedSegment(int segment) {
    if (QAbstractButton* button = m_group->button(segment)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; clearing needs it non-exclusive for a moment.
    m_group->setExclusive(false);
    for (QAbstractButton* button : m_group->buttons()) {
        button->setChecked(false);
    }
    m_group->setExclusive(true);
}
