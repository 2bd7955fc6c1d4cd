#pragma once

#include "SignState.h"

#include <QObject>

/// Serves "state.plist", the record of what the sign shows. Nothing is kept in memory: every read
/// reads the file (defaults when it is missing or unreadable, without writing them) and every
/// assignment writes the whole record.
class StateDocumentController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(SignState state READ state WRITE setState NOTIFY stateChanged)

public:
    static StateDocumentController& shared();

    SignState state() const;
    /// Writes the record, then notifies (also when the write failed; the failure is printed).
    void setState(const SignState& state);

signals:
    void stateChanged();

private:
    StateDocumentController() = default;
};
