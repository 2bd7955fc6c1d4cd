// Drawing that follows the desktop's palette: template images and the selected segment.
#include "views/NamedImage.h"
#include "views/SegmentedControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace {

/// A desktop theme's palette: light text on a dark grey window, or the reverse.
QPalette themePalette(bool dark) {
    QPalette palette = QApplication::palette();
    const QColor window = dark ? QColor(0x35, 0x35, 0x35) : QColor(0xf6, 0xf5, 0xf4);
    const QColor text = dark ? QColor(0xee, 0xee, 0xec) : QColor(0x2e, 0x34, 0x36);
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) {
        palette.setColor(role, window);
    }
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(role, text);
    }
    palette.setColor(QPalette::Highlight, dark ? QColor(0x15, 0x53, 0x9e) : QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

/// Sets the application's palette for the test's span, as a platform theme does.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette) : m_saved(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ApplicationPalette() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

TEST(TemplateImage, IsDarkOnALightPaletteAndLightOnADarkOneAtEveryScale) {
    struct Case {
        const char* name;
        QPoint body; // a point of the body, in the 32-point image
    };
    const Case cases[] = {{"preferences-console", {25, 14}}, {"preferences-devices", {25, 20}}};
    for (const bool dark : {false, true}) {
        const QPalette palette = themePalette(dark);
        const ApplicationPalette applied(palette);
        const int window = palette.color(QPalette::Window).lightness();
        for (const Case& c : cases) {
            const QIcon icon = NamedImage::templateIcon(QString::fromLatin1(c.name));
            ASSERT_FALSE(icon.isNull()) << c.name;
            for (const qreal ratio : {1.0, 2.0}) {
                const QImage image = icon.pixmap(QSize(32, 32), ratio).toImage();
                ASSERT_EQ(image.size(), QSize(32, 32) * ratio) << c.name;
                const QColor body = image.pixelColor(c.body * ratio);
                EXPECT_EQ(body.alpha(), 255) << c.name;
                // The body is drawn in the text colour: far from the window behind it.
                EXPECT_GT(std::abs(body.lightness() - window), 150)
                    << c.name << (dark ? " dark" : " light") << " at " << ratio << ": " << body.name().toStdString();
                EXPECT_EQ(body.lightness() > 128, dark) << c.name;
            }
        }
    }
}

TEST(SegmentedControl, TheSelectedSegmentStandsOutOnLightAndDarkPalettes) {
    for (const bool dark : {false, true}) {
        const QPalette palette = themePalette(dark);
        SegmentedControl control({"Message", "IFTTT"});
        control.setPalette(palette);
        control.resize(200, 30);
        const QList<QAbstractButton*> segments = control.findChildren<QAbstractButton*>();
        ASSERT_EQ(segments.size(), 2);
        // The mean colour of a segment's inside, away from its border and its label's middle.
        const auto meanColor = [&](const QImage& image, const QAbstractButton* segment) {
            const QRect inside = segment->geometry().adjusted(4, 4, -4, -4);
            double red = 0, green = 0, blue = 0;
            int pixels = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                for (const int x : {inside.left(), inside.left() + 1, inside.right() - 1, inside.right()}) {
                    const QColor color = image.pixelColor(x, y);
                    red += color.redF();
                    green += color.greenF();
                    blue += color.blueF();
                    ++pixels;
                }
            }
            return std::array<double, 3>{red / pixels, green / pixels, blue / pixels};
        };
        for (const int selected : {0, 1}) {
            control.setSelectedSegment(selected);
            const QImage image = control.grab().toImage();
            const auto chosen = meanColor(image, segments.at(selected));
            const auto other = meanColor(image, segments.at(1 - selected));
            // The chosen one in the highlight colour (blue here), the other in the button's grey.
            EXPECT_GT(chosen[2], chosen[0] + 0.25) << (dark ? "dark" : "light") << " segment " << selected;
            EXPECT_NEAR(other[0], other[2], 0.05) << (dark ? "dark" : "light") << " segment " << 1 - selected;
        }
    }
}

} // namespace
