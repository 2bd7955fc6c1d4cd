/*
 * Protects the program's data files from whatever may stand at their paths. readRegularFile checks
 * the kind and size of the file before opening it and again on the open descriptor, and reads at
 * most one byte past the limit. keepAside moves a bad file to a numbered name and never overwrites
 * an earlier backup. removeAbandonedTemporaries deletes only the regular files left by interrupted
 * atomic writes. All three pass paths through QFile::encodeName and report failures as strerror
 * texts.
 */
#include "platform/foundation/DataFile.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kUnreadableSuffix = ".unreadable";
// Numbered backups beyond this many are not looked for; by then something else is wrong.
constexpr int kMaximumBackups = 10000;
// The largest piece asked of one read; the last piece is cut down to the room left before the
// limit plus one.
constexpr qsizetype kReadChunk = 64 * 1024;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString sizeLimitText(qint64 maximumSize) {
    return QStringLiteral("it is larger than %1 bytes").arg(maximumSize);
}

// Renames without ever replacing what is at `to`: EEXIST when something is there.
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    // RENAME_NOREPLACE makes the existence check and the rename a single step, so nothing created
    // at `to` in the meantime is overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only EINVAL and ENOSYS mean the flag is unsupported and lead to the fallback; any other
    // failure, EEXIST included, is returned as it is.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system that cannot refuse to replace: look first.
    struct stat status {};
    // lstat does not follow links, so a dangling link at `to` still counts as a taken name.
    if (::lstat(to.constData(), &status) == 0) {
        return EEXIST;
    }
    return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

namespace DataFile {

ReadResult readRegularFile(const QString& path, qint64 maximumSize) {
    ReadResult result;
    const QByteArray encoded = QFile::encodeName(path);
    const auto unreadable = [&result](const QString& reason) {
        result.status = ReadResult::Status::Unreadable;
        result.reason = reason;
        return result;
    };
    // Looked at before it is opened, so that no device or FIFO is ever opened; checked again on
    // the open descriptor in case it was swapped in between.
    struct stat status {};
    // stat follows links, so a link to a regular file is read through. A dangling link gives
    // ENOENT, which leaves the result Missing with empty contents.
    if (::stat(encoded.constData(), &status) != 0) {
        if (errno == ENOENT) {
            return result;
        }
        return unreadable(errnoText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return unreadable(QStringLiteral("it is not a regular file"));
    }
    if (status.st_size > maximumSize) {
        return unreadable(sizeLimitText(maximumSize));
    }
    // O_NONBLOCK stops the open from waiting on a FIFO swapped in after the stat. O_NOCTTY stops a
    // terminal from becoming the controlling one.
    const UniqueFd file(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) {
            return result;
        }
        return unreadable(errnoText(errno));
    }
    // The open descriptor's own kind decides what is read, whatever the path pointed at a moment
    // earlier.
    if (::fstat(file.get(), &status) != 0) {
        return unreadable(errnoText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return unreadable(QStringLiteral("it is not a regular file"));
    }
    // The file may grow while it is read: never take more than the limit.
    QByteArray contents;
    // The reservation follows the size fstat saw; the loop below, not this number, decides how
    // much is read.
    contents.reserve(static_cast<qsizetype>(status.st_size));
    for (;;) {
        // Each piece is at most the room left up to maximumSize + 1 bytes, so a file over the
        // limit shows up as one extra byte. Example: with a limit of 100 and an empty buffer, the
        // piece is min(65536, 101) = 101; if all 101 bytes come back, the size exceeds 100 and the
        // file is unreadable.
        const qsizetype chunk = std::min<qsizetype>(kReadChunk, maximumSize + 1 - contents.size());
        const qsizetype before = contents.size();
        contents.resize(before + chunk);
        const Posix::Transfer transfer =
            Posix::readAll(file.get(), contents.data() + before, static_cast<size_t>(chunk));
        // Shrinks the buffer back to the bytes actually transferred before the error and limit
        // checks look at it.
        contents.resize(before + static_cast<qsizetype>(transfer.count));
        if (transfer.error != 0) {
            return unreadable(errnoText(transfer.error));
        }
        if (contents.size() > maximumSize) {
            return unreadable(sizeLimitText(maximumSize));
        }
        // A piece that comes back shorter than asked is taken as the end of the file.
        if (transfer.count < static_cast<std::size_t>(chunk)) {
            break;
        }
    }
    result.status = ReadResult::Status::Read;
    result.contents = std::move(contents);
    return result;
}

std::optional<QString> keepAside(const QString& path, QString* error) {
    const QByteArray from = QFile::encodeName(path);
    // Example: with ".unreadable" and ".unreadable.1" already present, numbers 0 and 1 give EEXIST
    // and the file goes to ".unreadable.2".
    for (int number = 0; number < kMaximumBackups; ++number) {
        QString backup = path + QLatin1String(kUnreadableSuffix);
        if (number > 0) {
            backup += QLatin1Char('.') + QString::number(number);
        }
        const int failure = renameWithoutReplacing(from, QFile::encodeName(backup));
        if (failure == 0) {
            return backup;
        }
        // Any failure other than a taken name ends the search at once, with its reason.
        if (failure != EEXIST) {
            if (error != nullptr) {
                *error = errnoText(failure);
            }
            return std::nullopt;
        }
    }
    if (error != nullptr) {
        *error = QStringLiteral("there are too many earlier backups");
    }
    return std::nullopt;
}

int removeAbandonedTemporaries(const QString& path) {
    const QFileInfo target(path);
    const QString fileName = target.fileName();
    const QDir folder = target.absoluteDir();
    int removed = 0;
    // Hidden and system entries too; links and folders are listed but never removed.
    const QStringList names =
        folder.entryList({fileName + QStringLiteral(".saving-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // The wildcard also matches names with other tails after ".saving-"; the exact name rule
        // keeps only the real temporaries.
        if (!isAtomicWriteTemporaryName(name, fileName)) {
            continue;
        }
        const QByteArray candidate = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        // lstat does not follow links, so neither a link nor a folder with such a name is removed.
        // An unlink that fails is simply not counted.
        if (::lstat(candidate.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::unlink(candidate.constData()) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace DataFile
