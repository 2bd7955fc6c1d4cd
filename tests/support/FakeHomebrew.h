#pragma once

#include "tests/support/TempEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

/// A "brew" of the test's own making: PATH holds only its folder while the environment lives, so
/// the program finds this one or, after missing(), none at all.
class FakeHomebrew final {
public:
    explicit FakeHomebrew(TempEnvironment& environment);

    /// "brew" prints exactly these bytes on standard output and exits 0.
    void printing(const QByteArray& output);
    /// "brew" prints the same line again and again and never ends by itself.
    void printingForever();
    /// "brew" prints nothing and never ends by itself.
    void hanging();
    /// The process id of its last run, as it wrote it when it started; 0 when it has not run.
    qint64 lastProcessId() const;
    /// There is no "brew" on PATH.
    void missing();
    /// The arguments of its last run; none when it has not run.
    QStringList lastArguments() const;
    QString folder() const { return m_folder; }

private:
    /// Installs "brew" as a script that records its arguments and process id, then runs `command`.
    void install(const QByteArray& command);

    QString m_folder;
};
