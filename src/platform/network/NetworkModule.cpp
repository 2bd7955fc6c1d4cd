#include "platform/network/NetworkModule.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/keychain/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Defined when the program links the network services in; otherwise they come from the module.
extern "C" NetworkServices* kelvaro_network_services() __attribute__((weak));

namespace {

constexpr auto kEntryPoint = "kelvaro_network_services";
// What the loading thread runs before the services are used on the main thread.
constexpr auto kPreparation = "kelvaro_network_services_prepare";

using Entry = NetworkServices* (*)();
using Prepare = void (*)();

// The ELF class and byte order of this program, which the module must share.
constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kNativeByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

struct Loading {
    enum class Stage { NotStarted, Loading, Done };
    Stage stage = Stage::NotStarted;
    NetworkServices* services = nullptr;
    std::vector<std::function<void(NetworkServices*)>> waiting;
};

Loading& loading() {
    static Loading state;
    return state;
}

void finishLoading(NetworkServices* services, const QString& failure) {
    Loading& state = loading();
    state.stage = Loading::Stage::Done;
    state.services = services;
    if (services == nullptr) {
        Log::systemLog(QStringLiteral("The network module cannot be loaded; webhooks, Slack, the keychain and the "
                                      "update check do not work: ") +
                       failure);
    }
    // Each one may ask for the services again; it then has them at once.
    for (auto& ready : std::exchange(state.waiting, {})) {
        ready(services);
    }
}

/// Reads exactly `size` bytes at `offset`; false when the file ends first or the read fails.
bool readAt(int fd, void* buffer, std::size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = Posix::retryOnInterrupt(
            [&] { return ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done)); });
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

/// The module's file, opened and looked at before the dynamic loader is given it; `failure` says
/// why it is not loaded when `file` holds nothing.
struct CheckedModule {
    UniqueFd file;
    std::string failure;
};

/// Opens the module and accepts only a regular file whose ELF header, program headers and loadable
/// segments all lie inside it. The loader would block on a FIFO for as long as no writer comes, and
/// it maps a cut-short file's segments past the file's end, where the first touch of such a page
/// (by the loader or, later, by the program) is a SIGBUS. Runs on the loading thread: it may wait
/// for the disk, never for a writer.
CheckedModule openModule(const std::string& path) {
    CheckedModule checked;
    // Not through a link, and at once even when it is a FIFO.
    UniqueFd file(Posix::retryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
    if (!file) {
        checked.failure = errno == ELOOP ? "it is a symbolic link, which is not followed" : std::strerror(errno);
        return checked;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        checked.failure = std::strerror(errno);
        return checked;
    }
    if (!S_ISREG(status.st_mode)) {
        checked.failure = S_ISDIR(status.st_mode)    ? "it is a folder, not a file"
                          : S_ISFIFO(status.st_mode) ? "it is a FIFO, not a file"
                                                     : "it is not a regular file";
        return checked;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    ElfW(Ehdr) header{};
    if (!readAt(file.get(), &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        checked.failure = "it is not an ELF file";
        return checked;
    }
    if (header.e_ident[EI_CLASS] != kNativeClass || header.e_ident[EI_DATA] != kNativeByteOrder ||
        header.e_type != ET_DYN) {
        checked.failure = "it is not a shared library for this program";
        return checked;
    }
    const std::uint64_t headersSize = std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phoff > size ||
        headersSize > size - header.e_phoff) {
        checked.failure = "its program headers lie outside the file (" + std::to_string(size) + " bytes)";
        return checked;
    }
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(file.get(), segments.data(), headersSize, static_cast<off_t>(header.e_phoff))) {
        checked.failure = "its program headers cannot be read";
        return checked;
    }
    for (const ElfW(Phdr) & segment : segments) {
        if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
            checked.failure = "it is cut short: a loadable segment ends at byte " +
                              std::to_string(std::uint64_t{segment.p_offset} + segment.p_filesz) +
                              ", past its end at " + std::to_string(size);
            return checked;
        }
    }
    checked.file = std::move(file);
    return checked;
}

/// What the loading thread and the main thread share. It is never destroyed: the thread may still
/// be loading while the process ends, and a quit does not wait for it.
struct Loader {
    std::mutex mutex;
    /// Set as the application object goes: from then on the thread calls nothing of Qt's.
    bool quitting = false;
    Entry entry = nullptr;
    std::string failure;
    /// The loaded module's file, kept open so that its name in the loader's list,
    /// /proc/self/fd/<n>, names that file for as long as the process runs.
    UniqueFd module;
};

Loader& loader() {
    static auto* shared = new Loader;
    return *shared;
}

/// Runs as the application object goes (a Qt post routine): waits for the module's preparation if
/// the thread is just running it, and keeps it from starting later. Loading itself is not waited for.
void stopPreparing() {
    const std::lock_guard lock(loader().mutex);
    loader().quitting = true;
}

/// The loading thread: checks the module, loads it, and tells the main thread through `wakeUp`.
void load(const std::string& path, int wakeUp) {
    Loader& shared = loader();
    CheckedModule checked = openModule(path);
    Entry entry = nullptr;
    Prepare prepare = nullptr;
    std::string failure = checked.failure;
    if (checked.file) {
        // The file just checked, whatever the path names by now.
        const std::string opened = "/proc/self/fd/" + std::to_string(checked.file.get());
        if (void* module = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            entry = reinterpret_cast<Entry>(dlsym(module, kEntryPoint));
            prepare = reinterpret_cast<Prepare>(dlsym(module, kPreparation));
        }
        if (entry == nullptr) {
            const char* error = dlerror();
            failure = error != nullptr ? error : "it has no entry point";
            // The loader names the file by the descriptor; the log line names it by its path.
            if (failure.starts_with(opened + ": ")) {
                failure.erase(0, opened.size() + 2);
            }
        }
    }
    {
        const std::lock_guard lock(shared.mutex);
        if (entry != nullptr && prepare != nullptr && !shared.quitting) {
            prepare();
        }
        shared.entry = entry;
        shared.failure = std::move(failure);
        if (entry != nullptr) {
            shared.module = std::move(checked.file);
        }
    }
    const std::uint64_t one = 1;
    Posix::writeAll(wakeUp, &one, sizeof one);
}

/// The secret store that asks the module's, once it is there.
class ModuleSecretStore final : public SecretStore {
public:
    void findGenericPassword(const QString& service, const QString& account, Completion done) override {
        NetworkModule::whenLoaded([service, account, done = std::move(done)](NetworkServices* services) mutable {
            if (services == nullptr) {
                done({KeychainStatus::notAvailable, std::nullopt});
                return;
            }
            services->secretStore().findGenericPassword(service, account, std::move(done));
        });
    }
};

} // namespace

namespace NetworkModule {

QString path() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KELVARO_NETWORK_MODULE_NAME));
}

void whenLoaded(std::function<void(NetworkServices*)> ready) {
    Loading& state = loading();
    if (state.stage == Loading::Stage::Done && state.services == nullptr) {
        // Later, as any answer of the services would come.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [ready = std::move(ready)] { ready(nullptr); }, Qt::QueuedConnection);
        return;
    }
    if (state.stage == Loading::Stage::Done) {
        ready(state.services);
        return;
    }
    state.waiting.push_back(std::move(ready));
    if (state.stage == Loading::Stage::Loading) {
        return;
    }
    state.stage = Loading::Stage::Loading;
    if (kelvaro_network_services != nullptr) {
        finishLoading(kelvaro_network_services(), QString());
        return;
    }
    // Loading maps and relocates some twenty libraries: the main thread goes on meanwhile, and
    // hears of the end through an eventfd. The services themselves are made on the main thread,
    // where they are used. The thread is detached: a quit never waits for it.
    const QString modulePath = path();
    const int wakeUp = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeUp < 0) {
        finishLoading(nullptr, modulePath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    auto* notifier = new QSocketNotifier(wakeUp, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, wakeUp, modulePath] {
        std::uint64_t count = 0;
        if (Posix::readAll(wakeUp, &count, sizeof count).count != sizeof count) {
            return;
        }
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(wakeUp);
        Entry entry = nullptr;
        QString failure;
        {
            const std::lock_guard lock(loader().mutex);
            entry = loader().entry;
            failure = modulePath + QStringLiteral(": ") + QString::fromLocal8Bit(loader().failure);
        }
        finishLoading(entry != nullptr ? entry() : nullptr, failure);
    });
    qAddPostRoutine(&stopPreparing);
    try {
        std::thread(&load, QFile::encodeName(modulePath).toStdString(), wakeUp).detach();
    } catch (const std::system_error& error) {
        delete notifier;
        ::close(wakeUp);
        finishLoading(nullptr, modulePath + QStringLiteral(": ") + QString::fromLocal8Bit(error.what()));
    }
}

SecretStore& secretStore() {
    static ModuleSecretStore store;
    return store;
}

} // namespace NetworkModule
