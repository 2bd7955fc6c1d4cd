#pragma once

#include <QIcon>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <memory>

class QPainter;
class RPBorderlessSegmentedControl;

/// Draws one segment of a borderless tab bar: its image fitted and centred, as a shaded glyph.
class RPBorderlessSegmentedCell final {
public:
    /// Draws the segment's image into `frame`; a segment without an image draws nothing.
    void drawSegment(int segment, const QRectF& frame, QPainter& painter,
                     const RPBorderlessSegmentedControl& view) const;
    /// Where an image of `imageSize` goes in `frame`: fitted keeping its proportions, centred,
    /// one point lower, in whole points.
    static QRectF imageRect(const QSizeF& imageSize, const QRectF& frame);
};

/// An icon-only tab bar without bezel or background: one segment selected at a time, each
/// segment with an image and a tag. A click selects a segment and sends the action.
class RPBorderlessSegmentedControl final : public QWidget {
    Q_OBJECT
public:
    /// The size the images are drawn from; larger frames scale them up.
    static constexpr QSize imageSize{24, 24};

    explicit RPBorderlessSegmentedControl(QWidget* parent = nullptr);
    ~RPBorderlessSegmentedControl() override;

    const RPBorderlessSegmentedCell& cell() const { return *m_cell; }

    int segmentCount() const { return int(m_segments.size()); }
    void setSegmentCount(int count);
    QIcon imageForSegment(int segment) const;
    void setImage(const QIcon& image, int segment);
    int tagForSegment(int segment) const;
    void setTag(int tag, int segment);
    /// What the segment stands for, in words: what assistive technology reads for its image.
    QString labelForSegment(int segment) const;
    void setLabel(const QString& label, int segment);
    /// The width the owner gives each segment; drawing and hit-testing share the bar equally.
    void setWidth(qreal width, int segment);
    qreal widthForSegment(int segment) const;
    int selectedSegment() const { return m_selected; }
    void setSelectedSegment(int segment);
    bool isSelectedForSegment(int segment) const { return segment == m_selected; }

    /// The frame of segment i: i × (width ÷ n), 0, width ÷ n, height − 1.
    QRectF frameForSegment(int segment) const;
    /// Selects the segment and sends the action, as a click on it does.
    void performClick(int segment);

    QSize sizeHint() const override;

signals:
    /// The control's action: the user chose a segment.
    void actionTriggered(RPBorderlessSegmentedControl* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Segment {
        QIcon image;
        QString label;
        int tag = 0;
        qreal width = 0;
    };
    int segmentAt(const QPointF& point) const;

    std::unique_ptr<RPBorderlessSegmentedCell> m_cell;
    QList<Segment> m_segments;
    int m_selected = -1;
    int m_pressed = -1;
};
