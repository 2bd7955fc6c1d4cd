#include "platform/network/NetworkModule.h"

#include "platform/foundation/Log.h"
#include "platform/keychain/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QThreadPool>
#include <dlfcn.h>
#include <utility>
#include <vector>

// Defined when the program links the network services in; otherwise they come from the module.
extern "C" NetworkServices* kelvaro_network_services() __attribute__((weak));

namespace {

constexpr auto kEntryPoint = "kelvaro_network_services";
// What the loading thread runs before the services are used on the main thread.
constexpr auto kPreparation = "kelvaro_network_services_prepare";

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
    // Loading maps and relocates some twenty libraries: the main thread goes on meanwhile. The
    // services themselves are made on the main thread, where they are used. (The application
    // object waits for the global pool's threads before it goes.)
    QThreadPool::globalInstance()->start([file = QFile::encodeName(path())] {
        using Entry = NetworkServices* (*)();
        using Prepare = void (*)();
        Entry entry = nullptr;
        QString failure;
        if (void* module = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL)) {
            entry = reinterpret_cast<Entry>(dlsym(module, kEntryPoint));
            if (const auto prepare = reinterpret_cast<Prepare>(dlsym(module, kPreparation)); entry && prepare) {
                prepare();
            }
        }
        if (entry == nullptr) {
            failure = QString::fromLocal8Bit(dlerror());
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [entry, failure] { finishLoading(entry ? entry() : nullptr, failure); },
            Qt::QueuedConnection);
    });
}

SecretStore& secretStore() {
    static ModuleSecretStore store;
    return store;
}

} // namespace NetworkModule
