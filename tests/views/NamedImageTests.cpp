// The application's own images: drawn as Qt's SVG icons draw the same files, in every mode.
#include "views/NamedImage.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

// Compares every SVG under :/images with a QIcon loaded straight from the same file, at five
// sizes, two device pixel ratios and four modes. Any difference in pixels, image size or
// actualSize fails for that name, size, scale and mode, and SCOPED_TRACE tags each failure with
// the name.
TEST(NamedImage, DrawsEachImageAsQtsOwnSvgIconAtEverySizeModeAndScale) {
    ASSERT_FALSE(NamedImage::icon(QStringLiteral("kelvaro")).isNull());
    const QStringList files = QDir(QStringLiteral(":/images")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    ASSERT_GE(files.size(), 6);
    // An unknown name yields a null icon rather than a fallback image.
    EXPECT_TRUE(NamedImage::icon(QStringLiteral("no-such-image")).isNull());

    for (const QString& file : files) {
        // The lookup name is the file name without its four-character .svg suffix.
        const QString name = file.chopped(4);
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = NamedImage::icon(name);
        const QIcon reference(QStringLiteral(":/images/") + file);
        ASSERT_FALSE(icon.isNull());
        // Equal cache keys show that a second lookup of the same name returns the same icon.
        EXPECT_EQ(NamedImage::icon(name).cacheKey(), icon.cacheKey()) << "one icon per name";
        // Square and not, as buttons, labels and the window's icon ask for them.
        for (const QSize size : {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(40, 24), QSize(24, 40)}) {
            for (const qreal ratio : {1.0, 2.0}) {
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled, QIcon::Selected}) {
                    const QImage drawn = icon.pixmap(size, ratio, mode).toImage();
                    const QImage expected = reference.pixmap(size, ratio, mode).toImage();
                    ASSERT_FALSE(expected.isNull());
                    EXPECT_EQ(drawn.size(), expected.size()) << size.width() << "x" << size.height() << " @" << ratio;
                    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                              expected.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                        << size.width() << "x" << size.height() << " @" << ratio << " mode " << mode;
                    EXPECT_EQ(icon.actualSize(size, mode), reference.actualSize(size, mode));
                }
            }
        }
    }
}
