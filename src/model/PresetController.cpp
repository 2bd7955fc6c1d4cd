/*
 * Keeps the process-wide preset list: it loads it lazily from "presets.plist", falls back to the
 * built-in presets, and writes the whole list back on every assignment. presets() fills m_presets
 * on its first call, and later calls return that cache. setPresets and appendPreset both save
 * through savePresetPlist. When an existing file cannot be read, m_keepUnreadableFile makes the
 * next save move that file aside before replacing it, and a save that cannot move it writes
 * nothing.
 */
#include "model/PresetController.h"

#include "model/ApplicationFolder.h"
#include "platform/foundation/ApplicationShared.h"
#include "platform/foundation/DataFile.h"
#include "platform/foundation/Log.h"

#include <QFileInfo>

namespace {

constexpr auto kPresetsFileName = "presets.plist";
// Command, Option and Shift with the device bits of a recorded key event.
constexpr quint64 kBuiltInModifierFlags = 0x1A012A;
constexpr quint16 kAKeyCode = 0;
constexpr quint16 kMKeyCode = 46;
constexpr quint16 kWKeyCode = 13;

QString presetsPath(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kPresetsFileName);
}

} // namespace

PresetController& PresetController::shared() {
    return ApplicationShared<PresetController>::instance([] { return new PresetController; });
}

QList<SignPresetPtr> PresetController::systemPresets() {
    return {
        std::make_shared<SignPreset>(QStringLiteral("Available"), QString::fromUtf8("\xF0\x9F\x91\xA4"),
                                     ColorComponents{0.1, 1.0, 0.0}, HotKey{kAKeyCode, kBuiltInModifierFlags}),
        std::make_shared<SignPreset>(QStringLiteral("Meeting"), QString::fromUtf8("\xF0\x9F\x93\x86"),
                                     ColorComponents{1.0, 0.8, 0.0}, HotKey{kMKeyCode, kBuiltInModifierFlags}),
        std::make_shared<SignPreset>(QStringLiteral("Kelvaro"), QString::fromUtf8("\xF0\x9F\x8E\xA7"),
                                     ColorComponents{1.0, 0.0, 0.0}, HotKey{kWKeyCode, kBuiltInModifierFlags}),
    };
}

std::optional<QList<SignPresetPtr>> PresetController::getPresets(const QString& folder, QString* reason) const {
    const auto stored = readPropertyListFile(presetsPath(folder), reason);
    if (!stored) {
        return std::nullopt;
    }
    // `reason` is written here without a null check, so callers must pass a valid pointer.
    if (!stored->isArray()) {
        *reason = QStringLiteral("it does not hold a list");
        return std::nullopt;
    }
    QList<SignPresetPtr> presets;
    for (const PlistValue& element : *stored->asArray()) {
        SignPresetPtr preset = SignPreset::fromStoredForm(element);
        if (!preset) {
            *reason = QStringLiteral("preset %1 in it cannot be read").arg(presets.size() + 1);
            return std::nullopt;
        }
        presets.append(preset);
    }
    return presets;
}

void PresetController::appendPreset(const SignPresetPtr& preset) {
    QList<SignPresetPtr> list = presets();
    list.append(preset);
    setPresets(list);
}

QList<SignPresetPtr> PresetController::presets() {
    if (m_presets) {
        return *m_presets;
    }
    const auto folder = findOrCreateApplicationFolder();
    if (!folder) {
        // Without a folder the built-in list is cached but never saved, since every save also
        // needs the folder.
        m_presets = systemPresets();
        return *m_presets;
    }
    QString reason;
    if (auto stored = getPresets(*folder, &reason)) {
        m_presets = std::move(stored);
        return *m_presets;
    }
    m_presets = systemPresets();
    const QString path = presetsPath(*folder);
    // Only a file that exists but cannot be read is kept. When the file is simply missing, the
    // defaults are written out at once, so the next run reads them.
    if (QFileInfo::exists(path)) {
        // Left as it is for now; kept aside by the first write that replaces it.
        m_keepUnreadableFile = true;
        Log::standardOutput(QStringLiteral("unable to read ") + path + QStringLiteral(": ") + reason +
                            QStringLiteral("; the built-in presets are used"));
    } else {
        savePresetPlist(*m_presets);
    }
    return *m_presets;
}

void PresetController::setPresets(const QList<SignPresetPtr>& presets) {
    m_presets = presets;
    // The cache is set first, then the disk, then the signal, so a listener calling presets() sees
    // the new list even when the write failed.
    savePresetPlist(presets);
    emit presetsChanged();
}

void PresetController::savePresetPlist(const QList<SignPresetPtr>& presets) {
    const auto folder = findOrCreateApplicationFolder();
    if (!folder) {
        return;
    }
    PlistArray stored;
    stored.reserve(static_cast<size_t>(presets.size()));
    for (const auto& preset : presets) {
        stored.emplace_back(preset->storedForm());
    }
    const auto xml = encodePropertyList(PlistValue(std::move(stored)));
    if (!xml) {
        return;
    }
    const QString path = presetsPath(*folder);
    // If the unreadable file has vanished in the meantime, there is nothing to keep and the write
    // goes ahead.
    if (m_keepUnreadableFile && QFileInfo::exists(path)) {
        QString error;
        const std::optional<QString> backup = DataFile::keepAside(path, &error);
        if (!backup) {
            // Writing now would lose the unreadable file for good.
            Log::standardOutput(QStringLiteral("unable to keep ") + path + QStringLiteral(": ") + error);
            return;
        }
        Log::standardOutput(QStringLiteral("unable to read ") + path + QStringLiteral("; kept it as ") + *backup);
    }
    // Cleared before the write, so later saves just replace the file and do not try to move it
    // aside again.
    m_keepUnreadableFile = false;
    replaceFile(path, *xml);
}

void PresetController::resetForTesting() {
    m_presets.reset();
    m_unsavedPreset.reset();
    m_keepUnreadableFile = false;
}
