#include "platform/crash/CrashReporter.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DataFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Everything the handler touches is set up front in static storage: a handler for a fatal signal
// may only make async-signal-safe calls (open, write, close, clock_gettime, getpid, sigaction,
// raise, backtrace once it has been loaded, backtrace_symbols_fd), so it allocates nothing and
// takes no lock.
namespace {

constexpr std::array fatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t versionCapacity = 128;
// Room in the path buffer for "/kelvaro-YYYYMMDDTHHMMSSZ-PPPPPPPPPP-NN.crash" and the terminator.
constexpr std::size_t reportNameRoom = 64;
// When a report's name is taken (by a link, say), these many others are tried: "-1" ... "-99".
constexpr unsigned maximumOtherNames = 99;
// The list of reports told about holds a line per report still there; far more than that is not ours.
constexpr qint64 maximumToldSize = 1024 * 1024;
constexpr int maximumFrames = 128;
// A stack overflow leaves no stack to run the handler on; this one is kept aside for it.
constexpr std::size_t alternateStackSize = 64 * 1024;
constexpr auto toldFileName = ".told";

char g_folder[PATH_MAX];
std::size_t g_folderLength = 0;
char g_version[versionCapacity];
alignas(16) char g_alternateStack[alternateStackSize];
std::atomic<bool> g_started{false};
// Only the first fatal signal writes a report; a second one, in another thread, just ends.
std::atomic<bool> g_reporting{false};
static_assert(std::atomic<bool>::is_always_lock_free);

/// A fixed-size text built on the stack.
template <std::size_t Capacity> class Text {
public:
    void append(const char* text) {
        while (*text != '\0' && m_length + 1 < Capacity) {
            m_data[m_length++] = *text++;
        }
        m_data[m_length] = '\0';
    }
    void append(const char* text, std::size_t length) {
        for (std::size_t index = 0; index < length && m_length + 1 < Capacity; ++index) {
            m_data[m_length++] = text[index];
        }
        m_data[m_length] = '\0';
    }
    /// A decimal number, zero-padded to `width` digits.
    void appendNumber(std::uint64_t value, int width = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 24);
        while (count < width && count < 24) {
            digits[count++] = '0';
        }
        while (count > 0) {
            append(&digits[--count], 1);
        }
    }
    const char* data() const { return m_data; }
    std::size_t length() const { return m_length; }

private:
    char m_data[Capacity] = {};
    std::size_t m_length = 0;
};

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

struct UtcTime {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

/// Calendar date and time of a count of seconds since 1970 in UTC, by arithmetic alone (gmtime_r
/// is not safe in a signal handler). Days to date after Howard Hinnant's civil_from_days.
UtcTime utcTime(std::int64_t seconds) {
    constexpr std::int64_t secondsPerDay = 86400;
    std::int64_t days = seconds / secondsPerDay;
    std::int64_t rest = seconds % secondsPerDay;
    if (rest < 0) {
        rest += secondsPerDay;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest % 3600 / 60),
            static_cast<unsigned>(rest % 60)};
}

template <std::size_t Capacity> void writeText(int fd, const Text<Capacity>& text) {
    Posix::writeAll(fd, text.data(), text.length());
}

void writeReport(int signalNumber) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const UtcTime time = utcTime(now.tv_sec);
    const auto pid = static_cast<std::uint64_t>(::getpid());

    Text<32> stamp;
    stamp.appendNumber(static_cast<std::uint64_t>(time.year), 4);
    stamp.appendNumber(time.month, 2);
    stamp.appendNumber(time.day, 2);
    stamp.append("T");
    stamp.appendNumber(time.hour, 2);
    stamp.appendNumber(time.minute, 2);
    stamp.appendNumber(time.second, 2);
    stamp.append("Z");

    // A new file only, never through a link: when the name is taken, the next free one of
    // "-1", "-2" ... is used.
    int fd = -1;
    for (unsigned other = 0; other <= maximumOtherNames && fd < 0; ++other) {
        Text<PATH_MAX> path;
        path.append(g_folder, g_folderLength);
        path.append("/kelvaro-");
        path.append(stamp.data());
        path.append("-");
        // Padded, so that names sort by time, then by process.
        path.appendNumber(pid, 10);
        if (other > 0) {
            path.append("-");
            path.appendNumber(other);
        }
        path.append(CrashReporter::reportSuffix);
        fd = ::open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) {
            return;
        }
    }
    if (fd < 0) {
        return;
    }
    Text<512> header;
    header.append("Kelvaro crash report\nSignal: ");
    header.appendNumber(static_cast<std::uint64_t>(signalNumber));
    header.append(" (");
    header.append(signalName(signalNumber));
    header.append(")\nTime: ");
    header.append(stamp.data());
    header.append(" (");
    header.appendNumber(static_cast<std::uint64_t>(now.tv_sec));
    header.append(" seconds since 1970)\nVersion: ");
    header.append(g_version);
    header.append("\nProcess: ");
    header.appendNumber(pid);
    header.append("\nStack:\n");
    writeText(fd, header);

    void* frames[maximumFrames];
    const int count = ::backtrace(frames, maximumFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void handleFatalSignal(int signalNumber, siginfo_t* /*info*/, void* /*context*/) {
    const int savedErrno = errno;
    if (!g_reporting.exchange(true)) {
        writeReport(signalNumber);
    }
    // End as if the reporter were not there: the default action (core dump, exit status by this
    // signal) for this very signal. It is blocked while the handler runs and is delivered as soon as
    // the handler returns; a fault would otherwise repeat at the same instruction anyway.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);
    errno = savedErrno;
}

/// Writes `contents` under `path` through a new file and a rename, so that whatever stood there,
/// a link included, is replaced and never written through; a write that fails or falls short (a
/// full disk) leaves the list as it was, so that no report is told about twice.
void replaceName(const QString& path, const QByteArray& contents) {
    DataFile::removeAbandonedTemporaries(path);
    QString error;
    if (!writeFileAtomically(path, contents, QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error,
                             AtomicWriteOption::ReplaceLink)) {
        Log::standardOutput(QStringLiteral("unable to save ") + path + QStringLiteral(": ") + error);
    }
}

} // namespace

namespace CrashReporter {

QString defaultFolder() {
    return Paths::crashReportsDirectory();
}

bool isStarted() {
    return g_started.load();
}

bool start(const QString& folder, const QString& version, QString* error) {
    if (g_started.load()) {
        return true;
    }
    const QString absolute = QDir(folder).absolutePath();
    if (!QDir().mkpath(absolute) || !QFileInfo(absolute).isDir()) {
        if (error != nullptr) {
            *error = QStringLiteral("unable to create directory ") + absolute;
        }
        return false;
    }
    // Reports hold addresses and library paths of this user's process: for this user only. Only a
    // folder of our own is changed: a link to a folder elsewhere keeps that folder's modes.
    if (const int folder =
            ::open(QFile::encodeName(absolute).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        folder >= 0) {
        struct stat status {};
        if (::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()) {
            ::fchmod(folder, S_IRWXU);
        }
        ::close(folder);
    }

    const QByteArray encodedFolder = QFile::encodeName(absolute);
    if (static_cast<std::size_t>(encodedFolder.size()) + reportNameRoom >= sizeof g_folder) {
        if (error != nullptr) {
            *error = QStringLiteral("the crash reports folder's path is too long: ") + absolute;
        }
        return false;
    }
    std::memcpy(g_folder, encodedFolder.constData(), static_cast<std::size_t>(encodedFolder.size()));
    g_folder[encodedFolder.size()] = '\0';
    g_folderLength = static_cast<std::size_t>(encodedFolder.size());
    const QByteArray encodedVersion = version.toUtf8().left(versionCapacity - 1);
    std::memcpy(g_version, encodedVersion.constData(), static_cast<std::size_t>(encodedVersion.size()));
    g_version[encodedVersion.size()] = '\0';

    // The first backtrace() loads the unwinder, which allocates; that must not happen in the handler.
    void* frame[1];
    ::backtrace(frame, 1);

    stack_t alternateStack{};
    alternateStack.ss_sp = g_alternateStack;
    alternateStack.ss_size = alternateStackSize;
    ::sigaltstack(&alternateStack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &handleFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int signalNumber : fatalSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    g_started.store(true);
    return true;
}

std::optional<QString> takeNewReportsNotice(const QString& folder) {
    const QDir directory(folder);
    const QStringList reports =
        directory.entryList({QStringLiteral("*") + QLatin1String(reportSuffix)}, QDir::Files, QDir::Name);
    const QString toldPath = directory.filePath(QLatin1String(toldFileName));
    QSet<QString> told;
    // Read as a link to a device, a FIFO or a huge file would be; such a list counts as empty.
    if (const DataFile::ReadResult file = DataFile::readRegularFile(toldPath, maximumToldSize);
        file.status == DataFile::ReadResult::Status::Read) {
        for (const QByteArray& line : file.contents.split('\n')) {
            if (!line.isEmpty()) {
                told.insert(QFile::decodeName(line));
            }
        }
    }
    QStringList fresh;
    for (const QString& report : reports) {
        if (!told.contains(report)) {
            fresh.append(report);
        }
    }
    if (fresh.isEmpty()) {
        return std::nullopt;
    }
    // Only the reports still there are remembered, so the list does not grow once they are removed.
    QByteArray remembered;
    for (const QString& report : reports) {
        remembered += QFile::encodeName(report) + '\n';
    }
    replaceName(toldPath, remembered);

    const QString newest = directory.absoluteFilePath(fresh.last());
    if (fresh.size() == 1) {
        return QStringLiteral("Kelvaro ended with a crash in an earlier run; its report is at ") + newest;
    }
    return QStringLiteral("Kelvaro ended with a crash in %1 earlier runs; the latest report is at ").arg(fresh.size()) +
           newest;
}

} // namespace CrashReporter
