#include "tests/support/FakeHomebrew.h"

#include <QDir>
#include <QFile>

namespace {
QString programPath(const QString& folder) {
    return folder + QStringLiteral("/brew");
}
} // namespace

// PATH is replaced, not extended, so a lookup of "brew" finds this folder's script or nothing; the
// environment restores the old value when it is destroyed.
FakeHomebrew::FakeHomebrew(TempEnvironment& environment) : m_folder(environment.root() + QStringLiteral("/brew-bin")) {
    QDir().mkpath(m_folder);
    environment.set("PATH", QFile::encodeName(m_folder));
}

// The bytes are kept in a file and sent with cat, so quotes and newlines in them never pass
// through the shell's parsing.
void FakeHomebrew::printing(const QByteArray& output) {
    QFile data(m_folder + QStringLiteral("/output"));
    if (!data.open(QIODevice::WriteOnly) || data.write(output) != output.size()) {
        qFatal("cannot write the fake brew's output");
    }
    data.close();
    install("exec /bin/cat '" + QFile::encodeName(data.fileName()) + "'");
}

void FakeHomebrew::printingForever() {
    install("exec /usr/bin/yes /home/linuxbrew/.linuxbrew");
}

void FakeHomebrew::hanging() {
    install("exec /bin/sleep 600");
}

void FakeHomebrew::install(const QByteArray& command) {
    // Only shell built-ins and absolute paths: PATH holds nothing else. `exec` keeps the process
    // id that is recorded.
    const QByteArray folder = QFile::encodeName(m_folder);
    // For the arguments "update" and "--quiet", the arguments file holds "update\n--quiet\n"; $$
    // is the shell's own id, which exec hands on to the command.
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + folder + "/arguments'\necho $$ > '" + folder +
                              "/pid'\n" + command + "\n";
    QFile program(programPath(m_folder));
    if (!program.open(QIODevice::WriteOnly) || program.write(script) != script.size()) {
        qFatal("cannot write the fake brew");
    }
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

qint64 FakeHomebrew::lastProcessId() const {
    QFile file(m_folder + QStringLiteral("/pid"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return file.readAll().trimmed().toLongLong();
}

void FakeHomebrew::missing() {
    QFile::remove(programPath(m_folder));
}

QStringList FakeHomebrew::lastArguments() const {
    QFile file(m_folder + QStringLiteral("/arguments"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // With one argument per line, an argument that holds a newline comes back split, and empty
    // arguments are dropped.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
