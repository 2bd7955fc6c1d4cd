#pragma once

#include <QString>

/// The look of the flat icon buttons on the red bars: only the white icon shows, over a faint
/// light square under the pointer and a faint dark one while pressed, with a clear white ring
/// while the button has the keyboard focus. The rules name the button's class only, so its
/// tooltip keeps the desktop's style.
namespace BarButtonStyle {

QString styleSheet();

} // namespace BarButtonStyle
