#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

/// A row of joined buttons of which at most one is selected. A click sends `action` with the
/// control; the selection can also be cleared from code (selectedSegment() is then -1).
class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int segmentCount() const;
    /// The selected segment, or -1 when none is.
    int selectedSegment() const;
    /// Selects a segment without sending the action; -1 or an index out of range selects none.
    void setSelectedSegment(int segment);

signals:
    /// The user chose a segment.
    void action(SegmentedControl* sender);

private:
    QButtonGroup* m_group;
};
