#include "tests/platform/keychain/SecretTool.h"

#include <QProcess>

namespace {

constexpr int kTimeoutMilliseconds = 10'000;

bool run(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("secret-tool"), arguments);
    if (!process.waitForStarted(kTimeoutMilliseconds)) {
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    return process.waitForFinished(kTimeoutMilliseconds) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

namespace SecretTool {

bool store(const QString& service, const QString& account, const QByteArray& secret, const QString& label) {
    return run({QStringLiteral("store"), QStringLiteral("--label=") + label, QStringLiteral("service"), service,
                QStringLiteral("account"), account},
               secret);
}

bool clear(const QString& service, const QString& account) {
    // secret-tool clear exits 1 when nothing matched; either way no such item is left.
    QProcess process;
    process.start(QStringLiteral("secret-tool"),
                  {QStringLiteral("clear"), QStringLiteral("service"), service, QStringLiteral("account"), account});
    return process.waitForFinished(kTimeoutMilliseconds) && process.exitStatus() == QProcess::NormalExit;
}

bool lockLoginCollection() {
    // secret-tool's own "lock" crashes in this libsecret version; the Secret Service call is the same.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                   QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                   QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    return process.waitForFinished(kTimeoutMilliseconds) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace SecretTool
