// Beside QSaveFile because the temporary needs a name of our own (<file>.saving-XXXXXX), so that what
// a killed write left is found and removed in the next run (DataFile), and a link must be followed
// only to a regular file, never written through to a device or FIFO: QSaveFile decides both itself.
#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kTemporaryInfix = ".saving-";
constexpr int kTemporaryRandomLength = 6;
constexpr int kMaximumNameAttempts = 100;
constexpr int kMaximumLinkDepth = 40;
constexpr mode_t kNewFileMode = 0666; // narrowed by the umask, as for any new file
constexpr mode_t kPermissionBits = 07777;
constexpr char kRandomCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

mode_t modeOf(QFileDevice::Permissions permissions) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission)) {
            mode |= bit;
        }
    }
    return mode;
}

// The file that is replaced: a link is followed to a regular file, or to where none is yet (a
// list kept elsewhere and linked in). A link to anything else (a device, a FIFO, a folder) is
// itself what is replaced, never what it points at.
QString replacedPath(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < kMaximumLinkDepth && info.isSymLink(); ++depth) {
        const QFileInfo target(info.symLinkTarget());
        if (target.exists() && !target.isFile()) {
            return info.filePath();
        }
        info = target;
    }
    return info.isSymLink() ? path : info.filePath();
}

} // namespace

bool isAtomicWriteTemporaryName(const QString& name, const QString& fileName) {
    const QString prefix = fileName + QLatin1String(kTemporaryInfix);
    if (name.size() != prefix.size() + kTemporaryRandomLength || !name.startsWith(prefix)) {
        return false;
    }
    const QStringView random = QStringView(name).right(kTemporaryRandomLength);
    return std::all_of(random.begin(), random.end(), [](QChar c) {
        return c.unicode() > 0 && c.unicode() < 0x80 && std::strchr(kRandomCharacters, c.toLatin1()) != nullptr;
    });
}

bool writeFileAtomically(const QString& path, const QByteArray& contents,
                         std::optional<QFileDevice::Permissions> permissions, QString* error,
                         AtomicWriteOptions options) {
    // Says why, in `error`; abandon() also removes the temporary file.
    const auto report = [error](int number) {
        if (error != nullptr) {
            *error = errnoText(number);
        }
        return false;
    };
    const QString target = options.testFlag(AtomicWriteOption::ReplaceLink) ? path : replacedPath(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::lstat(targetName.constData(), &existing) == 0 && S_ISREG(existing.st_mode);

    // A name of our own pattern beside the file, so that what a killed write leaves can be told apart.
    UniqueFd file;
    QByteArray temporary;
    for (int attempt = 0; attempt < kMaximumNameAttempts && !file; ++attempt) {
        QByteArray random(kTemporaryRandomLength, '\0');
        for (char& c : random) {
            c = kRandomCharacters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kRandomCharacters) - 1)];
        }
        temporary = targetName + kTemporaryInfix + random;
        file.reset(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode));
        if (!file && errno != EEXIST) {
            return report(errno);
        }
    }
    if (!file) {
        return report(EEXIST);
    }
    const auto abandon = [&temporary, &file, &report](int number) {
        file.reset();
        ::unlink(temporary.constData());
        return report(number);
    };
    const std::optional<mode_t> mode = permissions ? std::optional(modeOf(*permissions))
                                       : exists    ? std::optional(existing.st_mode & kPermissionBits)
                                                   : std::nullopt;
    if (mode && ::fchmod(file.get(), *mode) != 0) {
        return abandon(errno);
    }
    const auto size = static_cast<std::size_t>(contents.size());
    if (const Posix::Transfer written = Posix::writeAll(file.get(), contents.constData(), size);
        written.count != size) {
        // A write that took nothing without a failure still leaves the file short.
        return abandon(written.error != 0 ? written.error : EIO);
    }
    if (!options.testFlag(AtomicWriteOption::Cached) && ::fsync(file.get()) != 0) {
        return abandon(errno);
    }
    if (::close(file.release()) != 0) {
        return abandon(errno);
    }
    if (std::rename(temporary.constData(), targetName.constData()) != 0) {
        return abandon(errno);
    }
    if (options.testFlag(AtomicWriteOption::Cached)) {
        return true;
    }
    // The rename lives in the folder: until the folder is synced, a power loss may bring back the
    // old name or none. A file system that cannot sync a folder (EINVAL) keeps names its own way.
    const UniqueFd folder(
        ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder && ::fsync(folder.get()) != 0 && errno != EINVAL) {
        return report(errno);
    }
    return true;
}
