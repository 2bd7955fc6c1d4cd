#include "AttributedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

AttributedLabel::AttributedLabel(QWidget* parent) : QWidget(parent) {
    m_document.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);
}

void AttributedLabel::setAttributedStringValue(const AttributedString& value) {
    m_value = value;
    rebuildDocument();
}

QFont AttributedLabel::fontAt(int position) const {
    const QTextBlock block = m_document.findBlock(position);
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        if (fragment.fragment().contains(position)) {
            return fragment.fragment().charFormat().font().resolve(m_document.defaultFont());
        }
    }
    return m_document.defaultFont();
}

QSize AttributedLabel::sizeHint() const {
    const QSizeF size = m_document.size();
    return {qCeil(size.width()), qCeil(size.height())};
}

void AttributedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Only whole lines show: a text too long for the label stops after its last full line.
    qreal shownHeight = 0;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = m_document.documentLayout()->blockBoundingRect(block).topLeft();
        for (int index = 0; index < layout->lineCount(); ++index) {
            const qreal bottom = origin.y() + layout->lineAt(index).rect().bottom();
            if (bottom > height()) {
                break;
            }
            shownHeight = bottom;
        }
    }
    painter.setClipRect(QRectF(0, 0, width(), std::max(shownHeight, qreal(1))));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    m_document.documentLayout()->draw(&painter, context);
}

void AttributedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_document.setTextWidth(width());
}

void AttributedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        rebuildDocument();
    }
}

void AttributedLabel::rebuildDocument() {
    m_document.clear();
    m_document.setDefaultFont(font());
    m_document.setTextWidth(width());

    QTextCursor cursor(&m_document);
    cursor.insertText(m_value.string);

    // The paragraph style covers the whole text, every paragraph of it.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat paragraph;
    paragraph.setAlignment(m_value.alignment);
    cursor.mergeBlockFormat(paragraph);

    const int length = int(m_value.string.size());
    for (const auto& run : m_value.fontRuns) {
        const int start = std::clamp(run.location, 0, length);
        const int end = std::clamp(run.location + run.length, start, length);
        if (start == end) {
            continue;
        }
        QTextCursor range(&m_document);
        range.setPosition(start);
        range.setPosition(end, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFont(run.font);
        range.mergeCharFormat(format);
    }
    updateGeometry();
    update();
}
