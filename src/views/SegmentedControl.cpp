#include "SegmentedControl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int index = 0; index < labels.size(); ++index) {
        auto* segment = new QPushButton(labels.at(index), this);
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
