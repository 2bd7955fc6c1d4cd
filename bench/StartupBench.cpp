// Cold start to first shown window, memory, idle CPU, and the main thread's work per request and
// per click, of the kelvaro program on the X display in DISPLAY (run it under Xvfb, with no
// window manager).
//
// Each run starts kelvaro with fresh XDG folders (a first launch, or with --presets N a saved list
// of N presets) and measures the time from starting the process to the X server mapping its first
// top-level window. --presets takes a list too (--presets 0,1000): each run then starts kelvaro
// once for each count, one after the other. With --floor, a minimal Qt window program is started
// the same way after each run, so that all share the machine's state, and the ratio of the medians
// is reported for each count. What follows the runs is done with the last count. After
// the last run the program is left alone for the idle period and its CPU time (user + system,
// from /proc/<pid>/stat) over that period is reported, with its resident memory. Then
// --requests `kelvaro URL` requests and --clicks clicks on tiles are sent one at a time; for each,
// the CPU time of kelvaro's main thread (from /proc/<pid>/task/<pid>/schedstat, in nanoseconds)
// until it is idle again is what that request or click cost it. A click counts only once the sign
// has received its COLOR line (--sign-log names the simulator's output), so a click that missed
// its tile is reported as an error instead of as a click that cost nothing.
//
// The folders are marked as having seen the introduction, so that the window measured and clicked
// is the main window alone.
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
#include <functional>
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
// The main thread counts as idle once its CPU time stands still this long.
constexpr int quietMilliseconds = 150;
constexpr int pollMilliseconds = 10;
// Where the first two tiles' circles are in the window, in points: below the title bar (34) and
// the navigation bar (44), 20 into the grid, 90 wide with 10 between them, starting 20 from the
// left. The window is this wide in points; its width in pixels gives the scale.
constexpr int firstTileCentreX = 65;
constexpr int tileStepX = 100;
constexpr int tileCentreY = 34 + 44 + 20 + 32;
constexpr double windowWidthPoints = 330;
constexpr int colorLineTimeoutMilliseconds = 3000;

struct XcbDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, XcbDeleter>;

/// Waits for the first MapNotify of a child of the root window; the window mapped, or 0 when none
/// came in time.
xcb_window_t waitForMap(xcb_connection_t* connection, int timeoutMilliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            xcb_window_t mapped = 0;
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            }
            std::free(event);
            if (mapped != 0) {
                return mapped;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        poll(&descriptor, 1, int(std::max<long long>(left, 0)));
    }
    return 0;
}

/// Throws away events that came in since the last wait.
void drainEvents(xcb_connection_t* connection) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        std::free(event);
    }
}

/// A presets.plist with `count` presets named "Preset 0", "Preset 1", ...
QByteArray presetList(int count) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<array>\n";
    const char* emoji[] = {"\xF0\x9F\x8E\xA7", "\xF0\x9F\x93\x9E", "", "\xE2\x98\x95"};
    for (int index = 0; index < count; ++index) {
        xml += "\t<dict>\n\t\t<key>name</key>\n\t\t<string>Preset " + QByteArray::number(index) +
               "</string>\n\t\t<key>emoji</key>\n\t\t<string>" + emoji[index % 4] +
               "</string>\n\t\t<key>red</key>\n\t\t<integer>" + QByteArray::number(index * 37 % 256) +
               "</integer>\n\t\t<key>blue</key>\n\t\t<integer>" + QByteArray::number(index * 91 % 256) +
               "</integer>\n\t\t<key>green</key>\n\t\t<integer>" + QByteArray::number(index * 53 % 256) +
               "</integer>\n\t</dict>\n";
    }
    xml += "</array>\n</plist>\n";
    return xml;
}

/// Fresh HOME and XDG folders in `folder`, holding `presets` saved presets when it is not 0.
QProcessEnvironment freshEnvironment(const QTemporaryDir& folder, int presets) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A runtime folder of its own too: one Kelvaro runs per runtime folder, and another one there
    // (the user's, another run's) would take the start over instead.
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = folder.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(name), path);
    }
    const QString config = folder.path() + QStringLiteral("/XDG_CONFIG_HOME/Kelvaro");
    QDir().mkpath(config);
    QFile defaults(config + QStringLiteral("/defaults.plist"));
    if (defaults.open(QIODevice::WriteOnly)) {
        defaults.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
                       "<dict><key>OnboardingComplete</key><true/></dict>\n</plist>\n");
    }
    if (presets > 0) {
        const QString data = folder.path() + QStringLiteral("/XDG_DATA_HOME/Kelvaro");
        QDir().mkpath(data);
        QFile file(data + QStringLiteral("/presets.plist"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(presetList(presets));
        }
    }
    return environment;
}

/// Nanoseconds that a thread has spent on a CPU.
std::optional<long long> threadCpuNanoseconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return stat.readAll().split(' ').value(0).toLongLong();
}

/// Waits until the thread's CPU time stands still; the time it had then.
long long waitUntilQuiet(qint64 pid) {
    long long last = threadCpuNanoseconds(pid).value_or(0);
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < std::chrono::milliseconds(quietMilliseconds)) {
        QThread::msleep(pollMilliseconds);
        const long long now = threadCpuNanoseconds(pid).value_or(last);
        if (now != last) {
            last = now;
            quietSince = Clock::now();
        }
    }
    return last;
}

/// Resident memory of a process in kilobytes (VmRSS).
std::optional<long long> residentKilobytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return std::nullopt;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.size() % 2 == 1 ? values[values.size() / 2]
                                  : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

QString milliseconds(double value) {
    return QString::number(value, 'f', value < 10 ? 2 : 1) + QStringLiteral(" ms");
}

/// Starts a program in fresh folders and measures start to first window; the window, or 0.
xcb_window_t timeStart(xcb_connection_t* connection, const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment, QProcess& process, double& elapsedMilliseconds) {
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    drainEvents(connection);
    const auto started = Clock::now();
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        return 0;
    }
    const xcb_window_t window = waitForMap(connection, mapTimeoutMilliseconds);
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - started;
    elapsedMilliseconds = elapsed.count();
    return window;
}

/// CPU time of the main thread of `pid` spent on `action`, in milliseconds, waiting until the
/// thread is idle before and after; nothing when the action says it failed.
std::optional<double> mainThreadCost(qint64 pid, const std::function<bool()>& action) {
    const long long before = waitUntilQuiet(pid);
    if (!action()) {
        return std::nullopt;
    }
    const long long after = waitUntilQuiet(pid);
    return double(after - before) / 1e6;
}

/// Waits for a line starting with COLOR to be added to `file` after `offset`.
bool waitForColorLine(QFile& file, qint64 offset) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(colorLineTimeoutMilliseconds);
    while (Clock::now() < deadline) {
        if (file.seek(offset)) {
            const QByteArray added = file.readAll();
            if (added.startsWith("COLOR ") || added.contains("\nCOLOR ")) {
                return true;
            }
        }
        QThread::msleep(pollMilliseconds);
    }
    return false;
}

/// The width of an X window in pixels, or 0.
int windowWidth(xcb_connection_t* connection, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return geometry ? geometry->width : 0;
}

void reportCosts(QTextStream& out, const char* what, const std::vector<double>& costs) {
    if (costs.empty()) {
        return;
    }
    out << "main thread per " << what << ": median " << milliseconds(median(costs)) << ", max "
        << milliseconds(*std::max_element(costs.begin(), costs.end())) << " over " << costs.size() << "\n";
    out.flush();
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
    QString floor;
    int runs = defaultRuns;
    int idleSeconds = defaultIdleSeconds;
    QList<int> presetCounts{0};
    int requests = 0;
    int clicks = 0;
    QString signLog;
    for (int index = 1; index + 1 < arguments.size(); index += 2) {
        const QString& name = arguments[index];
        const QString& value = arguments[index + 1];
        if (name == QLatin1String("--app")) {
            program = value;
        } else if (name == QLatin1String("--floor")) {
            floor = value;
        } else if (name == QLatin1String("--runs")) {
            runs = std::max(1, value.toInt());
        } else if (name == QLatin1String("--idle-seconds")) {
            idleSeconds = std::max(1, value.toInt());
        } else if (name == QLatin1String("--presets")) {
            presetCounts.clear();
            for (const QString& count : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                presetCounts.append(std::max(0, count.toInt()));
            }
            if (presetCounts.isEmpty()) {
                presetCounts.append(0);
            }
        } else if (name == QLatin1String("--requests")) {
            requests = std::max(0, value.toInt());
        } else if (name == QLatin1String("--clicks")) {
            clicks = std::max(0, value.toInt());
        } else if (name == QLatin1String("--sign-log")) {
            signLog = value;
        }
    }
    QTextStream out(stdout);
    if (program.isEmpty()) {
        QTextStream(stderr)
            << "usage: kelvaro-startup-bench --app <kelvaro> [--floor <minimal window program>] "
               "[--runs N] [--idle-seconds S] [--presets N[,N...]] [--requests N] [--clicks N --sign-log "
               "<simulator output>]\n";
        return 2;
    }
    if (clicks > 0 && signLog.isEmpty()) {
        QTextStream(stderr) << "--clicks needs --sign-log, to tell clicks that lit a tile from clicks that missed\n";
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

    const auto presetsText = [](int presets) {
        return presets > 0 ? QString::number(presets) + QStringLiteral(" presets")
                           : QStringLiteral("3 built-in presets");
    };
    QStringList counts;
    for (const int presets : presetCounts) {
        counts.append(presetsText(presets));
    }
    out << "presets: " << counts.join(QStringLiteral("; ")) << "\n";
    std::vector<std::vector<double>> startMilliseconds(static_cast<std::size_t>(presetCounts.size()));
    std::vector<double> floorMilliseconds;
    std::unique_ptr<QProcess> last;
    std::unique_ptr<QTemporaryDir> lastFolder;
    xcb_window_t lastWindow = 0;
    for (int run = 0; run < runs; ++run) {
        out << "run " << (run + 1) << ":";
        for (qsizetype index = 0; index < presetCounts.size(); ++index) {
            auto folder = std::make_unique<QTemporaryDir>();
            auto process = std::make_unique<QProcess>();
            double elapsed = 0;
            const xcb_window_t window = timeStart(connection.get(), program, {},
                                                  freshEnvironment(*folder, presetCounts[index]), *process, elapsed);
            if (window == 0) {
                QTextStream(stderr) << "kelvaro did not show a window\n";
                return 1;
            }
            startMilliseconds[static_cast<std::size_t>(index)].push_back(elapsed);
            out << (index == 0 ? " " : ", ") << presetsText(presetCounts[index]) << ": first window after "
                << milliseconds(elapsed);
            if (run + 1 < runs || index + 1 < presetCounts.size()) {
                process->terminate();
                process->waitForFinished();
            } else {
                last = std::move(process);
                lastFolder = std::move(folder);
                lastWindow = window;
            }
        }

        if (!floor.isEmpty()) {
            QTemporaryDir floorFolder;
            QProcess floorProcess;
            double floorElapsed = 0;
            if (timeStart(connection.get(), floor, {}, freshEnvironment(floorFolder, 0), floorProcess, floorElapsed) ==
                0) {
                QTextStream(stderr) << "the floor program did not show a window\n";
                return 1;
            }
            floorMilliseconds.push_back(floorElapsed);
            out << ", floor after " << milliseconds(floorElapsed);
            floorProcess.terminate();
            floorProcess.waitForFinished();
        }
        out << "\n";
        out.flush();
    }

    for (qsizetype index = 0; index < presetCounts.size(); ++index) {
        const std::vector<double>& times = startMilliseconds[static_cast<std::size_t>(index)];
        out << "start to first window, " << presetsText(presetCounts[index]) << ": median "
            << milliseconds(median(times)) << ", min " << milliseconds(*std::min_element(times.begin(), times.end()))
            << ", max " << milliseconds(*std::max_element(times.begin(), times.end())) << " over " << times.size()
            << " runs";
        if (!floorMilliseconds.empty()) {
            out << "; ratio to the floor " << QString::number(median(times) / median(floorMilliseconds), 'f', 2) << "x";
        }
        out << "\n";
    }
    if (!floorMilliseconds.empty()) {
        out << "floor (minimal Qt window): median " << milliseconds(median(floorMilliseconds)) << ", min "
            << milliseconds(*std::min_element(floorMilliseconds.begin(), floorMilliseconds.end())) << ", max "
            << milliseconds(*std::max_element(floorMilliseconds.begin(), floorMilliseconds.end())) << "\n";
    }
    out.flush();

    // Let the launch settle (sign search, first paint) before measuring the idle program.
    QThread::msleep(settleMilliseconds);
    const qint64 pid = last->processId();
    if (const auto rss = residentKilobytes(pid)) {
        out << "resident memory after start: " << QString::number(double(*rss) / 1024, 'f', 1) << " MB\n";
    }
    const auto before = cpuTicks(pid);
    QThread::sleep(idleSeconds);
    const auto after = cpuTicks(pid);
    if (!before || !after) {
        QTextStream(stderr) << "cannot read the CPU time of kelvaro\n";
        return 1;
    }
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    const double cpuSeconds = double(*after - *before) / ticksPerSecond;
    out << "idle CPU over " << idleSeconds << " s: " << QString::number(cpuSeconds * 1000, 'f', 0) << " ms ("
        << QString::number(100.0 * cpuSeconds / idleSeconds, 'f', 2) << " % of one core)\n";
    out.flush();

    // Requests light presets far apart in the list, one after the other.
    const int presets = presetCounts.last();
    const int count = std::max(presets, 3);
    const auto presetName = [&](int index) {
        if (presets == 0) {
            const char* builtIn[] = {"Available", "Meeting", "Kelvaro"};
            return QString::fromLatin1(builtIn[index % 3]);
        }
        return QStringLiteral("Preset %1").arg((index * 7919 + count / 2) % count);
    };
    std::vector<double> requestCosts;
    for (int index = 0; index < requests; ++index) {
        const auto cost = mainThreadCost(pid, [&] {
            QProcess client;
            client.setProcessEnvironment(freshEnvironment(*lastFolder, 0));
            client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            client.setStandardOutputFile(QProcess::nullDevice());
            client.start(program, {QStringLiteral("kelvaro://preset?name=") + presetName(index)});
            return client.waitForFinished() && client.exitCode() == 0;
        });
        if (!cost) {
            QTextStream(stderr) << "request " << (index + 1) << " failed\n";
            return 1;
        }
        requestCosts.push_back(*cost);
    }
    reportCosts(out, "request", requestCosts);

    std::vector<double> clickCosts;
    if (clicks > 0) {
        QFile log(signLog);
        const double scale = windowWidth(connection.get(), lastWindow) / windowWidthPoints;
        if (!log.open(QIODevice::ReadOnly) || scale <= 0) {
            QTextStream(stderr) << "cannot read " << signLog << " or the window's size\n";
            return 1;
        }
        const int y = int(tileCentreY * scale);
        for (int index = 0; index < clicks; ++index) {
            // Two tiles in turn, so that every click lights a tile that is not lit.
            const int x = int((firstTileCentreX + (index % 2) * tileStepX) * scale);
            const auto cost = mainThreadCost(pid, [&] {
                const qint64 offset = log.size();
                QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(lastWindow),
                                   QString::number(x), QString::number(y), QStringLiteral("click"),
                                   QStringLiteral("1")});
                return waitForColorLine(log, offset);
            });
            if (!cost) {
                QTextStream(stderr) << "click " << (index + 1) << " at " << x << "," << y
                                    << " did not light the sign\n";
                return 1;
            }
            clickCosts.push_back(*cost);
        }
    }
    // The first status change of a run loads the TLS and keyring libraries, whichever request
    // or click it falls in; the first click is shown on its own so that it does not hide what
    // later clicks cost.
    if (!clickCosts.empty()) {
        out << "first click: " << milliseconds(clickCosts.front()) << "\n";
        reportCosts(out, "later click", std::vector<double>(clickCosts.begin() + 1, clickCosts.end()));
    }

    last->terminate();
    last->waitForFinished();
    return 0;
}
