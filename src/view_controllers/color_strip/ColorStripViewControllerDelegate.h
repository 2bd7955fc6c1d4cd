#pragma once

#include <QColor>
#include <QString>

class ViewController;

/// How the new-preset panel reports to its owner, the main screen. The panel holds its owner
/// weakly.
class ColorStripViewControllerDelegate {
public:
    virtual ~ColorStripViewControllerDelegate() = default;
    /// Make and save a new preset from the panel's colour, name and emoji.
    virtual void add(const QColor& color, const QString& name, const QString& emoji, ViewController* from) = 0;
    /// Hide the panel.
    virtual void colorStripViewControllerShouldBeClosed(ViewController* colorStripViewController) = 0;
    /// Preview a colour on the sign; nothing is recorded.
    virtual void color(const QColor& color, ViewController* selectedIn) = 0;
};
