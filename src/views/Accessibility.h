#pragma once

#include <QAccessible>

class QWidget;

/// What the application tells assistive technology beyond what Qt's own interfaces say: widgets
/// that stand for another role than their class has (our windows are frames, or dialogs when they
/// stand over another window; the preferences' pane buttons are page tabs in a page-tab list).
namespace Accessibility {

/// Gives the widget this role in place of its class's. A button keeps its checked state (a page
/// tab that is checked is also selected), and each of its actions (press, toggle, show menu) does
/// what Space does on it. Call it where the widget is made, before anything asks for its
/// interface (setting its accessible name does).
void setRole(QWidget* widget, QAccessible::Role role);

} // namespace Accessibility
