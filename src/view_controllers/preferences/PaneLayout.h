#pragma once

#include <QIcon>
#include <QMargins>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

/// The frame that the Console, Integrations, Account and Devices panes share: the same margins
/// and width, so that they line up as the window switches between them.
namespace PaneLayout {

inline constexpr QMargins margins{20, 20, 20, 20};
inline constexpr int minimumWidth = 480;

/// A pane's view, named for tests, titled and with the icon of its button, holding a column with
/// the shared margins and the pane's own spacing between its sections.
QVBoxLayout* makeView(const QString& objectName, const QString& title, const QIcon& icon, int spacing);

/// A bold heading that opens a section, added at the end of the column.
QLabel* addHeading(QVBoxLayout* layout, const QString& text);

} // namespace PaneLayout
