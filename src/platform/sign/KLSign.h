#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class KLSignDelegate;
class KLSignManager;
class SerialFd;

/// One attached sign. Owned by KLSignManager; hold it as QPointer<KLSign>. The setters write one
/// command line each, at once and in call order; nothing is read back. Once the connection is
/// lost, writes are dropped.
class KLSign final : public QObject {
    Q_OBJECT
    Q_PROPERTY(float version READ version CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString portPath READ portPath CONSTANT)

public:
    ~KLSign() override;

    void setOn(bool on);
    void setColor(const QColor& color);
    void setBrightness(float brightness);

    void setDelegate(KLSignDelegate* delegate);
    KLSignDelegate* delegate() const;

    /// The firmware version the sign announced.
    float version() const;
    /// "KLSign <port path> firmware <version>".
    QString description() const;
    /// The port as it was found (a KELVARO_SIGN_PORTS entry is kept as written).
    QString portPath() const;

    /// The clock, in milliseconds, by which every sign measures how fast stray input comes in;
    /// none restores the steady clock.
    static void setClockForTesting(std::function<qint64()> nowMs);

private:
    friend class KLSignManager;
    KLSign(const QString& portPath, SerialFd port, float version, QObject* parent);

    /// Runs on the sign's thread after a loss, outside any caller's stack.
    void setLostHandler(std::function<void(KLSign*)> handler);
    void send(const QByteArray& line);
    void writePending();
    void readAvailable();
    void loseConnection();

    struct Private;
    std::unique_ptr<Private> m_d;
};
