/*
 * A borderless tab bar with equal-width segments, each drawn only as its template image through
 * RPBorderlessSegmentedCell, plus a focus ring on the selected segment. Clicks, Left and Right
 * keys and the accessibility press action all go through performClick, which selects the segment
 * and emits actionTriggered. An accessibility factory, installed on first construction, exposes
 * the control as a page-tab list. Its children are per-segment interfaces, created lazily and
 * registered with QAccessible. Per-segment data lives in m_segments, and every accessor checks the
 * index, returning an empty value or doing nothing when it is out of range.
 */
#include "emoji_picker/RPBorderlessSegmentedControl.h"

#include "emoji_picker/DrawAsTemplate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {

// Images sit one point lower than centred, over the bar's bottom line.
constexpr qreal imageDrop = 1.0;
constexpr int preferredHeight = 28;
constexpr int preferredSegmentWidth = 32;

// CGRectIntegral: the smallest whole-number rectangle holding the given one.
QRectF integral(const QRectF& rect) {
    // For example, (0.5, 1.5, 20 × 20) gives left 0, top 1, right ceil(20.5) = 21 and bottom 22,
    // so (0, 1, 21 × 21).
    const qreal left = std::floor(rect.left());
    const qreal top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

/// One segment as assistive technology sees it: a page tab named by the segment's label, selected
/// while the segment is, pressed by its one action.
class SegmentAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(RPBorderlessSegmentedControl* control, int segment) : m_control(control), m_segment(segment) {}

    // The interface is valid only while the control exists and the segment is still below the
    // count; after the count shrinks it reports invalid rather than stale data.
    bool isValid() const override { return m_control != nullptr && m_segment < m_control->segmentCount(); }
    // Has no QObject of its own; the parent finds it through its registered id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_control); }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QString text(QAccessible::Text type) const override {
        // Only the Name text is given, taken from the label set with setLabel.
        return type == QAccessible::Name && isValid() ? m_control->labelForSegment(m_segment) : QString();
    }
    void setText(QAccessible::Text /*type*/, const QString& /*text*/) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect frame = m_control->frameForSegment(m_segment).toAlignedRect();
        // Assistive technology expects screen coordinates, so the segment frame is mapped to
        // global.
        return QRect(m_control->mapToGlobal(frame.topLeft()), frame.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = m_control->isSelectedForSegment(m_segment);
        // checked mirrors selected, so the tab's selection shows under either state.
        state.checked = state.selected;
        // Focus is reported on the selected segment only, matching focusChild.
        state.focused = state.selected && m_control->hasFocus();
        state.disabled = !m_control->isEnabled();
        state.invisible = !m_control->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && isValid()) {
            // Takes the same path as a mouse click: the segment is selected and actionTriggered is
            // emitted, and nothing happens while the control is disabled.
            m_control->performClick(m_segment);
        }
    }
    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

private:
    QPointer<RPBorderlessSegmentedControl> m_control;
    int m_segment;
};

/// The control as assistive technology sees it: a page-tab list with one page tab per segment.
class SegmentedControlAccessible final : public QAccessibleWidget {
public:
    explicit SegmentedControlAccessible(RPBorderlessSegmentedControl* control)
        : QAccessibleWidget(control, QAccessible::PageTabList) {}
    // Segment interfaces are registered by id, so they are deleted through QAccessible along with
    // this one.
    ~SegmentedControlAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_segments)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return control()->segmentCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // An existing interface is reused, so each segment keeps one registered id across queries.
        if (const auto found = m_segments.constFind(index); found != m_segments.constEnd()) {
            return QAccessible::accessibleInterface(*found);
        }
        auto* segment = new SegmentAccessible(control(), index);
        m_segments.insert(index, QAccessible::registerAccessibleInterface(segment));
        return segment;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_segments.constBegin(); it != m_segments.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                // A cached entry at or beyond a shrunken segment count is reported as not found.
                return it.key() < childCount() ? it.key() : -1;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int index = 0; index < childCount(); ++index) {
            // x and y are screen coordinates, compared with each segment's global rect.
            if (QAccessibleInterface* segment = child(index); segment->rect().contains(x, y)) {
                return segment;
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // With no selection (-1), child returns null, so no focus child is reported.
        return control()->hasFocus() ? child(control()->selectedSegment()) : nullptr;
    }

private:
    RPBorderlessSegmentedControl* control() const { return static_cast<RPBorderlessSegmentedControl*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_segments;
};

QAccessibleInterface* segmentedControlAccessible(const QString& className, QObject* object) {
    // Only this exact class name gets the custom interface; null lets Qt fall back to its other
    // factories.
    if (className == QLatin1String("RPBorderlessSegmentedControl") && object != nullptr && object->isWidgetType()) {
        return new SegmentedControlAccessible(static_cast<RPBorderlessSegmentedControl*>(object));
    }
    return nullptr;
}

} // namespace

QRectF RPBorderlessSegmentedCell::imageRect(const QSizeF& imageSize, const QRectF& frame) {
    QSizeF fitted;
    // Fits the image inside the frame, keeping its aspect ratio. A 20 × 16 image (1.25) in a 60 ×
    // 27 frame (about 2.22) is limited by height: 33.75 × 27, with x = 13.125 and y = 0 + 1 drop,
    // made whole as (13, 1, 34 × 27).
    const qreal imageAspect = imageSize.width() / imageSize.height();
    const qreal frameAspect = frame.width() / frame.height();
    if (imageAspect > frameAspect) {
        fitted = QSizeF(frame.width(), frame.width() / imageAspect);
    } else {
        fitted = QSizeF(frame.height() * imageAspect, frame.height());
    }
    const qreal x = frame.x() + (frame.width() - fitted.width()) * 0.5;
    const qreal y = frame.y() + (frame.height() - fitted.height()) * 0.5 + imageDrop;
    return integral(QRectF(QPointF(x, y), fitted));
}

void RPBorderlessSegmentedCell::drawSegment(int segment, const QRectF& frame, QPainter& painter,
                                            const RPBorderlessSegmentedControl& view) const {
    const QIcon image = view.imageForSegment(segment);
    if (image.isNull() || frame.isEmpty()) {
        return;
    }
    const QList<QSize> sizes = image.availableSizes();
    // An icon that reports no sizes is measured as imageSize.
    const QSizeF size = sizes.isEmpty() ? QSizeF(RPBorderlessSegmentedControl::imageSize) : QSizeF(sizes.first());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawAsTemplate(painter, image, imageRect(size, frame), &view, view.isSelectedForSegment(segment), view.isEnabled());
}

RPBorderlessSegmentedControl::RPBorderlessSegmentedControl(QWidget* parent)
    : QWidget(parent), m_cell(std::make_unique<RPBorderlessSegmentedCell>()) {
    // The factory is installed only once per process, on the first construction.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(segmentedControlAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setObjectName(QStringLiteral("segmentsBar"));
    setFocusPolicy(Qt::StrongFocus);
    // The height is fixed while the width expands, so segments stretch with the bar.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

RPBorderlessSegmentedControl::~RPBorderlessSegmentedControl() = default;

void RPBorderlessSegmentedControl::setSegmentCount(int count) {
    // A negative count clamps to zero, and a selection past the new end is cleared to -1.
    m_segments.resize(std::max(count, 0));
    if (m_selected >= segmentCount()) {
        m_selected = -1;
    }
    update();
}

QIcon RPBorderlessSegmentedControl::imageForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).image : QIcon();
}

void RPBorderlessSegmentedControl::setImage(const QIcon& image, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment].image = image;
        update();
    }
}

int RPBorderlessSegmentedControl::tagForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).tag : 0;
}

void RPBorderlessSegmentedControl::setTag(int tag, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment].tag = tag;
    }
}

QString RPBorderlessSegmentedControl::labelForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).label : QString();
}

void RPBorderlessSegmentedControl::setLabel(const QString& label, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment].label = label;
    }
}

void RPBorderlessSegmentedControl::setWidth(qreal width, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment].width = width;
    }
}

qreal RPBorderlessSegmentedControl::widthForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).width : 0;
}

void RPBorderlessSegmentedControl::setSelectedSegment(int segment) {
    // An out-of-range index clears the selection to -1.
    const int selected = segment >= 0 && segment < segmentCount() ? segment : -1;
    const bool changed = selected != m_selected;
    m_selected = selected;
    update();
    // Accessibility events are sent only when a real segment becomes selected; the child number
    // matches SegmentedControlAccessible::child.
    if (changed && selected >= 0 && QAccessible::isActive()) {
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(selected);
        QAccessible::updateAccessibility(&selection);
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(selected);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

QRectF RPBorderlessSegmentedControl::frameForSegment(int segment) const {
    if (segmentCount() == 0) {
        return {};
    }
    // The width is split evenly: 300 wide over 6 segments puts segment 2 at x 100 with width 50.
    // One pixel is left off the bottom.
    const qreal width = qreal(this->width()) / segmentCount();
    return QRectF(segment * width, 0, width, height() - 1);
}

QSize RPBorderlessSegmentedControl::sizeHint() const {
    // For example, 6 segments give 192 × 28, and zero segments still give one segment's width, 32.
    return QSize(preferredSegmentWidth * std::max(segmentCount(), 1), preferredHeight);
}

void RPBorderlessSegmentedControl::paintEvent(QPaintEvent* /*event*/) {
    // No bezel and no background: only the segments' glyphs.
    QPainter painter(this);
    for (int segment = 0; segment < segmentCount(); ++segment) {
        m_cell->drawSegment(segment, frameForSegment(segment), painter, *this);
    }
    if (hasFocus()) {
        // Keyboard users see which tab the arrow keys move from.
        const QRectF frame = frameForSegment(m_selected).adjusted(2, 1, -2, 0);
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidthF(1.5);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(frame, 4, 4);
    }
}

int RPBorderlessSegmentedControl::segmentAt(const QPointF& point) const {
    if (segmentCount() == 0 || !rect().contains(point.toPoint())) {
        return -1;
    }
    // At width 300 with 6 segments, x 149 gives 149 / 50, so segment 2; the clamp keeps rounding
    // at the edges in range.
    const int segment = int(point.x() / (qreal(width()) / segmentCount()));
    return std::min(std::max(segment, 0), segmentCount() - 1);
}

void RPBorderlessSegmentedControl::performClick(int segment) {
    // A disabled control ignores clicks, keys and accessibility presses alike.
    if (segment < 0 || segment >= segmentCount() || !isEnabled()) {
        return;
    }
    setSelectedSegment(segment);
    emit actionTriggered(this);
}

void RPBorderlessSegmentedControl::mousePressEvent(QMouseEvent* event) {
    // A press only records the segment; selection waits for the release.
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
}

void RPBorderlessSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = m_pressed;
    m_pressed = -1;
    // A click counts only if the release lands on the segment that was pressed, so dragging off
    // cancels it.
    if (event->button() == Qt::LeftButton && pressed >= 0 && segmentAt(event->position()) == pressed) {
        performClick(pressed);
    }
}

void RPBorderlessSegmentedControl::keyPressEvent(QKeyEvent* event) {
    if (segmentCount() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // There is no wrap-around at either end; those keys and all others go to QWidget. With no
    // selection (-1), Right selects segment 0.
    if (event->key() == Qt::Key_Left && m_selected > 0) {
        performClick(m_selected - 1);
    } else if (event->key() == Qt::Key_Right && m_selected < segmentCount() - 1) {
        performClick(m_selected + 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}
