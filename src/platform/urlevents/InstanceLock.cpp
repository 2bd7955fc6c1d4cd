/*
 * Finds or makes the user's runtime folder and holds an exclusive, non-blocking flock on a lock
 * file there, through a descriptor the object owns. runtimeFolder supplies the folder that acquire
 * and adoptOrAcquire then take. acquire opens or creates the file and tries the lock once.
 * passAcrossExec clears close-on-exec and writes the descriptor's number into an environment
 * variable, so that the program started by exec can check that descriptor and take it over in
 * adoptOrAcquire. Closing the descriptor, through release or destruction, drops the lock; failures
 * come back as sentences through an optional error string.
 */
#include "platform/urlevents/InstanceLock.h"

#include "platform/foundation/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Unset or relative values give none. Trailing slashes are trimmed but a lone "/" is kept:
// "/run/user/1000//" becomes "/run/user/1000".
std::optional<std::string> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    std::string folder(value);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// Falls back to the numeric uid when the password database has no entry or an empty name. The
// buffer is sized by sysconf, or 16384 when sysconf gives no limit.
std::string userName() {
    const uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// Always returns false, so that callers can return its result directly; `error` may be null.
bool fail(std::string* error, const std::string& message) {
    if (error) {
        *error = message;
    }
    return false;
}

// Reads errno as it is when called, so it has to come right after the failing call.
std::string systemError(const std::string& prefix) {
    return prefix + ": " + std::strerror(errno);
}

/// Creates `folder` (one level) when missing and makes sure that it is a folder of this user that
/// nobody else can enter: in a shared temporary folder anybody could have made it first.
bool makePrivateFolder(const std::string& folder, std::string* error) {
    // EEXIST is tolerated: a folder that already exists goes through the same checks as a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(error, systemError("cannot make the runtime folder " + folder));
    }
    struct stat status {};
    // lstat, not stat, so a symbolic link is examined itself; it is then not a directory and is
    // refused.
    if (::lstat(folder.c_str(), &status) != 0) {
        return fail(error, systemError("cannot examine the runtime folder " + folder));
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return fail(error, "the runtime folder " + folder + " is not a folder of this user");
    }
    // Any group or other bits are removed: mode 0755 becomes 0700.
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return fail(error, systemError("cannot make the runtime folder private: " + folder));
    }
    return true;
}

std::string lockPath(const std::string& folder) {
    return folder + "/" + InstanceLock::fileName;
}

} // namespace

void InstanceLock::release() {
    // Closing the descriptor ends the flock held through it.
    m_descriptor.reset();
}

std::optional<std::string> InstanceLock::runtimeFolder(std::string* error) {
    // The XDG folder is taken as named; it is made and checked only when it does not exist yet.
    if (std::optional<std::string> runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
        // Normally made by the session; a missing one is made private, as the standard asks.
        if (::access(runtime->c_str(), F_OK) != 0 && !makePrivateFolder(*runtime, error)) {
            return std::nullopt;
        }
        return runtime;
    }
    const std::string temporary = absoluteVariable("TMPDIR").value_or("/tmp");
    // With TMPDIR set to "/" the result is "/runtime-<user>" rather than "//runtime-<user>"; with
    // TMPDIR unset or relative it is "/tmp/runtime-<user>".
    const std::string folder = (temporary == "/" ? std::string() : temporary) + "/runtime-" + userName();
    if (!makePrivateFolder(folder, error)) {
        return std::nullopt;
    }
    return folder;
}

InstanceLock::Result InstanceLock::acquire(const std::string& folder, std::string* error) {
    // A lock this object already holds is dropped first; flocks taken through separate opens
    // conflict even within one process, so keeping it would report HeldByAnother against itself.
    release();
    const std::string path = lockPath(folder);
    // O_NOFOLLOW refuses a symbolic link at the lock path. O_CLOEXEC keeps the descriptor out of
    // started programs until passAcrossExec clears it.
    UniqueFd descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!descriptor) {
        fail(error, systemError("cannot open the instance lock " + path));
        return Result::Failed;
    }
    // LOCK_NB means this never waits: EWOULDBLOCK means another open of the file holds the lock.
    if (Posix::retryOnInterrupt([&descriptor] { return ::flock(descriptor.get(), LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK) {
            return Result::HeldByAnother;
        }
        fail(error, systemError("cannot lock " + path));
        return Result::Failed;
    }
    // Only on success does the object hold a descriptor; on every failure the opened one is
    // closed.
    m_descriptor = std::move(descriptor);
    return Result::Acquired;
}

InstanceLock::Result InstanceLock::adoptOrAcquire(const std::string& folder, std::string* error) {
    const char* inherited = std::getenv(inheritedVariable);
    if (inherited == nullptr) {
        return acquire(folder, error);
    }
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(inherited, &end, 10);
    // Accepts only a complete decimal number from 0 to 65535; "12x", "" or "-1" are not well
    // formed.
    const bool wellFormed = errno == 0 && end != inherited && *end == '\0' && number >= 0 && number < 65536;
    ::unsetenv(inheritedVariable);

    // Only a descriptor that is this very lock file, and holds the lock, is taken over.
    struct stat lockStatus {};
    struct stat descriptorStatus {};
    const int descriptor = wellFormed ? static_cast<int>(number) : -1;
    // The descriptor must be the same file as the lock path (same device and inode) and must take
    // the lock. Through the descriptor that already holds it, the flock succeeds; through any
    // other open of the file, it fails while the lock is held. If any test fails, the lock is
    // acquired as usual.
    if (descriptor >= 0 && ::stat(lockPath(folder).c_str(), &lockStatus) == 0 &&
        ::fstat(descriptor, &descriptorStatus) == 0 && lockStatus.st_dev == descriptorStatus.st_dev &&
        lockStatus.st_ino == descriptorStatus.st_ino && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        release();
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        // From here the object owns the adopted descriptor and closes it on release.
        m_descriptor.reset(descriptor);
        return Result::Acquired;
    }
    return acquire(folder, error);
}

bool InstanceLock::passAcrossExec(std::string* error) {
    if (!m_descriptor) {
        return fail(error, "the instance lock is not held");
    }
    // Clearing every descriptor flag removes close-on-exec, so the descriptor and its lock survive
    // exec.
    if (::fcntl(m_descriptor.get(), F_SETFD, 0) != 0) {
        return fail(error, systemError("cannot keep the instance lock"));
    }
    // Written in decimal, the form that adoptOrAcquire parses back.
    if (::setenv(inheritedVariable, std::to_string(m_descriptor.get()).c_str(), 1) != 0) {
        return fail(error, systemError("cannot keep the instance lock"));
    }
    return true;
}
