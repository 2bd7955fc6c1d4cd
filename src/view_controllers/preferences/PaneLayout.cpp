/*
 * Builds the frame every preferences pane shares: an unparented widget holding a column with the
 * common margins and minimum width, plus bold headings added to that column.
 */
#include "view_controllers/preferences/PaneLayout.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace PaneLayout {

QVBoxLayout* makeView(const QString& objectName, const QString& title, const QIcon& icon, int spacing) {
    auto* view = new QWidget;
    view->setObjectName(objectName);
    view->setWindowTitle(title);
    view->setWindowIcon(icon);
    view->setMinimumWidth(minimumWidth);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    // Callers reach the new widget through the layout's parentWidget(), as addHeading does.
    return layout;
}

QLabel* addHeading(QVBoxLayout* layout, const QString& text) {
    auto* heading = new QLabel(text, layout->parentWidget());
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    return heading;
}

} // namespace PaneLayout
