#pragma once

#include <QLinearGradient>
#include <QWidget>
#include <optional>

/// The red gradient behind the window's title bar, running left to right.
class TitleBarBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit TitleBarBackgroundView(QWidget* parent = nullptr);

    /// The gradient drawn across the view: two colours, start point (0, 0.5), end point (1, 0.5)
    /// in the view's unit square.
    std::optional<QLinearGradient> gradientLayer() const { return m_gradientLayer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void createGradientLayer();

    std::optional<QLinearGradient> m_gradientLayer;
};
