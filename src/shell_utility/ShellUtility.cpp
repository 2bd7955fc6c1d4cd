/*
 * Locates the application's shell-utility pieces and installs or removes its link with POSIX
 * calls. The link's path comes from an environment variable or a fixed default, and the support
 * folder is searched relative to the executable's own folder. The link helpers work on the link
 * itself, never on what it points to. They turn a failing errno into a readable text through
 * systemError.
 */
#include "shell_utility/ShellUtility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char installationPathVariable[] = "KELVARO_COMMAND_INSTALLATION_PATH";
// Next to the executable in the build tree.
constexpr char buildTreeSupportFolder[] = "lib/kelvaro";

// Joins the caller's phrase, the system's message and the number; with error 2 the text ends in
// "(POSIX error 2)".
QString systemError(const QString& what, int error) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)) +
           QStringLiteral(" (POSIX error %1)").arg(error);
}

} // namespace

QString KelvaroCommandInstallationPath() {
    // An empty value counts as unset, the same as an absent variable.
    const QString configured = qEnvironmentVariable(installationPathVariable);
    return configured.isEmpty() ? QString::fromLatin1(ShellUtility::defaultInstallationPath) : configured;
}

namespace ShellUtility {

std::optional<QString> sharedSupportDirectory() {
    const QDir executableFolder(QCoreApplication::applicationDirPath());
    // The build-tree folder is tried first, so it wins when both folders exist.
    for (const char* candidate : {buildTreeSupportFolder, KELVARO_INSTALLED_SUPPORT_FOLDER}) {
        const QString folder = QDir::cleanPath(executableFolder.absoluteFilePath(QString::fromUtf8(candidate)));
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return std::nullopt;
}

bool createSymbolicLink(const QString& path, const QString& destination, QString* error) {
    const QByteArray linkPath = QFile::encodeName(path);
    // symlink stores the destination text as given, without checking that it exists, and fails
    // when `path` is already taken.
    if (::symlink(QFile::encodeName(destination).constData(), linkPath.constData()) != 0) {
        // errno is saved at once, because building the message calls functions that may change it.
        const int number = errno;
        if (error != nullptr) {
            *error = systemError(QStringLiteral("\"%1\" could not be linked to \"%2\"").arg(path, destination), number);
        }
        return false;
    }
    return true;
}

bool isSymbolicLinkTo(const QString& path, const QString& destination) {
    const QFileInfo link(path);
    if (!link.isSymLink()) {
        return false;
    }
    const QFileInfo target(link.symLinkTarget());
    const QFileInfo ours(destination);
    if (QDir::cleanPath(target.absoluteFilePath()) == QDir::cleanPath(ours.absoluteFilePath())) {
        return true;
    }
    // The same folder reached through another path (a linked parent folder); the file name
    // itself is compared as written, since "kelv" is a link to the launcher.
    const QString targetFolder = target.absoluteDir().canonicalPath();
    // An empty canonical path means the target's folder does not exist, so no match is possible.
    return !targetFolder.isEmpty() && target.fileName() == ours.fileName() &&
           targetFolder == ours.absoluteDir().canonicalPath();
}

bool removeItem(const QString& path, QString* error) {
    // unlink removes a link without following it, and fails on a folder.
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        const int number = errno;
        if (error != nullptr) {
            *error = systemError(QStringLiteral("\"%1\" could not be removed").arg(path), number);
        }
        return false;
    }
    return true;
}

} // namespace ShellUtility
