/*
 * Exercises NotificationCenter, where observers register for a name with an optional sender filter
 * and a callback, and post calls each matching observer in registration order. Map notices carry a
 * userInfo map and typed names carry one value of their type; neither kind reaches the other's
 * observers. A registration ends through its token or when an optional context object is
 * destroyed. The tests also cover removal and addition from inside a callback.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

TEST(NotificationCenter, DeliversByNameAndSenderInOrderOfObservers) {
    NotificationCenter center;
    QObject first;
    QObject second;
    QStringList seen;
    center.addObserver("Changed", nullptr,
                       [&](const Notification& n) { seen << "any:" + n.userInfo.value("status").toString(); });
    // The returned token is kept so this one observer can be removed later; the other
    // registrations ignore theirs.
    const auto token = center.addObserver("Changed", &first, [&](const Notification& n) {
        EXPECT_EQ(n.object, &first);
        seen << "first";
    });
    center.addObserver("Other", nullptr, [&](const Notification&) { seen << "other"; });

    center.post("Changed", &first, {{"status", "on"}});
    center.post("Changed", &second, {{"status", "off"}});
    // Posting from first reaches the any-sender observer ("any:on") and then the one filtered to
    // first; posting from second reaches only the any-sender one, and the "Other" observer hears
    // neither post.
    EXPECT_EQ(seen, (QStringList{"any:on", "first", "any:off"}));

    center.removeObserver(token);
    seen.clear();
    center.post("Changed", &first);
    // Without userInfo the missing "status" converts to an empty string, giving "any:".
    EXPECT_EQ(seen, QStringList{"any:"});
}

TEST(NotificationCenter, TypedNoticesCarryTheirValueToObserversOfTheirTypeOnly) {
    NotificationCenter center;
    // Both typed names share the text "Changed" but differ in value type, so they act as different
    // notices.
    const TypedNotificationName<int> count{"Changed"};
    const TypedNotificationName<QString> label{"Changed"};
    QObject first;
    QObject second;
    QStringList seen;
    center.addObserver(count, nullptr, [&](const TypedNotification<int>& n) {
        EXPECT_EQ(n.name, "Changed");
        seen << QStringLiteral("count %1 from %2").arg(n.value).arg(n.object ? n.object->objectName() : "none");
    });
    center.addObserver(count, &second, [&](const TypedNotification<int>&) { seen << "second's count"; });
    // A default-constructed typed name, like the empty QString used for a map observer below,
    // matches every name of its kind.
    center.addObserver(TypedNotificationName<int>{}, nullptr,
                       [&](const TypedNotification<int>& n) { seen << "any count: " + n.name; });
    center.addObserver(label, nullptr, [&](const TypedNotification<QString>& n) { seen << "label " + n.value; });
    // Map observers of the same name, and of any name, hear only map notices.
    center.addObserver("Changed", nullptr, [&](const Notification&) { seen << "map"; });
    center.addObserver(QString(), nullptr, [&](const Notification& n) { seen << "any map: " + n.name; });

    first.setObjectName("first");
    center.post(count, &first, 7);
    center.post(label, nullptr, QStringLiteral("seven"));
    center.post("Changed");
    // The int post reaches the any-sender count observer and the any-name one but not the observer
    // filtered to second; the QString post reaches only the label observer, and only the map post
    // reaches the two map observers.
    EXPECT_EQ(seen,
              (QStringList{"count 7 from first", "any count: Changed", "label seven", "map", "any map: Changed"}));
}

TEST(NotificationCenter, AnObserverGoesAwayWithItsContext) {
    NotificationCenter center;
    int calls = 0;
    {
        QObject context;
        center.addObserver(
            "Changed", nullptr, [&](const Notification&) { ++calls; }, &context);
        center.post("Changed");
    }
    center.post("Changed");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingCalled) {
    NotificationCenter center;
    int calls = 0;
    // Set to 0 before the lambda captures it by reference, so the callback reads the token
    // assigned once addObserver returns.
    NotificationCenter::Token token = 0;
    token = center.addObserver("Changed", nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(token);
    });
    center.post("Changed");
    center.post("Changed");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalledByIt) {
    NotificationCenter center;
    QStringList seen;
    NotificationCenter::Token second = 0;
    center.addObserver("Changed", nullptr, [&](const Notification&) {
        seen << "first";
        center.removeObserver(second);
        center.addObserver("Changed", nullptr, [&](const Notification&) { seen << "added"; });
    });
    second = center.addObserver("Changed", nullptr, [&](const Notification&) { seen << "second"; });
    center.post("Changed");
    // The second observer, removed by the first during the post, is skipped, and the observer
    // added during that post is not called by it.
    EXPECT_EQ(seen, QStringList{"first"});
}
