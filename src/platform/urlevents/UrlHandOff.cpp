/*
 * The client half of the hand-off. It checks and frames a request, connects to the instance's
 * local socket, confirms that the peer runs as the same user, writes the whole message and reads
 * one answer line, all under a single deadline. handOff and requestReopen build the message (a URL
 * or the reopen request, followed by endOfUrl) and pass it to send. Its result tells the caller
 * whether the instance took the request, no instance is running, or it failed. peerIsSameUser and
 * fileKind also serve the listening side, and urlFromArguments picks a URL out of a command line.
 */
#include "platform/urlevents/UrlHandOff.h"

#include "platform/foundation/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Longer than any answer the instance gives.
constexpr std::size_t maximumAnswerLength = 64;

/// Waits until the descriptor is ready for `events` or the deadline passes.
bool waitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline is fixed by the caller, so once it has passed no poll is made; repeated
        // calls therefore never wait past it in total.
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        // An interrupted poll loops and recomputes the time left; a zero return means the timeout
        // ran out, which the next pass catches through left.
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

/// Appends what the connection already holds to `answer`, without waiting, up to `limit` bytes.
void readWhatCame(int descriptor, std::string* answer, std::size_t limit) {
    // Each read asks for no more than limit allows: with a limit of 64 and 60 bytes held, at most
    // 4 are requested, so the answer never grows past limit.
    while (answer->size() < limit) {
        char buffer[8];
        const ssize_t count = Posix::retryOnInterrupt(
            [&] { return ::recv(descriptor, buffer, std::min(sizeof(buffer), limit - answer->size()), MSG_DONTWAIT); });
        // With MSG_DONTWAIT an empty connection fails with EAGAIN; that, end of stream or any
        // other error ends the read.
        if (count <= 0) {
            return;
        }
        answer->append(buffer, static_cast<std::size_t>(count));
    }
}

UrlHandOff::Result fail(std::string* error, UrlHandOff::Result result, const std::string& message) {
    if (error) {
        *error = message;
    }
    return result;
}

std::string systemError(const std::string& prefix) {
    return prefix + ": " + std::strerror(errno);
}

/// What the instance's answer means: taken, refused because it is quitting, or refused.
UrlHandOff::Result judgeAnswer(const std::string& answer, std::string* error) {
    // The answer is compared whole, so any bytes beyond a known answer make it a refusal.
    if (answer == UrlHandOff::acknowledgement) {
        return UrlHandOff::Result::Delivered;
    }
    if (answer == UrlHandOff::quittingAnswer) {
        return fail(error, UrlHandOff::Result::Failed, "Kelvaro is quitting and did not take the request");
    }
    return fail(error, UrlHandOff::Result::Failed, "the running instance refused the request");
}

bool isSchemeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

bool startsWithScheme(const std::string& text) {
    // A scheme is a letter followed by letters, digits, '+', '-' or '.', then a colon: "kelvaro:x"
    // passes, but "-h", "1a:b" and a bare "kelvaro" do not.
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
        return false;
    }
    std::size_t end = 1;
    while (end < text.size() && isSchemeCharacter(text[end])) {
        ++end;
    }
    // For "abc" the scan stops with end equal to the size, so no colon is found and the result is
    // false.
    return end < text.size() && text[end] == ':';
}

} // namespace

namespace UrlHandOff {

std::string fileKind(mode_t mode) {
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a file of unknown kind";
}

bool peerIsSameUser(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A failed call or a short answer is treated as another user, so such a peer is refused.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials)) {
        return false;
    }
    return credentials.uid == ::getuid();
}

std::optional<std::string> urlFromArguments(const std::vector<std::string>& arguments) {
    // Index 0 is the program's name and is skipped; the first argument with a scheme wins, so
    // "kelvaro --x a:b c:d" yields "a:b".
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (startsWithScheme(arguments[index])) {
            return arguments[index];
        }
    }
    return std::nullopt;
}

Result handOff(const std::string& socketPath, const std::string& url, std::string* error) {
    // A URL equal to the reopen request would be read as a reopen, and one holding endOfUrl would
    // be cut short, so both are refused before any connection is made.
    if (url.empty() || url.size() > maximumUrlLength || url.find(endOfUrl) != std::string::npos ||
        url == reopenRequest) {
        return fail(error, Result::Failed, "the address is empty, too long or spans several lines");
    }
    return send(socketPath, url + endOfUrl, error);
}

Result requestReopen(const std::string& socketPath, std::string* error) {
    return send(socketPath, std::string(reopenRequest) + endOfUrl, error);
}

Result send(const std::string& socketPath, const std::string& message, std::string* error) {

    sockaddr_un address{};
    // sun_path must keep room for the terminating zero byte, hence >=; the zero-filled address
    // supplies it.
    if (socketPath.size() >= sizeof(address.sun_path)) {
        return fail(error, Result::Failed, "the socket path is too long: " + socketPath);
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return fail(error, Result::Failed, systemError("cannot make a socket"));
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Nobody listens: no socket file, or one left behind by an instance that ended. Anything
        // else at the path keeps every instance from listening there, however long one waits.
        if (errno == ENOENT || errno == ECONNREFUSED) {
            // lstat does not follow a symbolic link, so a link at the path is reported as a link.
            struct stat status {};
            if (::lstat(socketPath.c_str(), &status) == 0 && !S_ISSOCK(status.st_mode)) {
                return fail(error, Result::Failed,
                            socketPath + " is taken by " + fileKind(status.st_mode) +
                                ", not a socket, so Kelvaro cannot take requests; move it away and start Kelvaro "
                                "again");
            }
            // No running instance is not an error to report, so the message is left empty.
            return fail(error, Result::NoRunningInstance, {});
        }
        return fail(error, Result::Failed, systemError("cannot reach the running instance"));
    }
    if (!peerIsSameUser(socket.get())) {
        return fail(error, Result::Failed, "the socket belongs to another user: " + socketPath);
    }

    // One deadline covers both writing and reading, so the whole exchange takes at most
    // handOffTimeout.
    const auto deadline = std::chrono::steady_clock::now() + handOffTimeout;
    std::size_t written = 0;
    while (written < message.size()) {
        if (!waitFor(socket.get(), POLLOUT, deadline)) {
            return fail(error, Result::Failed, "the running instance does not answer");
        }
        const ssize_t count = ::send(socket.get(), message.data() + written, message.size() - written, MSG_NOSIGNAL);
        // An interrupted send adds nothing and the loop waits again; a partial send advances
        // written so that the rest follows.
        if (count < 0 && errno != EINTR) {
            return fail(error, Result::Failed, systemError("cannot send the address"));
        }
        written += count > 0 ? static_cast<std::size_t>(count) : 0;
    }

    // One line: the acknowledgement, or the refusal of an instance that is quitting.
    std::string answer;
    // Reading stops at the first line feed or at 64 bytes, so an instance that never ends its line
    // cannot make the answer grow without bound.
    while (answer.find('\n') == std::string::npos && answer.size() < maximumAnswerLength) {
        if (!waitFor(socket.get(), POLLIN, deadline)) {
            // Giving up: once reading is shut, the instance can no longer hand its acknowledgement
            // over and so does not carry the request out. One that came before is still read.
            ::shutdown(socket.get(), SHUT_RD);
            readWhatCame(socket.get(), &answer, maximumAnswerLength);
            if (answer.find('\n') != std::string::npos) {
                return judgeAnswer(answer, error);
            }
            return fail(error, Result::Failed, "the running instance does not answer");
        }
        char buffer[16];
        const ssize_t count =
            ::recv(socket.get(), buffer, std::min(sizeof(buffer), maximumAnswerLength - answer.size()), 0);
        // On end of stream or an error, the bytes read so far are judged as they stand.
        if (count == 0 || (count < 0 && errno != EINTR)) {
            break;
        }
        // An interrupted recv returns -1, so nothing is appended and the loop tries again.
        answer.append(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    return judgeAnswer(answer, error);
}

} // namespace UrlHandOff
