/*
 * Takes the place of the shared HotKeyActionTarget while it lives and appends one Call per fired
 * action, in firing order, to the public calls list. Tests read that list directly or as names
 * through actions(). Destruction sets the shared target to null rather than to whatever was shared
 * before.
 */
#pragma once

#include "model/HotKeyActionTarget.h"

#include <QList>
#include <QString>

/// Stands in for the application delegate while it lives: records every action that hot keys and
/// kelvaro:// requests fire.
class RecordingActionTarget final : public HotKeyActionTarget {
public:
    struct Call {
        QString action;
        QObject* sender = nullptr;
        SignPresetPtr preset;
    };

    RecordingActionTarget() { HotKeyActionTarget::setShared(this); }
    ~RecordingActionTarget() override { HotKeyActionTarget::setShared(nullptr); }
    RecordingActionTarget(const RecordingActionTarget&) = delete;
    RecordingActionTarget& operator=(const RecordingActionTarget&) = delete;

    void activatePreset(QObject* sender, const SignPresetPtr& preset) override {
        calls.append({QStringLiteral("activatePreset"), sender, preset});
    }
    void turnSignOff(QObject* sender) override { calls.append({QStringLiteral("turnSignOff"), sender, nullptr}); }
    void globalWindow(QObject* sender) override { calls.append({QStringLiteral("globalWindow"), sender, nullptr}); }

    // Names only, in the order of calls, for example {"turnSignOff", "globalWindow"}.
    QStringList actions() const {
        QStringList names;
        for (const Call& call : calls) {
            names << call.action;
        }
        return names;
    }

    QList<Call> calls;
};
