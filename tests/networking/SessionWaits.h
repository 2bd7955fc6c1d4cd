#pragma once

#include <QtGlobal>

class QNetworkAccessManager;

/// The requests started on `session` that have not been handled yet: those whose reply still
/// exists (the program deletes each reply once its completion has run).
qsizetype requestsInFlight(const QNetworkAccessManager& session);

/// Serves events until `session` has no request in flight: every reply has finished, its
/// completion has run and it is gone. A test that checks what a request did not do (call its
/// completion, call it twice, send again) checks after this rather than after a pause.
bool waitForNoRequestsInFlight(const QNetworkAccessManager& session, int timeoutMilliseconds = 15'000);
