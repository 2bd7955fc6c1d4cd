#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// The client side of the running instance's socket, in plain C++ so that `kelvaro URL` can hand
/// its URL over without loading the user-interface libraries. The protocol: one connection per
/// URL, the URL in UTF-8 followed by a line feed, answered by "OK\n" once the instance took it.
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
/// The socket's name in the user's runtime folder.
inline constexpr const char* socketName = "kelvaro.socket";

/// Sends `url` to the instance listening at `socketPath`. `error` says why on failure.
Result handOff(const std::string& socketPath, const std::string& url, std::string* error = nullptr);

/// $XDG_RUNTIME_DIR/kelvaro.socket, or none when the variable is unset or not absolute.
std::optional<std::string> socketPathFromEnvironment();

/// The first argument after the program's name that starts with a URL scheme ("kelvaro:").
std::optional<std::string> urlFromArguments(const std::vector<std::string>& arguments);

/// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(int descriptor);

} // namespace UrlHandOff
