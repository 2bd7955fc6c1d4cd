#pragma once

#include <QString>
#include <optional>

/// Writes a report when the program dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
/// SIGABRT): the signal, the time, the version and the stack. The report stays in a folder on
/// this machine; the signal then ends the process as it would have without the reporter, so core
/// dumps and the exit status are unchanged.
namespace CrashReporter {

/// Where reports go: $XDG_STATE_HOME/kelvaro/crashes.
QString defaultFolder();

/// Creates `folder` (owner-only, when it is a folder of this user's and not a link) and installs the
/// handlers, once per process; later calls change nothing and return true. False, with the reason
/// in `error`, when the folder cannot be made; no handler is installed then. A report is only ever
/// written as a new file: when its name is taken, by a link for instance, it gets a "-1", "-2" ...
/// before the suffix.
bool start(const QString& folder, const QString& version, QString* error = nullptr);

/// Whether the handlers are installed.
bool isStarted();

/// The one line that tells about reports written since the last time this was asked (by an
/// earlier run), naming the newest; none when there is no new report. Each report is told about
/// once. The list of those told about is read only when it is a regular file of a sensible size,
/// so this never waits, and it is replaced by a new file, never written through a link.
std::optional<QString> takeNewReportsNotice(const QString& folder);

/// File name suffix of a report.
inline constexpr auto reportSuffix = ".crash";

} // namespace CrashReporter
