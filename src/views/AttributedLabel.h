#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

class QPainter;
class QTextLayout;

/// Text with a paragraph alignment and fonts applied to ranges of it (positions in UTF-16 code
/// units); the text outside every range keeps the label's own font.
struct AttributedString {
    struct FontRun {
        int location = 0;
        int length = 0;
        QFont font;
    };

    QString string;
    Qt::Alignment alignment = Qt::AlignLeft;
    QList<FontRun> fontRuns;
};

/// An attributed string broken into lines for a width. The lines stand on fixed baselines made
/// from the fonts that the text may hold (the first line has room for the tallest of them), so
/// two texts laid out with the same fonts line up whatever characters they hold. With a line limit, the last line ends
/// in "…" when the text goes on.
class AttributedTextLayout final {
public:
    /// `lineFonts`: fonts besides `baseFont` whose lines must fit the grid (those of the runs
    /// are added). `maximumLines` 0 means no limit.
    AttributedTextLayout(const AttributedString& value, const QFont& baseFont, qreal width, int maximumLines,
                         const QList<QFont>& lineFonts = {});
    ~AttributedTextLayout();
    AttributedTextLayout(const AttributedTextLayout&) = delete;
    AttributedTextLayout& operator=(const AttributedTextLayout&) = delete;

    int lineCount() const;
    /// The text shown on a line, "…" included.
    QString lineText(int line) const;
    /// Distance of a line's baseline from the top.
    qreal baseline(int line) const;
    /// Height of the lines shown.
    qreal height() const;
    /// Draws the lines with their top-left corner at `origin`, in `color` where no run says else.
    void draw(QPainter& painter, const QPointF& origin, const QColor& color) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    qreal m_ascent = 0;
    qreal m_descent = 0;
    qreal m_lineStep = 0;
};

/// A label that shows an attributed string, wrapping words to its width; lines that do not fit
/// its height (or its line limit) are left out, the last line shown ending in "…".
class AttributedLabel : public QWidget {
    Q_OBJECT
public:
    explicit AttributedLabel(QWidget* parent = nullptr);

    AttributedString attributedStringValue() const { return m_value; }
    void setAttributedStringValue(const AttributedString& value);
    /// The text shown, without attributes.
    QString stringValue() const { return m_value.string; }
    /// The font in which the character at `position` is drawn.
    QFont fontAt(int position) const;

    /// Fonts whose lines every line of the label is spaced for, so that labels line up.
    void setLineFonts(const QList<QFont>& fonts);
    QList<QFont> lineFonts() const { return m_lineFonts; }
    /// At most this many lines (0: as many as the height holds).
    void setMaximumLineCount(int count);
    int maximumLineCount() const { return m_maximumLines; }

    /// The lines as they are drawn at the label's size.
    std::unique_ptr<AttributedTextLayout> textLayout() const;
    /// Draws the label's text into `bounds` of another paint device (a view that paints tiles).
    void paintText(QPainter& painter, const QRectF& bounds, const QColor& color) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<AttributedTextLayout> textLayout(qreal width, qreal height) const;

    AttributedString m_value;
    QList<QFont> m_lineFonts;
    int m_maximumLines = 0;
};
