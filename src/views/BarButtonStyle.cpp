#include "views/BarButtonStyle.h"

namespace BarButtonStyle {

QString styleSheet() {
    // The ring's border is there, transparent, without the focus too, so the icon stays put.
    return QStringLiteral("QToolButton { background: transparent; border: 2px solid transparent; border-radius: 5px;"
                          " padding: 1px; }"
                          "QToolButton:hover { background: rgba(255, 255, 255, 40); }"
                          "QToolButton:pressed { background: rgba(0, 0, 0, 50); }"
                          "QToolButton:focus { border-color: rgba(255, 255, 255, 230); }");
}

} // namespace BarButtonStyle
