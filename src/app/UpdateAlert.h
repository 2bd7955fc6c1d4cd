#pragma once

#include "platform/updater/UpdateChecker.h"

class QMessageBox;
class QWidget;

/// Shows what an update check found, in the desktop's own message box: "You're up to date.",
/// "Kelvaro <version> is available." with a button that opens the release page in the browser,
/// or what went wrong. The box does not block: the event loop keeps running while it is up.
namespace UpdateAlert {

QMessageBox* show(const UpdateCheckResult& result, const QString& currentVersion, QWidget* parent);

} // namespace UpdateAlert
