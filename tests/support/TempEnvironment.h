#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

/// Points HOME and every XDG folder at a fresh temporary folder while it lives, and restores the
/// previous values afterwards. Tests never touch the real home folder.
class TempEnvironment final {
public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const;
    QString configHome() const;
    QString dataHome() const;
    QString stateHome() const;
    QString runtimeDirectory() const;
    /// "$XDG_DATA_HOME/Kelvaro": where presets.plist and state.plist live.
    QString kelvaroDataDirectory() const;

    /// Sets a variable for the lifetime of this object (restored with the others).
    void set(const char* name, const QByteArray& value);

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};
