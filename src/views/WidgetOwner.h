#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

/// Owns a widget for as long as the widget has no parent widget. Placing it in another widget hands
/// it over to that widget (Qt deletes children with their parent); taking it out again (a null
/// parent) hands it back. So a widget has one owner at a time, and this owner deletes it only while
/// it is its own. A widget deleted by someone else is simply gone.
class WidgetOwner final : public QObject {
public:
    WidgetOwner() = default;
    ~WidgetOwner() override;
    WidgetOwner(const WidgetOwner&) = delete;
    WidgetOwner& operator=(const WidgetOwner&) = delete;

    /// The widget, or null once it was deleted (by this owner, its parent or anyone else).
    QWidget* get() const { return m_widget; }
    /// Takes `widget` (unless it already has a parent); a previous widget is let go of as when
    /// this owner is destroyed.
    void reset(QWidget* widget = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();
    void followParent();

    QPointer<QWidget> m_widget;
    std::unique_ptr<QWidget> m_owned;
};
