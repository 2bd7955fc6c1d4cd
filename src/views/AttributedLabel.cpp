/*
 * Lays out attributed text on a fixed grid of baselines and draws it in a widget.
 * AttributedTextLayout gathers every font the text may use (base, extra line fonts, run fonts) and
 * takes one ascent, one descent and a line step from them. It wraps the text with QTextLayout and,
 * when a line limit cuts the text short, rebuilds it with an ellipsis at the end. AttributedLabel
 * keeps the string, the line fonts and the limit, and builds a new layout for each paint and size
 * query. With no limit set, it lowers the line count until the layout fits its height.
 */
#include "views/AttributedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

namespace {

// Checked against the end of the elided text, so the mark is never doubled.
const QString ellipsis = QStringLiteral("\u2026");

QList<QTextLayout::FormatRange> formatRanges(const AttributedString& value, int length, const QFont& baseFont) {
    QList<QTextLayout::FormatRange> ranges;
    for (const auto& run : value.fontRuns) {
        // Runs are clamped into [0, length], and a run left empty is skipped; e.g. length 10 and a
        // run at 8 with length 5 gives start 8, length 2.
        const int start = std::clamp(run.location, 0, length);
        const int end = std::clamp(run.location + run.length, start, length);
        if (start == end) {
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        // Resolving against the base font fills every property the run leaves unset.
        range.format.setFont(run.font.resolve(baseFont));
        ranges.append(range);
    }
    return ranges;
}

/// Breaks the layout's text into lines of `width`, at most `maximumLines` (0: no limit); the
/// number of lines made.
int breakLines(QTextLayout& layout, qreal width, int maximumLines) {
    layout.beginLayout();
    int count = 0;
    // With maximumLines 0, only an invalid line from createLine, meaning the text is used up, ends
    // the loop.
    while (maximumLines == 0 || count < maximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count;
}

} // namespace

AttributedTextLayout::AttributedTextLayout(const AttributedString& value, const QFont& baseFont, qreal width,
                                           int maximumLines, const QList<QFont>& lineFonts) {
    // A width under 1 is raised to 1, so wrapping always gets a positive width.
    const qreal lineWidth = std::max(width, qreal(1));
    QList<QFont> fonts{baseFont};
    fonts += lineFonts;
    for (const auto& run : value.fontRuns) {
        fonts.append(run.font.resolve(baseFont));
    }
    // The largest ascent and descent over all fonts give the first baseline room for the tallest
    // font and every line room for the deepest descent.
    for (const QFont& font : std::as_const(fonts)) {
        const QFontMetricsF metrics(font);
        m_ascent = std::max(m_ascent, metrics.ascent());
        m_descent = std::max(m_descent, metrics.descent());
    }
    // Lines after the first usually hold the base font alone: they stand one base line below
    // the deepest descent of the line above.
    const QFontMetricsF baseMetrics(baseFont);
    // E.g. a deepest descent of 5, base ascent 12 and leading 1 give a step of 18, so baselines
    // fall at m_ascent, m_ascent + 18, m_ascent + 36.
    m_lineStep = m_descent + baseMetrics.ascent() + baseMetrics.leading();

    QString text = value.string;
    m_layout = std::make_unique<QTextLayout>(text, baseFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setFormats(formatRanges(value, int(text.size()), baseFont));
    int lines = breakLines(*m_layout, lineWidth, maximumLines);

    // Text can only remain when the limit was reached; it does when the last line ends before the
    // text's end.
    if (maximumLines > 0 && lines == maximumLines) {
        const QTextLine last = m_layout->lineAt(lines - 1);
        const int lastStart = last.textStart();
        if (lastStart + last.textLength() < text.size()) {
            // The text goes on past the last line: that line ends in an ellipsis instead.
            const QFontMetricsF metrics(baseFont);
            const QString rest = text.mid(lastStart);
            // The text from the last line's start onwards is elided to one line's width and joined
            // to the part before it.
            text = text.left(lastStart) + metrics.elidedText(rest, Qt::ElideRight, lineWidth);
            if (!text.endsWith(ellipsis)) {
                text += ellipsis;
            }
            // The new text is laid out again with the same runs, clamped to its new length, and
            // broken under the same limit.
            m_layout = std::make_unique<QTextLayout>(text, baseFont);
            m_layout->setTextOption(option);
            m_layout->setFormats(formatRanges(value, int(text.size()), baseFont));
            lines = breakLines(*m_layout, lineWidth, maximumLines);
        }
    }

    // Each line's top is its grid baseline minus the line's own ascent. Centred lines get half the
    // free width on the left (width 100, text 60: x is 20), and right-aligned lines get all of it
    // (x is 40).
    for (int index = 0; index < lines; ++index) {
        QTextLine line = m_layout->lineAt(index);
        qreal x = 0;
        if (value.alignment & Qt::AlignHCenter) {
            x = (lineWidth - line.naturalTextWidth()) / 2;
        } else if (value.alignment & Qt::AlignRight) {
            x = lineWidth - line.naturalTextWidth();
        }
        line.setPosition(QPointF(x, baseline(index) - line.ascent()));
    }
}

AttributedTextLayout::~AttributedTextLayout() = default;

int AttributedTextLayout::lineCount() const {
    return m_layout->lineCount();
}

QString AttributedTextLayout::lineText(int line) const {
    const QTextLine textLine = m_layout->lineAt(line);
    return textLine.isValid() ? m_layout->text().mid(textLine.textStart(), textLine.textLength()) : QString();
}

qreal AttributedTextLayout::baseline(int line) const {
    return m_ascent + line * m_lineStep;
}

qreal AttributedTextLayout::height() const {
    const int lines = lineCount();
    // An empty layout has height 0; otherwise it is the last baseline plus the grid's descent.
    return lines == 0 ? 0 : baseline(lines - 1) + m_descent;
}

void AttributedTextLayout::draw(QPainter& painter, const QPointF& origin, const QColor& color) const {
    painter.save();
    painter.setPen(color);
    m_layout->draw(&painter, origin);
    painter.restore();
}

AttributedLabel::AttributedLabel(QWidget* parent) : QWidget(parent) {}

void AttributedLabel::setAttributedStringValue(const AttributedString& value) {
    m_value = value;
    updateGeometry();
    update();
}

void AttributedLabel::setLineFonts(const QList<QFont>& fonts) {
    m_lineFonts = fonts;
    updateGeometry();
    update();
}

void AttributedLabel::setMaximumLineCount(int count) {
    // Negative counts become 0, the value for no limit.
    m_maximumLines = std::max(count, 0);
    updateGeometry();
    update();
}

QFont AttributedLabel::fontAt(int position) const {
    for (const auto& run : m_value.fontRuns) {
        // Where runs overlap, the first run holding the position wins; positions outside every run
        // use the widget's font.
        if (position >= run.location && position < run.location + run.length) {
            return run.font.resolve(font());
        }
    }
    return font();
}

std::unique_ptr<AttributedTextLayout> AttributedLabel::textLayout() const {
    return textLayout(width(), height());
}

std::unique_ptr<AttributedTextLayout> AttributedLabel::textLayout(qreal width, qreal height) const {
    auto layout = std::make_unique<AttributedTextLayout>(m_value, font(), width, m_maximumLines, m_lineFonts);
    // A set line limit is kept whatever the height; without one, a layout that already fits is
    // returned as it is.
    if (m_maximumLines > 0 || layout->height() <= height) {
        return layout;
    }
    // Only whole lines show: as many as the height holds, the last of them elided.
    int lines = layout->lineCount();
    // Each pass lays the text out again with one line fewer, so the new last line carries the
    // ellipsis. One line is kept even if it does not fit; e.g. 5 lines with room for 3 gives
    // passes with limits 4 and 3.
    while (lines > 1 && layout->height() > height) {
        --lines;
        layout = std::make_unique<AttributedTextLayout>(m_value, font(), width, lines, m_lineFonts);
    }
    return layout;
}

void AttributedLabel::paintText(QPainter& painter, const QRectF& bounds, const QColor& color) const {
    textLayout(bounds.width(), bounds.height())->draw(painter, bounds.topLeft(), color);
}

QSize AttributedLabel::sizeHint() const {
    // The hint keeps the current width and asks only for the height its lines need; at width 0 the
    // text is laid out at width 1.
    const AttributedTextLayout layout(m_value, font(), std::max(width(), 1), m_maximumLines, m_lineFonts);
    return {width(), qCeil(layout.height())};
}

void AttributedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The text is drawn in the palette colour of the widget's foreground role.
    paintText(painter, rect(), palette().color(foregroundRole()));
}
