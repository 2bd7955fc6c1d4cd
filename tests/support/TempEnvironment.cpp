/*
 * Creates the home and XDG folders inside a QTemporaryDir, points the environment at them, and
 * records each variable's value before its first change. The destructor uses that record to
 * restore each variable or unset it. set() serves both the constructor and other helpers such as
 * FakeHomebrew, so every change is recorded the same way.
 */
#include "tests/support/TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

TempEnvironment::TempEnvironment() {
    // The cache folder is only named in XDG_CACHE_HOME; it is not created here.
    const QString base = m_dir.path();
    QDir().mkpath(home());
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    QDir().mkpath(stateHome());
    QDir().mkpath(runtimeDirectory());
    // The XDG base directory rules ask for a runtime directory with mode 0700.
    QFile::setPermissions(runtimeDirectory(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set("HOME", home().toUtf8());
    set("XDG_CONFIG_HOME", configHome().toUtf8());
    set("XDG_DATA_HOME", dataHome().toUtf8());
    set("XDG_STATE_HOME", stateHome().toUtf8());
    set("XDG_CACHE_HOME", (base + QStringLiteral("/cache")).toUtf8());
    set("XDG_RUNTIME_DIR", runtimeDirectory().toUtf8());
}

// Variables are restored in this body, before m_dir is destroyed and removes the folders.
TempEnvironment::~TempEnvironment() {
    for (const auto& [name, value] : m_saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

QString TempEnvironment::home() const {
    return m_dir.path() + QStringLiteral("/home");
}
QString TempEnvironment::configHome() const {
    return m_dir.path() + QStringLiteral("/config");
}
QString TempEnvironment::dataHome() const {
    return m_dir.path() + QStringLiteral("/data");
}
QString TempEnvironment::stateHome() const {
    return m_dir.path() + QStringLiteral("/state");
}
QString TempEnvironment::runtimeDirectory() const {
    return m_dir.path() + QStringLiteral("/runtime");
}
QString TempEnvironment::kelvaroDataDirectory() const {
    return dataHome() + QStringLiteral("/Kelvaro");
}

void TempEnvironment::set(const char* name, const QByteArray& value) {
    const QByteArray key(name);
    // Only the first set of a name is recorded: after set("PATH", a) and then set("PATH", b), the
    // destructor restores the value from before a.
    if (m_saved.find(key) == m_saved.end()) {
        m_saved[key] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    qputenv(name, value);
}
