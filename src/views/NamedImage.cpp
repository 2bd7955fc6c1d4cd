/*
 * Loads the application's SVG images from compiled resources by name and wraps each in a QIcon
 * backed by one of two engines: SvgIconEngine draws the picture as it is, while TemplateIconEngine
 * swaps its two template inks for the application palette's colours before drawing. Each public
 * function registers the resources once, reads a name's file once, and keeps the icon in its own
 * cache, so repeated calls return the same icon. Both engines keep rendered pixmaps in
 * QPixmapCache under keys built from the name, the size and whatever else changes the picture.
 */
#include "views/NamedImage.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in this file-scope function.
static void initializeViewResources() {
    Q_INIT_RESOURCE(views);
}

namespace {

constexpr auto templateBody = "#26272b";
constexpr auto templateDetail = "#ffffff";

void initializeResources() {
    // A function-local static is initialized once, thread-safely, so the resources are registered
    // on first use only.
    static const bool initialized = [] {
        initializeViewResources();
        return true;
    }();
    Q_UNUSED(initialized);
}

QString pathOf(const QString& name) {
    // For example "refresh" becomes ":/images/refresh.svg".
    return QStringLiteral(":/images/%1.svg").arg(name);
}

/// Renders a template image's SVG in the palette's colours, at any size.
class TemplateIconEngine final : public QIconEngine {
public:
    TemplateIconEngine(QString name, QByteArray source) : m_name(std::move(name)), m_source(std::move(source)) {}

    QIconEngine* clone() const override { return new TemplateIconEngine(m_name, m_source); }
    QString key() const override { return QStringLiteral("KelvaroTemplateIcon"); }
    QString iconName() override { return m_name; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Rendering in device pixels and tagging the ratio keeps the icon sharp: a 16×16 rect at
        // ratio 2 asks for a 32×32 pixmap drawn back into 16×16.
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) override {
        if (size.isEmpty()) {
            return {};
        }
        const QPalette palette = QGuiApplication::palette();
        // Only Disabled uses the disabled colour group; every other mode draws in the active
        // colours.
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        const QColor body = palette.color(group, QPalette::WindowText);
        const QColor detail = palette.color(group, QPalette::Window);
        // The colours are part of the key, so after a palette change the old pixmaps are not found
        // and the image is drawn again in the new colours.
        const QString cacheKey = QStringLiteral("kelvaro-template-%1-%2x%3-%4-%5")
                                     .arg(m_name)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(body.rgba())
                                     .arg(detail.rgba());
        QPixmap result;
        if (QPixmapCache::find(cacheKey, &result)) {
            return result;
        }
        // The replacement works on a copy, so m_source keeps the original inks for the next colour
        // pair; the inks are matched as literal text and written back as #rrggbb, without alpha.
        QByteArray svg = m_source;
        svg.replace(templateBody, body.name(QColor::HexRgb).toLatin1());
        svg.replace(templateDetail, detail.name(QColor::HexRgb).toLatin1());
        QBuffer buffer(&svg);
        QImageReader reader(&buffer, "svg");
        // A template is stretched to exactly the size asked for, unlike SvgIconEngine, which keeps
        // proportions.
        reader.setScaledSize(size);
        result = QPixmap::fromImage(reader.read());
        QPixmapCache::insert(cacheKey, result);
        return result;
    }

private:
    QString m_name;
    QByteArray m_source;
};

/// Draws an SVG image as Qt's own SVG icons draw it: within the size asked for, keeping its
/// proportions, and for another mode than Normal as the style makes it from the normal picture.
/// The image is parsed once for each size drawn, from text read once, with no icon plugin to load.
class SvgIconEngine final : public QIconEngine {
public:
    SvgIconEngine(QString name, QByteArray source) : m_name(std::move(name)), m_source(std::move(source)) {}

    QIconEngine* clone() const override { return new SvgIconEngine(m_name, m_source); }
    QString key() const override { return QStringLiteral("KelvaroSvgIcon"); }

    // The size is only known after rendering, because keeping proportions can give less than
    // asked: a 2:1 image asked for at 32×32 comes out 32×16.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap image = pixmap(size, mode, state);
        return image.isNull() ? QSize() : image.size();
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        QSize size = rect.size();
        if (painter->device() != nullptr) {
            // The size is taken in device pixels; drawPixmap then scales the result back into
            // rect.
            size *= painter->device()->devicePixelRatio();
        }
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QString cacheKey =
            QStringLiteral("kelvaro-icon-%1-%2x%3-%4").arg(m_name).arg(size.width()).arg(size.height()).arg(int(mode));
        QPixmap result;
        if (QPixmapCache::find(cacheKey, &result)) {
            return result;
        }
        if (mode == QIcon::Normal) {
            result = render(size);
        } else {
            // Other modes start from the Normal pixmap, itself cached, and let the style derive
            // their look; this needs a QApplication, and without one, or if the style returns
            // nothing, the normal picture stands.
            result = pixmap(size, QIcon::Normal, state);
            if (!result.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
                QStyleOption option(0);
                option.palette = QGuiApplication::palette();
                if (const QPixmap made = QApplication::style()->generatedIconPixmap(mode, result, &option);
                    !made.isNull()) {
                    result = made;
                }
            }
        }
        // Null results are not cached, so a failed render is tried again next time.
        if (!result.isNull()) {
            QPixmapCache::insert(cacheKey, result);
        }
        return result;
    }

private:
    QPixmap render(const QSize& size) const {
        QByteArray svg = m_source;
        QBuffer buffer(&svg);
        QImageReader reader(&buffer, "svg");
        // The SVG's natural size is scaled into the request with its proportions: 24×12 into 32×32
        // gives 32×16.
        QSize scaled = reader.size();
        if (!scaled.isNull()) {
            scaled.scale(size, Qt::KeepAspectRatio);
        }
        // An unknown natural size or an empty request yields a null pixmap rather than a read.
        if (scaled.isEmpty()) {
            return {};
        }
        reader.setScaledSize(scaled);
        return QPixmap::fromImage(reader.read());
    }

    QString m_name;
    QByteArray m_source;
};

} // namespace

namespace NamedImage {

QIcon icon(const QString& name) {
    static QHash<QString, QIcon> cache;
    initializeResources();
    if (auto found = cache.constFind(name); found != cache.constEnd()) {
        return *found;
    }
    QFile file(pathOf(name));
    // A missing or unreadable file gives a null QIcon, which is cached like any other, so the file
    // is not looked for again.
    QIcon icon = file.open(QIODevice::ReadOnly) ? QIcon(new SvgIconEngine(name, file.readAll())) : QIcon();
    cache.insert(name, icon);
    return icon;
}

QIcon templateIcon(const QString& name) {
    // This cache is separate from icon()'s, so one name can be both a plain icon and a template
    // icon.
    static QHash<QString, QIcon> cache;
    initializeResources();
    if (auto found = cache.constFind(name); found != cache.constEnd()) {
        return *found;
    }
    QFile file(pathOf(name));
    QIcon icon = file.open(QIODevice::ReadOnly) ? QIcon(new TemplateIconEngine(name, file.readAll())) : QIcon();
    cache.insert(name, icon);
    return icon;
}

} // namespace NamedImage
