#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextDocument>
#include <QWidget>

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

/// A label that shows an attributed string, wrapping words to its width.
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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildDocument();

    AttributedString m_value;
    QTextDocument m_document;
};
