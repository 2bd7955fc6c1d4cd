#pragma once

#include "platform/network/NetworkServices.h"

class QNetworkAccessManager;

/// The network services on Qt Network and libsecret: the contents of the network module.
class QtNetworkServices final : public NetworkServices {
public:
    static QtNetworkServices& shared();

    /// The program's one HTTP session. Use it from the main thread only; it lives as long as the
    /// application object.
    static QNetworkAccessManager& session();

    void send(const QUrl& url, const QByteArray& method, const QList<QPair<QString, QString>>& headers,
              const std::optional<QByteArray>& body, int timeoutMilliseconds,
              std::function<void(const Reply&)> done) override;
    void postOnce(const QUrl& url, const QByteArray& contentType, const QByteArray& body, int timeoutMilliseconds,
                  std::function<void(const Reply&)> done) override;
    void fetch(const Fetch& request, QObject* context, std::function<void(const Fetched&)> done) override;
    SecretStore& secretStore() override;

private:
    QtNetworkServices() = default;

    /// One request of a fetch, the `redirects`-th redirect of it.
    static void fetchFrom(const Fetch& fetch, const QUrl& url, int redirects, QObject* context,
                          std::function<void(const Fetched&)> done);
};
