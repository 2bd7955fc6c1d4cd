#include "ApplicationFolder.h"

#include "AtomicFile.h"
#include "Log.h"
#include "Paths.h"

#include <QFile>
#include <filesystem>
#include <system_error>

namespace {

constexpr auto kApplicationFolderName = "Kelvaro";

} // namespace

std::optional<QString> findOrCreateApplicationFolder() {
    const QString base = Paths::applicationSupportDirectory();
    if (base.isEmpty()) {
        return std::nullopt;
    }
    const QString folder = base + QLatin1Char('/') + QLatin1String(kApplicationFolderName);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error) {
        Log::standardOutput(QStringLiteral("unable to create directory") +
                            QStringLiteral("The folder \"%1\" could not be created: %2.")
                                .arg(folder, QString::fromStdString(error.message())));
        return std::nullopt;
    }
    return folder;
}

std::optional<PlistValue> readPropertyListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return PropertyList::fromXml(file.readAll());
}

std::optional<QByteArray> encodePropertyList(const PlistValue& value) {
    QString error;
    QByteArray xml = PropertyList::toXml(value, &error);
    if (xml.isEmpty()) {
        Log::standardOutput(error);
        return std::nullopt;
    }
    return xml;
}

bool replaceFile(const QString& path, const QByteArray& contents) {
    if (auto failure = writeFileAtomically(path, contents)) {
        Log::standardOutput(*failure);
        return false;
    }
    return true;
}

bool writePropertyListFile(const QString& path, const PlistValue& value) {
    const auto xml = encodePropertyList(value);
    return xml && replaceFile(path, *xml);
}
