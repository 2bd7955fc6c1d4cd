#pragma once

#include "platform/network/NetworkServices.h"

#include <QString>
#include <functional>

class SecretStore;

/// The network module: the network services (NetworkServices) in a shared library of their own,
/// kelvaro-network.so next to the application program. Qt Network, libsecret and what they load
/// (GIO, Kerberos, libproxy and more) cost start-up a good part of its time and are needed only
/// from the first status change, update check or keyring lookup on: the module is loaded then, on
/// a thread of its own, and whatever asked for it goes on once it is there. Only a regular file,
/// reached without a link, whose ELF headers and loadable segments lie whole inside it, is given to
/// the dynamic loader; anything else counts as a missing module. A quit never waits for that
/// thread. A program that links the services in (the tests do) uses them as they are.
namespace NetworkModule {

/// Calls `ready` with the services once they are there: at once when they are, otherwise on the
/// main thread once the module has been loaded (the first call starts loading it). With null, and
/// always later from the event loop, when the module cannot be loaded; why, with the module's path,
/// is written to the system log, once. Calls come in the order they were asked for. Main thread
/// only.
void whenLoaded(std::function<void(NetworkServices*)> ready);

/// The desktop's Secret Service through the module: each lookup is asked once the module is
/// there; without the module every lookup answers `notAvailable`.
SecretStore& secretStore();

/// Where the module is looked for: next to the application program.
QString path();

} // namespace NetworkModule
