#include "platform/autostart/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

const QString launcherName = QStringLiteral("kelvaro");
const QString fallbackApplicationId = QStringLiteral("kelvaro");
// Links followed to an entry's target at most; more is a loop.
constexpr int maximumLinkDepth = 32;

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

/// An entry is at most this large (the failure message says so too): a user's file of another
/// kind in its place is not read whole.
constexpr qint64 maximumEntrySize = 256 * 1024;
const QString mainGroup = QStringLiteral("[Desktop Entry]");
const QString hiddenKey = QStringLiteral("Hidden");
const QString gnomeEnabledKey = QStringLiteral("X-GNOME-Autostart-enabled");

/// The entry this program writes, marked as its own. Only a file that is exactly this (or the
/// same without the mark, as earlier versions wrote it) is rewritten or removed.
QString generatedEntry(const QString& exec, bool marked = true) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kelvaro\n"
                          "Exec=") +
           exec +
           QStringLiteral("\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n") +
           (marked ? QStringLiteral("X-Kelvaro-Generated=true\n") : QString());
}

/// The launcher's path made absolute and clean ("/.." is "/"), so that the session finds it
/// whatever its working folder.
QString absoluteLauncher(const QString& launcher) {
    QString path = QDir::cleanPath(QFileInfo(launcher).absoluteFilePath());
    while (path.startsWith(QStringLiteral("/../"))) {
        path.remove(0, 3);
    }
    return path == QStringLiteral("/..") ? QStringLiteral("/") : path;
}

/// The path an Exec value starts, when the value is exactly what execArgument makes of an
/// absolute path; none for anything else (a prefix, arguments, other quoting).
std::optional<QString> launcherOfExec(const QString& exec) {
    if (exec.size() < 2 || !exec.startsWith(u'"') || !exec.endsWith(u'"')) {
        return std::nullopt;
    }
    QString inner = exec.mid(1, exec.size() - 2);
    inner.replace(QStringLiteral("%%"), QStringLiteral("%"));
    inner.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    QString path;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == u'\\' && i + 1 < inner.size()) {
            ++i;
        }
        path += inner.at(i);
    }
    if (!path.startsWith(u'/') || execArgument(path) != exec) {
        return std::nullopt;
    }
    return path;
}

/// The bytes of a regular file of at most maximumEntrySize, or none.
std::optional<QByteArray> readRegularFile(const QString& path) {
    std::error_code error;
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) > maximumEntrySize ||
        error) {
        return std::nullopt;
    }
    QFile entry(path);
    if (!entry.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return entry.read(maximumEntrySize + 1);
}

/// Whether `contents` is an entry this program wrote and nobody changed since.
bool isGeneratedEntry(const QByteArray& contents) {
    const QString text = QString::fromUtf8(contents);
    static const QString execPrefix = QStringLiteral("\nExec=");
    const qsizetype start = text.indexOf(execPrefix);
    if (start < 0) {
        return false;
    }
    const qsizetype valueStart = start + execPrefix.size();
    const qsizetype end = text.indexOf(u'\n', valueStart);
    const std::optional<QString> launcher = launcherOfExec(text.mid(valueStart, end - valueStart));
    if (!launcher) {
        return false;
    }
    const QString exec = *execArgument(*launcher);
    return text == generatedEntry(exec) || text == generatedEntry(exec, false);
}

/// The key of a "key=value" line, or empty for any other line.
QString keyOfLine(const QString& line) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0 || line.trimmed().startsWith(u'#')) {
        return {};
    }
    return line.left(equals).trimmed();
}

/// `contents` with the standard keys set so that the session starts the entry or not; every
/// other line stays as it is. None when the text has no [Desktop Entry] group.
std::optional<QByteArray> switchedEntry(const QByteArray& contents, bool enabled) {
    QStringList lines = QString::fromUtf8(contents).split(u'\n');
    qsizetype groupStart = -1;
    qsizetype groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            if (groupStart >= 0) {
                groupEnd = i;
                break;
            }
            if (line == mainGroup) {
                groupStart = i;
            }
        }
    }
    if (groupStart < 0) {
        return std::nullopt;
    }
    const std::pair<QString, QString> settings[] = {
        {hiddenKey, enabled ? QStringLiteral("false") : QStringLiteral("true")},
        {gnomeEnabledKey, enabled ? QStringLiteral("true") : QStringLiteral("false")},
    };
    // New lines go after the group's last line that is not blank.
    qsizetype insertAt = groupEnd;
    while (insertAt > groupStart + 1 && lines.at(insertAt - 1).trimmed().isEmpty()) {
        --insertAt;
    }
    for (const auto& [key, value] : settings) {
        bool present = false;
        for (qsizetype i = groupStart + 1; i < groupEnd; ++i) {
            if (keyOfLine(lines.at(i)) == key) {
                lines[i] = key + u'=' + value;
                present = true;
            }
        }
        // Absent keys already mean "start it"; only switching off needs them.
        if (!present && !enabled) {
            lines.insert(insertAt, key + u'=' + value);
            ++insertAt;
            ++groupEnd;
        }
    }
    return lines.join(u'\n').toUtf8();
}

/// Writes `contents` to `path` through a temporary file and a rename.
bool writeEntry(const QString& path, const QByteArray& contents, QString* error) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("Cannot create the folder ") + QFileInfo(path).absolutePath();
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(contents);
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

/// Where an entry at `path` is really written: the final target when it is a link (a dangling
/// link's target included), else `path` itself.
QString writtenPath(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink() && depth < maximumLinkDepth; ++depth) {
        info.setFile(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

/// Reads the entry's "key=value" lines of its [Desktop Entry] group. Only regular files are read,
/// so a special file in its place cannot stall the caller.
std::optional<QHash<QString, QString>> readEntry(const QString& path) {
    const std::optional<QByteArray> contents = readRegularFile(path);
    if (!contents) {
        return std::nullopt;
    }
    QHash<QString, QString> values;
    bool inMainGroup = false;
    for (const QString& rawLine : QString::fromUtf8(*contents).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == mainGroup;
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
        return absoluteLauncher(besideProgram);
    }
    return absoluteLauncher(programFolder.filePath(QStringLiteral(KELVARO_LAUNCHER_FOLDER) + u'/' + launcherName));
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
    QString reason;
    const auto fail = [error, &reason] {
        if (error) {
            *error = reason;
        }
        return false;
    };
    const bool isLink = QFileInfo(path).isSymLink();
    // A link (into a dotfiles folder, say) stays a link: whatever changes, changes at its target.
    const QString target = isLink ? writtenPath(path) : path;

    if (QFileInfo::exists(target)) {
        const std::optional<QByteArray> contents = readRegularFile(target);
        if (!contents) {
            reason = QStringLiteral("The autostart entry is not a regular file of at most 256 KiB: ") + target;
            return fail();
        }
        if (isLink || !isGeneratedEntry(*contents)) {
            // The user's own entry, ours edited, or one the user placed: only its switch changes.
            const std::optional<QByteArray> switched = switchedEntry(*contents, enabled);
            if (!switched) {
                reason = QStringLiteral("The autostart entry has no [Desktop Entry] group: ") + target;
                return fail();
            }
            return *switched == *contents || writeEntry(target, *switched, &reason) || fail();
        }
        if (!enabled) {
            QFile entry(path);
            if (entry.remove()) {
                return true;
            }
            reason = entry.errorString();
            return fail();
        }
    } else if (!enabled) {
        return true; // nothing there for the session to start
    }

    const std::optional<QString> exec = execArgument(absoluteLauncher(launcher));
    if (!exec) {
        reason = QStringLiteral("The program's path cannot be written into a desktop entry.");
        return fail();
    }
    return writeEntry(target, generatedEntry(*exec).toUtf8(), &reason) || fail();
}

} // namespace LoginItem
