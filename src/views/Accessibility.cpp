#include "views/Accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace {

const char* const roleProperty = "kelvaroAccessibleRole";

/// A widget with a role chosen for it.
class RoleInterface final : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::Role role() const override {
        const QAccessible::Role chosen = QAccessibleWidget::role();
        // A window that stands over another (onboarding over the main window) is a dialog.
        if (chosen == QAccessible::Window && widget()->windowType() == Qt::Dialog) {
            return QAccessible::Dialog;
        }
        return chosen;
    }

    QString text(QAccessible::Text text) const override {
        QString value = QAccessibleWidget::text(text);
        if (text == QAccessible::Name && value.isEmpty()) {
            if (const QAbstractButton* button = this->button()) {
                value = QString(button->text()).remove(QLatin1Char('&'));
            }
        }
        return value;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const QAbstractButton* button = this->button(); button != nullptr && button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
            if (role() == QAccessible::PageTab) {
                state.selectable = true;
                state.selected = button->isChecked();
            }
        }
        // Said as Qt says it of a button with a menu.
        state.hasPopup = state.hasPopup || menuButton() != nullptr;
        return state;
    }

    // Every action of a button does what Space does on it. Qt's own toggle only flips a checkable
    // button, without the click that its owner acts on, and its menu action does nothing on a tool
    // button whose menu opens at once.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        const QAbstractButton* button = this->button();
        if (button == nullptr || !widget()->isEnabled()) {
            return names;
        }
        if (menuButton() != nullptr) {
            names.prepend(showMenuAction());
            return names;
        }
        if (button->isCheckable()) {
            names.prepend(toggleAction());
        }
        names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        QAbstractButton* button = this->button();
        if (button == nullptr) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (QToolButton* menuButton = this->menuButton(); menuButton != nullptr && actionName == showMenuAction()) {
            // The menu runs a loop of its own until it closes: opened once the caller has its answer.
            if (menuButton->isEnabled()) {
                QMetaObject::invokeMethod(menuButton, &QToolButton::showMenu, Qt::QueuedConnection);
            }
            return;
        }
        if (actionName == pressAction() || (actionName == toggleAction() && button->isCheckable())) {
            if (button->isEnabled()) {
                button->click();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }
    /// A tool button whose menu opens at once, where a press means showing the menu.
    QToolButton* menuButton() const {
        auto* button = qobject_cast<QToolButton*>(widget());
        return button != nullptr && button->menu() != nullptr && button->popupMode() == QToolButton::InstantPopup
                   ? button
                   : nullptr;
    }
};

QAccessibleInterface* interfaceForChosenRole(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    bool isNumber = false;
    const int role = widget->property(roleProperty).toInt(&isNumber);
    return isNumber ? new RoleInterface(widget, static_cast<QAccessible::Role>(role)) : nullptr;
}

} // namespace

namespace Accessibility {

void setRole(QWidget* widget, QAccessible::Role role) {
    // Installing again does nothing; the factory is asked before Qt's own for every class.
    QAccessible::installFactory(&interfaceForChosenRole);
    widget->setProperty(roleProperty, static_cast<int>(role));
}

} // namespace Accessibility
