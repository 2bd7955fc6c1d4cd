#pragma once

#include <QScrollArea>

class QScrollBar;

/// The scroll view that holds the emoji page. Its vertical scroll bar is always shown, slim, and
/// floats over the right edge of the page instead of taking width from it, so the page is laid out
/// over the scroll view's whole width.
class PIEmojiScrollView final : public QScrollArea {
    Q_OBJECT
public:
    /// The floating bar's width, in points.
    static constexpr int scrollBarWidth = 8;

    explicit PIEmojiScrollView(QWidget* parent = nullptr);

    /// The bar on show; it drives the scroll area's own bar, which takes no room.
    QScrollBar* floatingScrollBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followScrollArea();
    void placeScrollBar();
    void updateScrollBarStyle();

    QScrollBar* m_bar;
};
