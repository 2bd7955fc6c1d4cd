#include "NamedImage.h"

#include <QFile>
#include <QHash>

static void initializeViewResources() {
    Q_INIT_RESOURCE(views);
}

namespace NamedImage {

QIcon icon(const QString& name) {
    static QHash<QString, QIcon> cache;
    static const bool initialized = [] {
        initializeViewResources();
        return true;
    }();
    Q_UNUSED(initialized);
    if (auto found = cache.constFind(name); found != cache.constEnd()) {
        return *found;
    }
    const QString path = QStringLiteral(":/images/%1.svg").arg(name);
    QIcon icon = QFile::exists(path) ? QIcon(path) : QIcon();
    cache.insert(name, icon);
    return icon;
}

} // namespace NamedImage
