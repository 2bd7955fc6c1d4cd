#pragma once

#include "model/SignPreset.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class CustomURLRequest;

/// The one store of the user's presets, kept in "presets.plist" in the application's folder.
/// The list is loaded on its first read (the built-in presets when there is no readable file)
/// and kept in memory; every assignment writes the whole file.
class PresetController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SignPresetPtr> presets READ presets WRITE setPresets NOTIFY presetsChanged)

public:
    static PresetController& shared();

    /// The cached list; the first read loads it.
    QList<SignPresetPtr> presets();
    /// Replaces the cache, writes the file (also when nothing changed), then notifies.
    void setPresets(const QList<SignPresetPtr>& presets);
    /// Writes the given list to the file without touching the cache.
    void savePresetPlist(const QList<SignPresetPtr>& presets);
    /// Adds the preset at the end of the list and writes the file, as an assignment does. Hot keys
    /// are left to the caller.
    void appendPreset(const SignPresetPtr& preset);

    /// The preset last lit although it is not in the list. Memory only.
    SignPresetPtr unsavedPreset() const { return m_unsavedPreset; }
    void setUnsavedPreset(SignPresetPtr preset) { m_unsavedPreset = std::move(preset); }

    /// "Available", "Meeting" and "Kelvaro" with their hot keys; new objects on every call.
    static QList<SignPresetPtr> systemPresets();

    /// Each preset's compact JSON, in order, back to back (one object for the one-preset list
    /// that sharing passes).
    QString exportPresets(const QList<SignPresetPtr>& presets) const;
    /// "kelvaro://sharedPreset/" and the percent-encoded JSON of the first preset; the bare
    /// prefix when the list is empty.
    QString shareFirstPreset();
    /// Appends the preset of a share link's text after the prefix. Text that is not percent-encoded
    /// UTF-8 is ignored silently; text that is not JSON prints the parser's error; an object without
    /// a readable colour, or anything other than an object, prints "error parsing preset"; a name or
    /// emoji that the saved list could not hold prints "error parsing preset: " and the reason. In
    /// those cases the list is unchanged.
    void importPresets(const QString& jsonString);

    /// Rebuilds the global hot keys: unregisters all, then registers each preset's key in list order,
    /// the sign-off key and the show-window key. Refusals are logged; the others still register.
    void registerAllHotKeys();
    /// Registers the preset's key (nothing without one) to light that very preset.
    void registerHotKey(const SignPresetPtr& preset);
    /// Registers the key that turns the sign off.
    void registerOffKey(const HotKey& hotKey);
    /// Registers the key that shows the main window.
    void registerWindowKey(const HotKey& hotKey);

    /// The first preset of the list that a kelvaro:// request names, by name, emoji or colour.
    /// Defined with the requests (url_requests/), the only callers.
    SignPresetPtr findPreset(const CustomURLRequest& request);

    /// Forgets the cached list, the unsaved preset and any pending backup, so that the next read
    /// loads the file again (tests point the folders elsewhere first).
    void resetForTesting();

signals:
    void presetsChanged();

private:
    PresetController() = default;
    /// The stored list; none, with why in `reason`, when the file is missing or cannot be read.
    std::optional<QList<SignPresetPtr>> getPresets(const QString& folder, QString* reason) const;

    std::optional<QList<SignPresetPtr>> m_presets;
    SignPresetPtr m_unsavedPreset;
    // "presets.plist" exists but could not be read: keep it aside before it is first replaced.
    bool m_keepUnreadableFile = false;
};
