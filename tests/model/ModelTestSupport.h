/*
 * Base fixture for model tests: each test object owns a TempEnvironment for its files, and both
 * shared singletons are reset before and after every test, so no cached list or default carries
 * over from one test to the next.
 */
#pragma once

#include "model/PresetController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

/// Each test gets fresh XDG folders and shared instances that have forgotten everything.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        PresetController::shared().resetForTesting();
        UserDefaults::standard().resetForTesting();
    }
    void TearDown() override {
        PresetController::shared().resetForTesting();
        UserDefaults::standard().resetForTesting();
    }

    QString dataFile(const char* name) const { return m_env.kelvaroDataDirectory() + QLatin1Char('/') + name; }

    // Returns an empty array when the file cannot be opened, so a missing file compares equal to
    // empty contents.
    static QByteArray readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeAll(const QString& path, const QByteArray& contents) {
        QFile file(path);
        // A failed ASSERT here returns from writeAll only; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(contents);
    }

    static std::optional<PlistValue> readPlist(const QString& path) { return PropertyList::fromXml(readAll(path)); }

    TempEnvironment m_env;
};
