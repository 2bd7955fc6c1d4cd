#include "tests/support/EventLoopIdle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

bool waitUntilIdle(int timeoutMilliseconds) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QDeadlineTimer deadline(timeoutMilliseconds);
    do {
        // Outside an event loop, deletions asked for are carried out only on request.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // One pass that does not wait; it says whether it handled anything.
        if (!dispatcher->processEvents(QEventLoop::AllEvents)) {
            return true;
        }
    } while (!deadline.hasExpired());
    return false;
}
