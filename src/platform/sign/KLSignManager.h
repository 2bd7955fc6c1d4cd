#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class KLSign;
struct FoundSign;

/// Finds signs on the serial ports and keeps the ordered list of those attached. Searches run
/// off the main thread; every change of the list, and every lost connection, is delivered on
/// the main thread in the order it happened. Signs are owned by the manager.
class KLSignManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<KLSign*> availableSigns READ availableSigns NOTIFY availableSignsChanged)

public:
    /// The one manager of the program, living on the main thread.
    static KLSignManager* sharedManager();

    /// A manager of its own (tests); the program uses sharedManager().
    explicit KLSignManager(QObject* parent = nullptr);
    ~KLSignManager() override;

    /// Starts a search of the candidate ports; results show only as changes of availableSigns.
    void scanPorts();
    /// Starts a new search, reported the same way. A request during a search runs right after it.
    void scanForSigns();

    /// The attached signs in the order they were found; the first is the default sign.
    QList<KLSign*> availableSigns() const;

    /// The ports a search tries, in order: KELVARO_SIGN_PORTS, then ttyACM* and ttyUSB* of the
    /// device folder in numeric order, each port once (links count as their target).
    QStringList candidatePorts() const;

    /// Where ttyACM* and ttyUSB* are looked for ("/dev"); tests point it at a folder of their own.
    void setDeviceDirectory(const QString& directory);

signals:
    void availableSignsChanged();
    /// A search has ended, after the list change it made if any.
    void scanFinished();

private:
    void startScan();
    void finishScan(std::vector<FoundSign> found);
    void removeLostSign(KLSign* sign);

    struct Private;
    std::unique_ptr<Private> m_d;
};
