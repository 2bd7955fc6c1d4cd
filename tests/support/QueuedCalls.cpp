#include "QueuedCalls.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtCore/qtestsupport_core.h>
#include <memory>

bool waitForQueuedCalls(int timeoutMilliseconds) {
    // Posted events run in the order they were posted: once this one has run, so has all before it.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return *reached; }, timeoutMilliseconds);
}
