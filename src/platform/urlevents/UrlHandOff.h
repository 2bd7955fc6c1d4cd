#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

/// The client side of the running instance's socket, in plain C++ so that `kelvaro URL` can hand
/// its URL over without loading the user-interface libraries. The protocol: one connection per
/// request, the request followed by a line feed, answered by "OK\n" as soon as the instance has
/// accepted it (before it is carried out). The instance carries a request out only when that
/// answer could be handed over; a sender that gives up shuts its end for reading first, so that
/// "delivered" and "carried out" always agree. An instance that is quitting answers "QUITTING\n"
/// instead and carries nothing out: "delivered" is a promise that it keeps. A request is a URL in
/// UTF-8, or the word "reopen", which asks the instance to show itself as when the user starts the
/// application again.
namespace UrlHandOff {

enum class Result {
    /// A running instance took the URL.
    Delivered,
    /// No instance is running: the caller should start and handle the URL itself.
    NoRunningInstance,
    /// An instance is there but did not take the URL (too long, refused, no answer).
    Failed,
};

/// The longest URL accepted, in UTF-8 bytes.
inline constexpr std::size_t maximumUrlLength = 16 * 1024;
/// The line that ends a URL, and the answer that accepts it.
inline constexpr char endOfUrl = '\n';
inline constexpr const char* acknowledgement = "OK\n";
/// The answer of an instance that is quitting: the request is refused.
inline constexpr const char* quittingAnswer = "QUITTING\n";
/// How long a sender waits for the instance to take its request.
inline constexpr std::chrono::milliseconds handOffTimeout{2000};
/// The line that asks for a reopen; it cannot be a URL, which always has a scheme and a colon.
inline constexpr const char* reopenRequest = "reopen";
/// The socket's name in the user's runtime folder.
inline constexpr const char* socketName = "kelvaro.socket";

/// Sends `url` to the instance listening at `socketPath`. `error` says why on failure.
Result handOff(const std::string& socketPath, const std::string& url, std::string* error = nullptr);

/// Asks the instance listening at `socketPath` to reopen (show its window when none is visible).
Result requestReopen(const std::string& socketPath, std::string* error = nullptr);

/// Sends one request line, line feed included, and waits for the acknowledgement.
Result send(const std::string& socketPath, const std::string& message, std::string* error = nullptr);

/// The first argument after the program's name that starts with a URL scheme ("kelvaro:").
std::optional<std::string> urlFromArguments(const std::vector<std::string>& arguments);

/// What stands at a path in place of a socket, for messages ("a regular file", "a folder", ...),
/// from the `st_mode` of its lstat.
std::string fileKind(mode_t mode);

/// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(int descriptor);

} // namespace UrlHandOff
