#include "platform/foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

namespace {

constexpr auto kApplicationFolder = "Kelvaro";
constexpr auto kDefaultsFileName = "defaults.plist";
constexpr auto kSharedSupportFolder = "share/kelvaro";
// From libexec/kelvaro two levels lead to the prefix; the build tree's test programs sit two or
// three levels below its top.
constexpr int kSharedSupportSearchDepth = 3;

// The XDG rule: a variable that is unset, empty or relative is ignored in favour of the default.
QString xdgDirectory(const char* variable, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

} // namespace

namespace Paths {

QString configHome() {
    return xdgDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString dataHome() {
    return xdgDirectory("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString stateHome() {
    return xdgDirectory("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString runtimeDirectory() {
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    // Qt creates and checks a private (0700) folder when the variable is missing.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString applicationSupportDirectory() {
    return dataHome();
}

QString userDefaultsFile() {
    return configHome() + QLatin1Char('/') + QLatin1String(kApplicationFolder) + QLatin1Char('/') +
           QLatin1String(kDefaultsFileName);
}

QString crashReportsDirectory() {
    return stateHome() + QStringLiteral("/kelvaro/crashes");
}

QString autostartDirectory() {
    return configHome() + QStringLiteral("/autostart");
}

QString sharedSupportDirectory() {
    return sharedSupportDirectory(QCoreApplication::applicationDirPath());
}

QString sharedSupportDirectory(const QString& executableFolder) {
    if (executableFolder.isEmpty()) {
        return {};
    }
    QDir folder(executableFolder);
    for (int level = 0; level <= kSharedSupportSearchDepth; ++level) {
        const QString candidate = folder.absoluteFilePath(QLatin1String(kSharedSupportFolder));
        if (QFileInfo(candidate).isDir()) {
            return QDir::cleanPath(candidate);
        }
        if (!folder.cdUp()) {
            break;
        }
    }
    return {};
}

} // namespace Paths
