#include "tests/networking/SessionWaits.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

qsizetype requestsInFlight(const QNetworkAccessManager& session) {
    return session.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly).size();
}

bool waitForNoRequestsInFlight(const QNetworkAccessManager& session, int timeoutMilliseconds) {
    // A reply is deleted later than its completion ran; waiting serves deferred deletions too.
    return QTest::qWaitFor([&session] { return requestsInFlight(session) == 0; }, timeoutMilliseconds);
}
