#pragma once

#include "model/SignState.h"
#include "platform/foundation/AtomicFile.h"

#include <QObject>
#include <functional>

/// Serves "state.plist", the record of what the sign shows. Nothing is kept in memory: every read
/// reads the file (defaults when it is missing or unreadable, without writing them) and every
/// assignment writes the whole record. An assignment does not wait for the disk; the last one of a
/// run does (setStateOnDisk).
class StateDocumentController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(SignState state READ state WRITE setState NOTIFY stateChanged)

public:
    static StateDocumentController& shared();

    SignState state() const;
    /// Writes the record, then notifies (also when the write failed; the failure is printed).
    void setState(const SignState& state);
    /// As setState, and returns once the record is on the disk: for the record a run ends with.
    void setStateOnDisk(const SignState& state);
    /// Reads the record, lets `change` alter it and writes it back: one save.
    void updateState(const std::function<void(SignState&)>& change);
    /// Records a lit preset in two saves, first the sign on and then the preset, each seen by observers.
    void recordLitPreset(const SignPresetPtr& preset);

signals:
    void stateChanged();

private:
    StateDocumentController() = default;
    void write(const SignState& state, AtomicWriteOptions options);
};
