// Cold start to first shown window, and idle CPU afterwards, of the kelvaro program on the X
// display in DISPLAY (run it under Xvfb, with no window manager).
//
// Each run starts kelvaro with fresh, empty XDG folders (a first launch) and measures the time
// from starting the process to the X server mapping its first top-level window. After the last
// run the program is left alone for the idle period and its CPU time (user + system, from
// /proc/<pid>/stat) over that period is reported.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int defaultRuns = 10;
constexpr int defaultIdleSeconds = 10;
constexpr int mapTimeoutMilliseconds = 10000;
constexpr int settleMilliseconds = 2000;

struct XcbDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, XcbDeleter>;

/// Waits for the first MapNotify of a child of the root window; true when one came in time.
bool waitForMap(xcb_connection_t* connection, int timeoutMilliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped) {
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        poll(&descriptor, 1, int(std::max<long long>(left, 0)));
    }
    return false;
}

/// User plus system CPU time of a process, in clock ticks.
std::optional<long long> cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    // The command name is in parentheses and may hold spaces; the fields follow the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields of the whole line: the 12th and 13th here.
    if (fields.size() < 13) {
        return std::nullopt;
    }
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    QString program;
    int runs = defaultRuns;
    int idleSeconds = defaultIdleSeconds;
    for (int index = 1; index + 1 < arguments.size(); index += 2) {
        if (arguments[index] == QLatin1String("--app")) {
            program = arguments[index + 1];
        } else if (arguments[index] == QLatin1String("--runs")) {
            runs = std::max(1, arguments[index + 1].toInt());
        } else if (arguments[index] == QLatin1String("--idle-seconds")) {
            idleSeconds = std::max(1, arguments[index + 1].toInt());
        }
    }
    QTextStream out(stdout);
    if (program.isEmpty()) {
        QTextStream(stderr) << "usage: kelvaro-startup-bench --app <kelvaro> [--runs N] [--idle-seconds S]\n";
        return 2;
    }

    int screenNumber = 0;
    Connection connection(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(connection.get())) {
        QTextStream(stderr) << "cannot open the X display in DISPLAY\n";
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int index = 0; index < screenNumber; ++index) {
        xcb_screen_next(&screens);
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection.get(), screens.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection.get());

    std::vector<double> startMilliseconds;
    std::unique_ptr<QProcess> last;
    std::unique_ptr<QTemporaryDir> lastFolder;
    for (int run = 0; run < runs; ++run) {
        auto folder = std::make_unique<QTemporaryDir>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A runtime folder of its own too: one Kelvaro runs per runtime folder, and another one
        // there (the user's, another run's) would take the start over instead.
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = folder->path() + QLatin1Char('/') + QString::fromLatin1(name);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(name), path);
        }
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);

        const auto started = Clock::now();
        process->start(program, {});
        if (!process->waitForStarted() || !waitForMap(connection.get(), mapTimeoutMilliseconds)) {
            QTextStream(stderr) << "kelvaro did not show a window\n";
            return 1;
        }
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - started;
        startMilliseconds.push_back(elapsed.count());
        out << "run " << (run + 1) << ": first window after " << QString::number(elapsed.count(), 'f', 1) << " ms\n";
        out.flush();

        if (run + 1 < runs) {
            process->terminate();
            process->waitForFinished();
        } else {
            last = std::move(process);
            lastFolder = std::move(folder);
        }
    }

    std::vector<double> sorted = startMilliseconds;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 == 1 ? sorted[sorted.size() / 2]
                                                 : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    out << "start to first window: median " << QString::number(median, 'f', 1) << " ms, min "
        << QString::number(sorted.front(), 'f', 1) << " ms, max " << QString::number(sorted.back(), 'f', 1)
        << " ms over " << sorted.size() << " runs\n";
    out.flush();

    // Let the launch settle (sign search, first paint) before measuring the idle program.
    QThread::msleep(settleMilliseconds);
    const auto before = cpuTicks(last->processId());
    QThread::sleep(idleSeconds);
    const auto after = cpuTicks(last->processId());
    last->terminate();
    last->waitForFinished();
    if (!before || !after) {
        QTextStream(stderr) << "cannot read the CPU time of kelvaro\n";
        return 1;
    }
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    const double cpuSeconds = double(*after - *before) / ticksPerSecond;
    out << "idle CPU over " << idleSeconds << " s: " << QString::number(cpuSeconds * 1000, 'f', 0) << " ms ("
        << QString::number(100.0 * cpuSeconds / idleSeconds, 'f', 2) << " % of one core)\n";
    return 0;
}
