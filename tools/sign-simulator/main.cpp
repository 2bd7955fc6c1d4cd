// kelvaro-sign-simulator: serves the sign side of the serial protocol on a pseudo-terminal.
//
//   kelvaro-sign-simulator [--version <x>] [--link <path>]
//
// Prints "READY <path>" once the port can be opened, then every line it receives. Ends on
// SIGTERM or SIGINT; the host then sees the port hang up.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kProgram = "kelvaro-sign-simulator";
constexpr std::string_view kDefaultVersion = "0.2";
constexpr std::size_t kMaxLineLength = 4096;
constexpr std::size_t kReadChunk = 512;
constexpr std::size_t kPathBufferSize = 4096;
constexpr int kExitUsage = 2;
// The largest value of a colour channel in the terminal escape that block builds.
constexpr int kChannelMax = 255;

// Self-pipe: the signal handler writes to the write end and the main loop polls the read end; both
// ends stay -1 until main creates the pipe.
int g_signalPipe[2] = {-1, -1};

// Does nothing but write one byte, and restores errno so the code it interrupted does not see a
// changed value. The pipe is non-blocking, so a full pipe simply drops the byte while earlier ones
// still wake the loop.
void onTerminate(int) {
    const char byte = 0;
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

struct Options {
    std::string version{kDefaultVersion};
    std::string link;
};

// One optional point with digits on both sides: "0.2" and "12" pass; ".2", "1." and "1.2.3" fail,
// the last because "2.3" is not all digits.
bool isDecimalNumber(std::string_view text) {
    const auto point = text.find('.');
    const auto allDigits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (point == std::string_view::npos) {
        return allDigits(text);
    }
    return allDigits(text.substr(0, point)) && allDigits(text.substr(point + 1));
}

void usage(std::string_view problem) {
    std::fprintf(stderr, "%.*s: %.*s\nusage: %.*s [--version <x>] [--link <path>]\n", static_cast<int>(kProgram.size()),
                 kProgram.data(), static_cast<int>(problem.size()), problem.data(), static_cast<int>(kProgram.size()),
                 kProgram.data());
}

// Later repeats of an option overwrite earlier ones; any problem prints the usage text and yields
// no options, which main turns into exit status 2.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view option = argv[index];
        if ((option == "--version" || option == "--link") && index + 1 >= argc) {
            usage(std::string(option) + " needs a value");
            return std::nullopt;
        }
        if (option == "--version") {
            options.version = argv[++index];
            if (!isDecimalNumber(options.version)) {
                usage("--version needs a decimal number such as 0.2");
                return std::nullopt;
            }
        } else if (option == "--link") {
            options.link = argv[++index];
            if (options.link.empty()) {
                usage("--link needs a path");
                return std::nullopt;
            }
        } else {
            usage("unknown option " + std::string(option));
            return std::nullopt;
        }
    }
    return options;
}

void fail(std::string_view what) {
    // errno is read before any formatting, since the output calls may change it; callers set errno
    // themselves where no system call failed.
    const std::string reason = std::strerror(errno);
    std::fprintf(stderr, "%.*s: %.*s: %s\n", static_cast<int>(kProgram.size()), kProgram.data(),
                 static_cast<int>(what.size()), what.data(), reason.c_str());
}

std::optional<std::string> linkTarget(const std::string& path) {
    std::array<char, kPathBufferSize> buffer{};
    // readlink does not terminate the text, and a result that fills the buffer may be cut short,
    // so that case counts as unreadable like a missing or non-link path.
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Points `link` at `target`, replacing an earlier link in one step. Anything at that path that
// is not a symbolic link is left alone: a mistyped path must not cost someone a file.
bool makeLink(const std::string& link, const std::string& target) {
    struct stat existing {};
    // lstat does not follow the link, so an existing symbolic link is replaced whatever it points
    // at.
    if (::lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        errno = EEXIST;
        fail("--link " + link + " exists and is not a symbolic link");
        return false;
    }
    // The process id keeps two simulators from sharing a temporary name; rename then swaps the new
    // link into place in one step.
    const std::string temporary = link + ".tmp-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        fail("cannot create the link " + link);
        return false;
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        fail("cannot create the link " + link);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The lit sign as the host last set it, shown as a coloured block on a terminal.
struct SignState {
    // The sign starts off, white and at full brightness.
    bool on = false;
    std::array<double, 3> color{1, 1, 1};
    double brightness = 1;
};

double clampUnit(double value) {
    // Non-finite values become 0 and the rest are clamped: 1.5 gives 1, -0.2 gives 0.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole word must be a number, so "0.5x" is rejected rather than read as 0.5.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits on single spaces and drops empty pieces, so "COLOR  1 0 0" yields four words.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) {
            result.push_back(line.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

// ON and OFF act whatever follows them; COLOR needs exactly three values and BRIGHTNESS one, or
// the line is ignored. A value that does not parse counts as 0, so "COLOR 1 x 0.5" sets {1, 0,
// 0.5}.
void apply(SignState& state, std::string_view line) {
    const std::vector<std::string_view> parts = words(line);
    if (parts.empty()) {
        return;
    }
    if (parts[0] == "ON" || parts[0] == "OFF") {
        state.on = parts[0] == "ON";
    } else if (parts[0] == "COLOR" && parts.size() == 4) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            state.color[channel] = clampUnit(parseNumber(parts[channel + 1]).value_or(0));
        }
    } else if (parts[0] == "BRIGHTNESS" && parts.size() == 2) {
        state.brightness = clampUnit(parseNumber(parts[1]).value_or(0));
    }
}

std::string block(const SignState& state) {
    if (!state.on) {
        return "  [off]";
    }
    std::string result = "  \x1b[48;2";
    for (const double component : state.color) {
        result += ';' + std::to_string(static_cast<int>(std::lround(component * state.brightness * kChannelMax)));
    }
    return result + "m        \x1b[0m";
}

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line so a process reading through a pipe sees READY and each received line at
    // once.
    std::fflush(stdout);
}

// Only HELLO gets a reply. Partial writes continue from the offset, EINTR retries, EAGAIN on the
// non-blocking master waits for room, and any other failure abandons the reply.
void answer(int master, std::string_view line, const Options& options) {
    if (line != "HELLO") {
        return;
    }
    const std::string reply = "KELVARO " + options.version + "\n";
    std::size_t offset = 0;
    while (offset < reply.size()) {
        const ssize_t written = ::write(master, reply.data() + offset, reply.size() - offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EAGAIN) {
            pollfd writable{master, POLLOUT, 0};
            ::poll(&writable, 1, -1);
            continue;
        }
        if (written <= 0) {
            return;
        }
        offset += static_cast<std::size_t>(written);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        return kExitUsage;
    }

    // The pipe exists before the handlers are installed, so a signal always has somewhere to
    // write.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        fail("cannot create a pipe");
        return EXIT_FAILURE;
    }
    struct sigaction action {};
    action.sa_handler = onTerminate;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A reader of our output that went away must not end us before the link is removed.
    ::signal(SIGPIPE, SIG_IGN);

    // Non-blocking so reads and replies never stall the loop; poll does all the waiting.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    std::array<char, kPathBufferSize> name{};
    // grantpt and unlockpt must succeed before the terminal side can be opened; ptsname_r yields
    // its path.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name.data(), name.size()) != 0) {
        fail("cannot open a pseudo-terminal");
        return EXIT_FAILURE;
    }
    const std::string portPath = name.data();
    // Holding the terminal side open ourselves keeps the port alive (and raw) between hosts:
    // otherwise the last host to close it would hang it up for good.
    const int keepOpen = ::open(portPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode passes the host's bytes through unchanged, with no echo or line editing.
    termios settings{};
    if (keepOpen < 0 || ::tcgetattr(keepOpen, &settings) != 0) {
        fail("cannot open " + portPath);
        return EXIT_FAILURE;
    }
    ::cfmakeraw(&settings);
    ::tcsetattr(keepOpen, TCSANOW, &settings);

    if (!options->link.empty() && !makeLink(options->link, portPath)) {
        return EXIT_FAILURE;
    }
    // Printed only after the link exists, so a reader can open the announced path straight away.
    printLine("READY " + (options->link.empty() ? portPath : options->link));

    // Colour blocks are added only on a terminal, so piped output stays one plain line per
    // received line.
    const bool showColour = ::isatty(STDOUT_FILENO) == 1;
    SignState state;
    std::string input;
    bool running = true;
    while (running) {
        // Rebuilt each pass because poll overwrites revents.
        std::array<pollfd, 2> watched{{{master, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
            break;
        }
        // A signal ends the loop after this pass, but input that arrived in the same poll is still
        // read and printed.
        if (watched[1].revents != 0) {
            running = false;
        }
        if ((watched[0].revents & POLLIN) == 0) {
            continue;
        }
        std::array<char, kReadChunk> buffer{};
        const ssize_t count = ::read(master, buffer.data(), buffer.size());
        // Nothing read, or a read error, just goes back to polling.
        if (count <= 0) {
            continue;
        }
        input.append(buffer.data(), static_cast<std::size_t>(count));
        std::size_t lineEnd = 0;
        // Splits at newlines; without one, more than 4096 buffered bytes are cut into a 4096-byte
        // line. With a newline at index 5000, the line keeps 4096 bytes and the rest up to the
        // newline is discarded.
        while ((lineEnd = input.find('\n')) != std::string::npos || input.size() > kMaxLineLength) {
            std::string line = input.substr(0, std::min(lineEnd, kMaxLineLength));
            input.erase(0, lineEnd == std::string::npos ? kMaxLineLength : lineEnd + 1);
            // Carriage returns are removed so lines ending in CRLF still match HELLO and the
            // commands.
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
            if (line.empty()) {
                continue;
            }
            // The reply goes out before the line is applied and printed.
            answer(master, line, *options);
            apply(state, line);
            printLine(showColour && line != "HELLO" ? line + block(state) : line);
        }
    }

    // Remove the link only while it is still ours: another simulator may have taken the path.
    if (!options->link.empty() && linkTarget(options->link) == portPath) {
        ::unlink(options->link.c_str());
    }
    ::close(keepOpen);
    ::close(master);
    return EXIT_SUCCESS;
}
