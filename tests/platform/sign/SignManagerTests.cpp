#include "platform/foundation/Log.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignDelegate.h"
#include "platform/sign/KLSignManager.h"
#include "tests/platform/sign/PtyPeer.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/TempEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 5000;

/// Waits for `condition` while the event loop is not served, so that no sign reads meanwhile.
template <typename Condition> bool waitWithoutServing(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > kWaitMs) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool onMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

QStringList portsOf(const QList<KLSign*>& signs) {
    QStringList ports;
    for (const KLSign* sign : signs) {
        ports.append(sign->portPath());
    }
    return ports;
}

// Writes what happens, in order, and whether it happened on the main thread.
struct Journal {
    QStringList events;
    bool allOnMainThread = true;
    void note(const QString& event) {
        allOnMainThread = allOnMainThread && onMainThread();
        events.append(event);
    }
};

class RecordingDelegate final : public QObject, public KLSignDelegate {
public:
    explicit RecordingDelegate(Journal& journal) : m_journal(journal) {}
    void connectionWasLost(KLSign* sign) override {
        m_journal.note(QStringLiteral("lost ") + sign->portPath());
        if (onLost) {
            onLost(sign);
        }
    }
    std::function<void(KLSign*)> onLost;

private:
    Journal& m_journal;
};

// Root reads and writes any file; a test of a refused port takes that right away from the
// threads it starts, for as long as it lives.
class WithoutFileAccessOverride final {
public:
    WithoutFileAccessOverride() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &m_header, m_saved) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutFileAccessOverride() {
        if (m_active) {
            syscall(SYS_capset, &m_header, m_saved);
        }
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

class SignManagerTest : public ::testing::Test {
protected:
    SignManagerTest() {
        QDir().mkpath(devices());
        m_env.set("KELVARO_SIGN_PORTS", "");
        manager = std::make_unique<KLSignManager>();
        manager->setDeviceDirectory(devices());
        QObject::connect(manager.get(), &KLSignManager::availableSignsChanged, [this] {
            journal.note(QStringLiteral("changed [") + portsOf(manager->availableSigns()).join(QLatin1Char(' ')) +
                         QLatin1Char(']'));
        });
    }

    QString devices() const { return m_env.root() + QStringLiteral("/dev"); }
    QString path(const QString& name) const { return m_env.root() + QLatin1Char('/') + name; }
    void setSignPorts(const QStringList& ports) {
        m_env.set("KELVARO_SIGN_PORTS", ports.join(QLatin1Char(':')).toUtf8());
    }
    void link(const QString& target, const QString& linkPath) { ASSERT_TRUE(QFile::link(target, linkPath)); }

    // Starts a search and waits until it ended.
    bool scan() {
        QSignalSpy finished(manager.get(), &KLSignManager::scanFinished);
        manager->scanForSigns();
        return finished.wait(kWaitMs);
    }

    std::unique_ptr<SignSimulatorProcess> startSimulator(const QString& linkPath, const QString& version = {}) {
        auto simulator = std::make_unique<SignSimulatorProcess>();
        EXPECT_TRUE(simulator->start(version, linkPath));
        return simulator;
    }

    // Searches exactly these ports and returns their signs in order, when each is one (none
    // otherwise, with a failure). Each sign gets the fixture's delegate; the journal starts empty.
    QList<KLSign*> connectSigns(const QStringList& ports) {
        setSignPorts(ports);
        if (!scan()) {
            ADD_FAILURE() << "the search did not end";
            return {};
        }
        const QList<KLSign*> signs = manager->availableSigns();
        if (portsOf(signs) != ports) {
            ADD_FAILURE() << "found " << portsOf(signs).join(' ').toStdString();
            return {};
        }
        for (KLSign* sign : signs) {
            sign->setDelegate(&delegate);
        }
        journal.events.clear();
        return signs;
    }
    KLSign* connectSign(const QString& port) {
        const QList<KLSign*> signs = connectSigns({port});
        return signs.isEmpty() ? nullptr : signs.first();
    }

    // Waits for `count` journal entries, then until the event loop is idle: an entry that should
    // not come would be there by then.
    bool waitForJournal(qsizetype count) {
        return QTest::qWaitFor([this, count] { return journal.events.size() >= count; }, kWaitMs) && waitUntilIdle();
    }

    TempEnvironment m_env;
    Journal journal;
    RecordingDelegate delegate{journal};
    std::unique_ptr<KLSignManager> manager;
};

TEST_F(SignManagerTest, CandidatePortsAreConfiguredPortsThenNumberedDevicesEachOnce) {
    for (const char* name : {"ttyACM10", "ttyACM2", "ttyUSB0", "ttyACM0", "ttyS0", "console"}) {
        QFile file(devices() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Another name for ttyACM0, and a configured port that is also a device.
    link(devices() + "/ttyACM0", devices() + "/ttyUSB1");
    setSignPorts({"/nowhere/one", "/nowhere/two", devices() + "/ttyUSB0", "/nowhere/one", "/nowhere/./two"});

    EXPECT_EQ(manager->candidatePorts(),
              (QStringList{"/nowhere/one", "/nowhere/two", devices() + "/ttyUSB0", devices() + "/ttyACM0",
                           devices() + "/ttyACM2", devices() + "/ttyACM10"}));
}

TEST_F(SignManagerTest, FindsSignsInCandidateOrderAndClosesTheOtherPorts) {
    auto configured = startSimulator(path("configured-sign"));
    auto usb = startSimulator(devices() + "/ttyUSB0");
    auto acm = startSimulator(devices() + "/ttyACM1");
    PtyPeer garbage("GARBAGE\n");
    PtyPeer silent;
    link(garbage.portPath(), devices() + "/ttyACM0");
    // The configured sign is listed twice, once through a differently written path.
    setSignPorts({path("missing"), silent.portPath(), configured->portPath(), m_env.root() + "/./configured-sign"});

    QSignalSpy finished(manager.get(), &KLSignManager::scanFinished);
    QElapsedTimer call;
    call.start();
    manager->scanPorts();
    // Asked on the calling thread, the silent port alone would have taken its 500 ms.
    EXPECT_LT(call.elapsed(), 500) << "the search must not run on the calling thread";
    EXPECT_EQ(silent.closeCount(), 0);
    ASSERT_TRUE(finished.wait(kWaitMs));

    const QStringList expected{path("configured-sign"), devices() + "/ttyACM1", devices() + "/ttyUSB0"};
    EXPECT_EQ(portsOf(manager->availableSigns()), expected);
    EXPECT_EQ(journal.events, QStringList{"changed [" + expected.join(' ') + "]"});
    EXPECT_TRUE(journal.allOnMainThread);
    // Each port was asked once, the listed-twice one included; the others were closed again.
    for (auto* simulator : {configured.get(), usb.get(), acm.get()}) {
        ASSERT_TRUE(simulator->waitForReceivedLines(1));
        EXPECT_EQ(simulator->receivedLines(), QStringList{"HELLO"}) << simulator->portPath().toStdString();
    }
    for (PtyPeer* peer : {&garbage, &silent}) {
        EXPECT_TRUE(peer->waitForCloses(1)) << peer->portPath().toStdString();
        EXPECT_EQ(peer->received(), "HELLO\n");
    }
}

TEST_F(SignManagerTest, PortsThatAnswerSomethingElseOrNothingAreNotSigns) {
    const QList<QByteArray> replies{"",                    // silent
                                    "",                    // silent
                                    "",                    // silent
                                    "GARBAGE\n",           // another device
                                    "HELLO\n",             // a port that echoes
                                    "KELVARO\n",           // no version
                                    "KELVARO abc\n",       // not a number
                                    "KELVARO 0.2 beta\n",  // more than a version
                                    "KELVARO 0.2",         // no line end within the time
                                    QByteArray(200, 'x')}; // endless talk
    std::vector<std::unique_ptr<PtyPeer>> peers;
    QStringList ports;
    for (const QByteArray& reply : replies) {
        peers.push_back(std::make_unique<PtyPeer>(reply));
        ports.append(peers.back()->portPath());
    }
    // A plain file is never written to.
    const QString plainFile = path("notes.txt");
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    ports.append(plainFile);
    setSignPorts(ports);

    // The main thread keeps running while the ports are asked, and the silent ones are waited
    // for side by side rather than one after another.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(scan());
    // Four ports that never finish a line: 2 s one after another, 0.5 s side by side.
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_GE(ticks, 5);

    EXPECT_TRUE(manager->availableSigns().isEmpty());
    EXPECT_TRUE(journal.events.isEmpty());
    for (std::size_t index = 0; index < peers.size(); ++index) {
        EXPECT_TRUE(peers[index]->waitForCloses(1)) << replies[static_cast<qsizetype>(index)].constData();
        EXPECT_EQ(peers[index]->helloCount(), 1);
    }
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me\n");
}

TEST_F(SignManagerTest, DescriptionAndVersionComeFromTheHandshake) {
    const QStringList versions{"0.2", "1", "0.25", "10.5"};
    std::vector<std::unique_ptr<SignSimulatorProcess>> simulators;
    QStringList ports;
    for (const QString& version : versions) {
        simulators.push_back(startSimulator(path("sign-" + version), version));
        ports.append(simulators.back()->portPath());
    }
    // A sign that ends its lines with "\r\n" and pads its version.
    PtyPeer padded("KELVARO 0.30\r\n");
    ports.append(padded.portPath());

    const QList<KLSign*> signs = connectSigns(ports);
    ASSERT_EQ(signs.size(), versions.size() + 1);
    for (qsizetype index = 0; index < versions.size(); ++index) {
        EXPECT_EQ(signs[index]->version(), versions[index].toFloat());
        EXPECT_EQ(signs[index]->description(), "KLSign " + ports[index] + " firmware " + versions[index]);
    }
    EXPECT_EQ(signs.last()->version(), 0.3F);
    EXPECT_EQ(signs.last()->description(), "KLSign " + padded.portPath() + " firmware 0.3");
    // The version the Devices pane compares with an update's.
    EXPECT_TRUE(signs.first()->version() < 0.3F);
    EXPECT_FALSE(signs.last()->version() < 0.3F);
}

TEST_F(SignManagerTest, AnActivationWritesOnColourBrightnessInThatOrder) {
    auto simulator = startSimulator(path("sign"));
    KLSign* sign = connectSign(simulator->portPath());
    ASSERT_NE(sign, nullptr);

    // Whatever the user's locale, the wire speaks the C locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    sign->setOn(true);
    sign->setColor(QColor::fromRgbF(25 / 255.0F, 128 / 255.0F, 255 / 255.0F));
    sign->setBrightness(0.8F);
    sign->setOn(false);
    QLocale::setDefault(previous);
    // One more command, waited for: lines go out in call order, so all that came before it has
    // arrived with it.
    sign->setBrightness(0.25F);

    ASSERT_TRUE(simulator->waitForReceivedLines(6));
    EXPECT_EQ(simulator->receivedLines(), (QStringList{"HELLO", "ON", "COLOR 0.09803921568627451 0.5019607843137255 1",
                                                       "BRIGHTNESS 0.8", "OFF", "BRIGHTNESS 0.25"}));
}

TEST_F(SignManagerTest, AnEndedSignIsReportedLostOnceThenLeavesTheList) {
    auto first = startSimulator(path("first"));
    auto second = startSimulator(path("second"));
    const QList<KLSign*> signs = connectSigns({first->portPath(), second->portPath()});
    ASSERT_EQ(signs.size(), 2);
    QPointer<KLSign> lost = signs.at(0);
    KLSign* kept = signs.at(1);
    bool listedWhileReported = false;
    delegate.onLost = [&](KLSign* sign) {
        listedWhileReported = manager->availableSigns().contains(sign);
        // Writes to a lost sign are dropped quietly.
        sign->setOn(true);
        sign->setColor(Qt::red);
        sign->setBrightness(1);
    };

    ASSERT_TRUE(first->terminate());
    ASSERT_TRUE(waitForJournal(2));

    EXPECT_EQ(journal.events, (QStringList{"lost " + path("first"), "changed [" + path("second") + "]"}));
    EXPECT_TRUE(journal.allOnMainThread);
    EXPECT_TRUE(listedWhileReported);
    EXPECT_TRUE(lost.isNull()) << "a lost sign is deleted once its list change was delivered";

    // The other sign is unaffected.
    kept->setOn(true);
    ASSERT_TRUE(second->waitForReceivedLines(2));
    EXPECT_EQ(second->receivedLines(), (QStringList{"HELLO", "ON"}));
}

TEST_F(SignManagerTest, WritesRightAfterTheSignEndedAreDroppedAndTheLossReportedOnce) {
    auto simulator = startSimulator(path("sign"));
    KLSign* sign = connectSign(simulator->portPath());
    ASSERT_NE(sign, nullptr);

    ASSERT_TRUE(simulator->terminate());
    // No event has run yet: the write itself meets the hang-up.
    for (int i = 0; i < 3; ++i) {
        sign->setOn(true);
        sign->setColor(Qt::blue);
        sign->setBrightness(0.5F);
    }
    ASSERT_TRUE(waitForJournal(2));
    EXPECT_EQ(journal.events, (QStringList{"lost " + path("sign"), "changed []"}));
}

TEST_F(SignManagerTest, APortThatFloodsAfterTheHandshakeIsDroppedWithOneLogLine) {
    PtyPeer flooding("KELVARO 0.2\n", {true});
    PtyPeer quiet("KELVARO 0.2\n");
    const QList<KLSign*> signs = connectSigns({flooding.portPath(), quiet.portPath()});
    ASSERT_EQ(signs.size(), 2);
    KLSign* flooder = signs.first();
    LogCapture capture;

    flooder->setOn(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return journal.events.size() >= 2; }, kWaitMs));
    EXPECT_EQ(journal.events, (QStringList{"lost " + flooding.portPath(), "changed [" + quiet.portPath() + "]"}));
    EXPECT_TRUE(flooding.waitForCloses(1)) << "the port is closed, so the flood ends";
    EXPECT_GT(flooding.floodedBytes(), 0);
    ASSERT_EQ(capture.systemLog().size(), 1);
    EXPECT_EQ(capture.systemLog().first(), "KLSign " + flooding.portPath() +
                                               " firmware 0.2 keeps sending data, which a sign never does after its "
                                               "handshake; it is no longer used");

    // The other sign is unaffected.
    manager->availableSigns().first()->setOn(true);
    ASSERT_TRUE(QTest::qWaitFor([&quiet] { return quiet.received().endsWith("ON\n"); }, kWaitMs));
}

TEST_F(SignManagerTest, AFewStrayBytesFromASignAreIgnored) {
    PtyPeer chatty("KELVARO 0.2\n");
    KLSign* sign = connectSign(chatty.portPath());
    ASSERT_NE(sign, nullptr);
    LogCapture capture;

    sign->setOn(true);
    ASSERT_TRUE(QTest::qWaitFor([&chatty] { return chatty.received().endsWith("ON\n"); }, kWaitMs));
    // The boot text of a board that reset, say. Once the sign has read it all, it still takes
    // commands and is still listed.
    const QByteArray bootText = QByteArray("\r\nboot 1.0\r\n") + QByteArray(500, '.') + "\r\n";
    ASSERT_TRUE(chatty.send(bootText));
    ASSERT_TRUE(QTest::qWaitFor([&chatty] { return chatty.unreadByHost() == 0; }, kWaitMs));
    ASSERT_TRUE(waitUntilIdle());
    sign->setOn(false);
    ASSERT_TRUE(QTest::qWaitFor([&chatty] { return chatty.received().endsWith("OFF\n"); }, kWaitMs));
    EXPECT_EQ(chatty.received(), "HELLO\nON\nOFF\n");
    EXPECT_TRUE(journal.events.isEmpty());
    EXPECT_EQ(manager->availableSigns().size(), 1);
    EXPECT_TRUE(capture.systemLog().isEmpty());
}

TEST_F(SignManagerTest, StrayInputIsMeasuredOverAnySpanShorterThanASecond) {
    struct Burst {
        qint64 atMs;
        int bytes;
    };
    struct Case {
        const char* what;
        std::vector<Burst> bursts;
        bool dropped;
    } const cases[] = {
        {"4,000 bytes once a second", {{0, 4000}, {1000, 4000}, {2000, 4000}, {3000, 4000}}, false},
        {"4 KiB within a second", {{0, 4000}, {999, 96}}, false},
        {"one byte more", {{0, 4000}, {999, 97}}, true},
        {"two bursts on either side of a second's end", {{0, 10}, {900, 4000}, {1100, 4000}}, true},
    };
    qint64 now = 0;
    KLSign::setClockForTesting([&now] { return now; });
    const std::shared_ptr<void> restoreClock(nullptr, [](void*) { KLSign::setClockForTesting(nullptr); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto peer = std::make_unique<PtyPeer>("KELVARO 0.2\n");
        ASSERT_NE(connectSign(peer->portPath()), nullptr);
        LogCapture capture;

        for (const Burst& burst : c.bursts) {
            now = burst.atMs;
            ASSERT_TRUE(peer->send(QByteArray(burst.bytes, '.')));
            // The whole burst is in the port's queue before the sign reads any of it (nothing is
            // served meanwhile), so that all of it is read at this time.
            ASSERT_TRUE(waitWithoutServing([&] { return peer->unreadByHost() == burst.bytes; })) << burst.atMs;
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return peer->unreadByHost() <= 0 || !journal.events.isEmpty(); }, kWaitMs));
        }
        ASSERT_TRUE(waitUntilIdle()); // a loss is told from the event loop
        if (c.dropped) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return journal.events.size() >= 2; }, kWaitMs));
            EXPECT_EQ(journal.events.first(), "lost " + peer->portPath());
            EXPECT_EQ(capture.systemLog().size(), 1);
        } else {
            EXPECT_TRUE(journal.events.isEmpty());
            EXPECT_EQ(manager->availableSigns().size(), 1);
            EXPECT_TRUE(capture.systemLog().isEmpty());
        }
        // The next case starts without this sign.
        peer.reset();
        ASSERT_TRUE(QTest::qWaitFor([this] { return manager->availableSigns().isEmpty(); }, kWaitMs));
    }
}

TEST_F(SignManagerTest, TheDelegateIsHeldWeakly) {
    auto simulator = startSimulator(path("sign"));
    KLSign* sign = connectSign(simulator->portPath());
    ASSERT_NE(sign, nullptr);
    {
        RecordingDelegate shortLived(journal);
        sign->setDelegate(&shortLived);
        EXPECT_EQ(sign->delegate(), &shortLived);
    }
    EXPECT_EQ(sign->delegate(), nullptr);

    ASSERT_TRUE(simulator->terminate());
    ASSERT_TRUE(waitForJournal(1));
    EXPECT_EQ(journal.events, QStringList{"changed []"});
}

TEST_F(SignManagerTest, ARescanAddsNewSignsAndKeepsTheOpenOnes) {
    auto first = startSimulator(path("first"));
    setSignPorts({path("first"), path("second"), path("third")});
    ASSERT_TRUE(scan());
    ASSERT_EQ(portsOf(manager->availableSigns()), QStringList{path("first")});
    KLSign* current = manager->availableSigns().first();

    auto second = startSimulator(path("second"));
    journal.events.clear();
    ASSERT_TRUE(scan());
    EXPECT_EQ(portsOf(manager->availableSigns()), (QStringList{path("first"), path("second")}));
    EXPECT_EQ(manager->availableSigns().first(), current);
    EXPECT_EQ(journal.events.size(), 1);

    // Nothing new: no change. Two requests at once: the second runs after the first, and neither
    // asks an open sign again.
    journal.events.clear();
    QSignalSpy finished(manager.get(), &KLSignManager::scanFinished);
    manager->scanForSigns();
    manager->scanForSigns();
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished.size() >= 2; }, kWaitMs));
    EXPECT_TRUE(journal.events.isEmpty());
    for (auto* simulator : {first.get(), second.get()}) {
        ASSERT_TRUE(simulator->waitForReceivedLines(1));
        EXPECT_EQ(simulator->receivedLines(), QStringList{"HELLO"});
    }

    // A search asked for from another thread still reports on the main thread.
    auto third = startSimulator(path("third"));
    std::thread([this] { manager->scanForSigns(); }).join();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !journal.events.isEmpty(); }, kWaitMs));
    EXPECT_EQ(portsOf(manager->availableSigns()), (QStringList{path("first"), path("second"), path("third")}));
    EXPECT_TRUE(journal.allOnMainThread);
}

TEST_F(SignManagerTest, ARefusedPortIsLoggedOnceWithTheRemedy) {
    PtyPeer refused("KELVARO 0.2\n");
    ASSERT_EQ(::chmod(refused.portPath().toLocal8Bit().constData(), 0), 0);
    setSignPorts({refused.portPath(), path("missing")});
    LogCapture log;
    {
        WithoutFileAccessOverride asAnOrdinaryUser;
        manager->scanForSigns();
    }
    QSignalSpy finished(manager.get(), &KLSignManager::scanFinished);
    ASSERT_TRUE(finished.wait(kWaitMs));

    EXPECT_TRUE(manager->availableSigns().isEmpty());
    EXPECT_EQ(refused.helloCount(), 0);
    const QStringList lines = log.systemLog();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.first().contains(refused.portPath()));
    EXPECT_TRUE(lines.first().contains("\"dialout\" group"));
    EXPECT_TRUE(lines.first().contains("udev rule"));
}

TEST_F(SignManagerTest, DestroyingTheManagerDuringASearchClosesThePortsAtOnce) {
    PtyPeer silent;
    setSignPorts({silent.portPath()});
    manager->scanForSigns();
    ASSERT_TRUE(QTest::qWaitFor([&silent] { return silent.helloCount() == 1; }, kWaitMs));
    QElapsedTimer elapsed;
    elapsed.start();
    manager.reset();
    EXPECT_LT(elapsed.elapsed(), 300) << "the search is cut short rather than waited for";
    EXPECT_TRUE(silent.waitForCloses(1, 1000));
}

TEST(SignManager, TheSharedManagerLivesOnTheMainThread) {
    KLSignManager* fromWorker = nullptr;
    std::thread([&fromWorker] { fromWorker = KLSignManager::sharedManager(); }).join();
    EXPECT_EQ(fromWorker, KLSignManager::sharedManager());
    EXPECT_EQ(fromWorker->thread(), QCoreApplication::instance()->thread());
}

} // namespace
