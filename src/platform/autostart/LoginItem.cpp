#include "LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

const QString launcherName = QStringLiteral("kelvaro");
const QString fallbackApplicationId = QStringLiteral("kelvaro");

QString autostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

/// One argument of an Exec line: quoted, with the characters that are special inside quotes
/// escaped, then the backslashes doubled again for the string value the line is, and % doubled
/// for the field codes. None for text that cannot stand on one line.
std::optional<QString> execArgument(const QString& argument) {
    for (const QChar character : argument) {
        if (character.category() == QChar::Other_Control) {
            return std::nullopt;
        }
    }
    QString quoted;
    for (const QChar character : argument) {
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\') {
            quoted += u'\\';
        }
        quoted += character;
    }
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

/// Reads the entry's "key=value" lines of its [Desktop Entry] group. Only regular files are read,
/// so a special file in its place cannot stall the caller.
std::optional<QHash<QString, QString>> readEntry(const QString& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), error)) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    QHash<QString, QString> values;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inMainGroup && equals > 0 && !line.startsWith(u'#')) {
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return values;
}

} // namespace

namespace LoginItem {

QString applicationId() {
    QString id = QGuiApplication::desktopFileName();
    if (id.endsWith(QStringLiteral(".desktop"))) {
        id.chop(QStringLiteral(".desktop").size());
    }
    return id.isEmpty() ? fallbackApplicationId : id;
}

QString entryPath(const QString& applicationId) {
    return autostartFolder() + u'/' + applicationId + QStringLiteral(".desktop");
}

QString launcherPath() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString besideProgram = programFolder.filePath(launcherName);
    if (QFileInfo(besideProgram).isExecutable()) {
        return besideProgram;
    }
    return QDir::cleanPath(programFolder.filePath(QStringLiteral(KELVARO_LAUNCHER_FOLDER) + u'/' + launcherName));
}

bool isEnabled(const QString& applicationId) {
    const auto entry = readEntry(entryPath(applicationId));
    if (!entry) {
        return false;
    }
    const auto isTrue = [](const QString& value) { return value.compare(QStringLiteral("true")) == 0; };
    const auto isFalse = [](const QString& value) { return value.compare(QStringLiteral("false")) == 0; };
    return !isTrue(entry->value(QStringLiteral("Hidden"))) &&
           !isFalse(entry->value(QStringLiteral("X-GNOME-Autostart-enabled")));
}

bool setEnabled(const QString& applicationId, bool enabled, const QString& launcher, QString* error) {
    const QString path = entryPath(applicationId);
    const auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    if (!enabled) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            return true;
        }
        QFile entry(path);
        return entry.remove() || fail(entry.errorString());
    }

    const std::optional<QString> exec = execArgument(launcher);
    if (!exec) {
        return fail(QStringLiteral("The program's path cannot be written into a desktop entry."));
    }
    if (!QDir().mkpath(autostartFolder())) {
        return fail(QStringLiteral("Cannot create the folder ") + autostartFolder());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(file.errorString());
    }
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Kelvaro\n"
                                            "Exec=") +
                             *exec +
                             QStringLiteral("\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n");
    file.write(contents.toUtf8());
    return file.commit() || fail(file.errorString());
}

} // namespace LoginItem
