#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class PIEmojiPageView;

/// How a page of emoji buttons reports to the keyboard.
class PIEmojiPageViewDelegate {
public:
    virtual ~PIEmojiPageViewDelegate() = default;
    virtual void emojiPageView(PIEmojiPageView* page, const QString& didUseEmoji) = 0;
    virtual void emojiPageViewDidPressBackSpace(PIEmojiPageView* page) = 0;
};

/// One borderless emoji button: its title drawn in the colour emoji font, a soft highlight while
/// hovered, pressed or focused.
class PIEmojiButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PIEmojiButton(QWidget* parent = nullptr);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_tag = 0;
    bool m_hovered = false;
};

/// A grid of emoji buttons, row 0 at the top: `columns` buttons a row, the width left over spread
/// evenly with half a spacing at each outer edge.
class PIEmojiPageView final : public QWidget {
    Q_OBJECT
public:
    /// The tag of a back-space button.
    static constexpr int backSpaceTag = 10;

    PIEmojiPageView(const QRect& frame, const QSizeF& buttonSize, quint64 rows, quint64 columns,
                    QWidget* parent = nullptr);

    /// Replaces every button with one per text, in order.
    void setButtonTexts(const QStringList& texts);
    /// The button for index i, placed at its column and row.
    PIEmojiButton* createButtonAtIndex(quint64 index);
    void addToViewButton(PIEmojiButton* button);
    /// Left edge of a column and top edge of a row, before being made whole.
    qreal XMarginForButtonInColumn(quint64 column) const;
    qreal YMarginForButtonInRow(quint64 row) const;

    const QList<PIEmojiButton*>& buttons() const { return m_buttons; }
    quint64 columns() const { return m_columns; }
    quint64 rows() const { return m_rows; }
    QSizeF buttonSize() const { return m_buttonSize; }
    PIEmojiPageViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PIEmojiPageViewDelegate* delegate) { m_delegate = delegate; }

private:
    void emojiButtonPressed(PIEmojiButton* sender);

    QList<PIEmojiButton*> m_buttons;
    quint64 m_columns;
    quint64 m_rows;
    PIEmojiPageViewDelegate* m_delegate = nullptr; // not owned: the keyboard, which owns the page
    QSizeF m_buttonSize;
};
