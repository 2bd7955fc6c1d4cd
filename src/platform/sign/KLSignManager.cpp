/*
 * Keeps the list of attached signs and searches the serial ports for new ones on a worker thread.
 * startScan hands the candidate ports that no sign holds to a std::thread, which probes them. The
 * results return as a queued finishScan call, which wraps each answering port in a KLSign child.
 * Requests made during a search fold into one more search after it. A sign's loss leads to
 * removeLostSign, and the eventfd lets the destructor cancel a running probe before joining it.
 */
#include "platform/sign/KLSignManager.h"

#include "platform/foundation/ApplicationShared.h"
#include "platform/foundation/Configuration.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignDelegate.h"
#include "platform/sign/SignProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kDefaultDeviceDirectory = "/dev";
const QStringList kDevicePrefixes{QStringLiteral("ttyACM"), QStringLiteral("ttyUSB")};

// The same port reached through a link or a differently written path counts once.
QString portIdentity(const QString& path) {
    // A path that does not exist has no canonical form; its cleaned absolute path still matches
    // other spellings of it, such as /dev/./ttyACM0 and /dev/ttyACM0.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isAllDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// ttyACM2 before ttyACM10: numbered names by number, anything else by name.
bool deviceNameLess(const QString& left, const QString& right, qsizetype prefixLength) {
    const QStringView leftNumber = QStringView(left).mid(prefixLength);
    const QStringView rightNumber = QStringView(right).mid(prefixLength);
    // Only all-digit suffixes of different lengths compare by length: for ttyACM2 against
    // ttyACM10, "2" is shorter and comes first. Equal lengths, such as 10 and 12, and non-numeric
    // suffixes compare as text.
    if (isAllDigits(leftNumber) && isAllDigits(rightNumber) && leftNumber.size() != rightNumber.size()) {
        return leftNumber.size() < rightNumber.size();
    }
    return left < right;
}

} // namespace

struct KLSignManager::Private {
    QList<KLSign*> signs;
    QHash<KLSign*, QString> identities;
    QString deviceDirectory = QString::fromLatin1(kDefaultDeviceDirectory);
    std::thread worker;
    // Once written to, this eventfd reads as ready, which the probe takes as cancellation.
    int cancelFd = -1;
    bool scanning = false;
    bool rescanRequested = false;
};

KLSignManager* KLSignManager::sharedManager() {
    return &ApplicationShared<KLSignManager>::instance([] { return new KLSignManager; });
}

KLSignManager::KLSignManager(QObject* parent) : QObject(parent), m_d(std::make_unique<Private>()) {
    m_d->cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

KLSignManager::~KLSignManager() {
    if (m_d->worker.joinable()) {
        // Cancels a running probe, so the join does not wait out its handshake timeouts.
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_d->cancelFd, &one, sizeof one);
        m_d->worker.join();
    }
    if (m_d->cancelFd >= 0) {
        ::close(m_d->cancelFd);
    }
    // The signs are children and close their ports as they go.
}

void KLSignManager::scanPorts() {
    scanForSigns();
}

void KLSignManager::scanForSigns() {
    // Calls from other threads are posted, so the flags and the list change on the manager's
    // thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &KLSignManager::scanForSigns, Qt::QueuedConnection);
        return;
    }
    if (m_d->scanning) {
        // Any number of requests made during a search fold into one further search.
        m_d->rescanRequested = true;
        return;
    }
    startScan();
}

QList<KLSign*> KLSignManager::availableSigns() const {
    return m_d->signs;
}

void KLSignManager::setDeviceDirectory(const QString& directory) {
    m_d->deviceDirectory = directory;
}

QStringList KLSignManager::candidatePorts() const {
    QStringList ordered = Configuration::signPorts();
    const QDir devices(m_d->deviceDirectory);
    for (const QString& prefix : kDevicePrefixes) {
        QStringList names = devices.entryList({prefix + QLatin1Char('*')},
                                              QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        std::sort(names.begin(), names.end(), [length = prefix.size()](const QString& left, const QString& right) {
            return deviceNameLess(left, right, length);
        });
        for (const QString& name : names) {
            ordered.append(devices.filePath(name));
        }
    }
    QStringList candidates;
    QSet<QString> seen;
    for (const QString& path : ordered) {
        if (!seen.contains(portIdentity(path))) {
            seen.insert(portIdentity(path));
            candidates.append(path);
        }
    }
    return candidates;
}

void KLSignManager::startScan() {
    // Ports are compared by identity, so a link to a port that a sign already holds is not opened
    // again.
    const QList<QString> openPorts = m_d->identities.values();
    QStringList candidates;
    for (const QString& path : candidatePorts()) {
        if (!openPorts.contains(portIdentity(path))) {
            candidates.append(path);
        }
    }
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_d->worker.joinable()) {
        m_d->worker.join();
    }
    m_d->scanning = true;
    // The destructor joins the worker before this object goes, so `this` outlives it. Should the
    // finish never run (the manager destroyed meanwhile), dropping the posted call closes the ports.
    m_d->worker = std::thread([this, candidates, cancelFd = m_d->cancelFd] {
        auto found = std::make_shared<std::vector<FoundSign>>(SignProbe::probe(candidates, cancelFd));
        QMetaObject::invokeMethod(
            this, [this, found] { finishScan(std::move(*found)); }, Qt::QueuedConnection);
    });
}

void KLSignManager::finishScan(std::vector<FoundSign> found) {
    if (m_d->worker.joinable()) {
        m_d->worker.join();
    }
    m_d->scanning = false;
    for (FoundSign& result : found) {
        auto* sign = new KLSign(result.path, std::move(result.port), result.version, this);
        sign->setLostHandler([this](KLSign* lost) { removeLostSign(lost); });
        m_d->signs.append(sign);
        m_d->identities.insert(sign, portIdentity(result.path));
    }
    // A slot of either signal may destroy the manager; guard is then null and m_d is left alone.
    const QPointer<KLSignManager> guard(this);
    if (!found.empty()) {
        emit availableSignsChanged();
    }
    if (guard) {
        emit scanFinished();
    }
    // A slot may already have started a search through scanForSigns; the pending request then
    // waits for the end of that one.
    if (guard && m_d->rescanRequested && !m_d->scanning) {
        m_d->rescanRequested = false;
        startScan();
    }
}

void KLSignManager::removeLostSign(KLSign* sign) {
    // A sign no longer listed is left alone.
    if (!m_d->signs.contains(sign)) {
        return;
    }
    const QPointer<KLSignManager> guard(this);
    const QPointer<KLSign> lost(sign);
    // The delegate hears of the loss while the sign is still listed; it may destroy the manager or
    // the sign, which the two guards detect.
    if (KLSignDelegate* delegate = sign->delegate()) {
        delegate->connectionWasLost(sign);
    }
    if (!guard || !lost) {
        return;
    }
    m_d->signs.removeOne(sign);
    m_d->identities.remove(sign);
    emit availableSignsChanged();
    // Observers of the change may still look at it; it goes once they are done.
    if (lost) {
        lost->deleteLater();
    }
}
