#pragma once

#include "platform/foundation/UniqueFd.h"

#include <optional>
#include <string>

/// The lock that makes the application one instance per user: an exclusive flock on a file in the
/// user's runtime folder, held for the whole life of the instance. Whoever holds it is the
/// instance; every other start hands its request to it. Plain C++, so that the launcher can take
/// it before loading any user-interface library. The kernel drops the lock when the holder ends,
/// however it ends.
class InstanceLock final {
public:
    enum class Result {
        /// This process holds the lock now.
        Acquired,
        /// Another process holds it: an instance runs (or is starting).
        HeldByAnother,
        /// The lock cannot be taken at all (no usable runtime folder, no file).
        Failed,
    };

    /// The lock file's name in the runtime folder.
    static constexpr const char* fileName = "kelvaro.lock";
    /// The variable through which the launcher hands its lock to the application it becomes.
    static constexpr const char* inheritedVariable = "KELVARO_INSTANCE_LOCK_FD";

    bool isHeld() const { return static_cast<bool>(m_descriptor); }

    /// Tries once, without waiting, to take the lock in `folder`.
    Result acquire(const std::string& folder, std::string* error = nullptr);

    /// Takes over the lock that the launcher kept open across exec, when the environment names
    /// one and it is the lock file of `folder`; otherwise acquires as usual. The variable is
    /// removed, so that nothing this process starts inherits it.
    Result adoptOrAcquire(const std::string& folder, std::string* error = nullptr);

    /// Keeps the lock open across exec and names it in the environment, for the application
    /// that this process is about to become.
    bool passAcrossExec(std::string* error = nullptr);

    /// Gives the lock up.
    void release();

    /// $XDG_RUNTIME_DIR when it is set to an absolute path; otherwise a private folder of this
    /// user under the temporary folder ("runtime-<user>", as Qt makes it), checked to belong to
    /// this user alone. The folder is created when missing; none when it cannot be made safe.
    static std::optional<std::string> runtimeFolder(std::string* error = nullptr);

private:
    UniqueFd m_descriptor;
};
