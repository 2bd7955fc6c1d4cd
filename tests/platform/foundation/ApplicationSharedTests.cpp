// Shared objects and the application object's lifetime. These tests make and end application
// objects themselves, so their program has none of its own (GTest's plain main).
#include "platform/foundation/ApplicationShared.h"

#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

/// A shared object; each test uses its own kind, so each starts with none made.
template <int Kind> class Shared final : public QObject {
public:
    static Shared& shared() {
        return ApplicationShared<Shared>::instance([] {
            ++made;
            return new Shared;
        });
    }
    static inline int made = 0;
};

std::unique_ptr<QCoreApplication> makeApplication() {
    static int argc = 1;
    static char name[] = "application-shared-tests";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

TEST(ApplicationShared, OneInstanceGoesWithTheApplicationObjectAndALaterUseMakesANewOne) {
    using Object = Shared<1>;
    auto application = makeApplication();
    Object& first = Object::shared();
    EXPECT_EQ(&Object::shared(), &first);
    EXPECT_EQ(Object::made, 1);
    const QPointer<Object> watched(&first);

    application.reset();
    EXPECT_TRUE(watched.isNull()) << "deleted as the application object went";

    application = makeApplication();
    Object::shared();
    EXPECT_EQ(Object::made, 2);
    application.reset();
}

TEST(ApplicationShared, MadeOnAnotherThreadItLivesInTheApplicationsThread) {
    using Object = Shared<2>;
    auto application = makeApplication();
    Object* made = nullptr;
    std::thread worker([&made] { made = &Object::shared(); });
    worker.join();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->thread(), application->thread());
    EXPECT_EQ(&Object::shared(), made);

    const QPointer<Object> watched(made);
    application.reset();
    EXPECT_TRUE(watched.isNull());
}

TEST(ApplicationShared, MadeBeforeAnyApplicationObjectItLastsToTheEnd) {
    using Object = Shared<3>;
    Object& early = Object::shared();
    const QPointer<Object> watched(&early);
    makeApplication().reset();
    EXPECT_FALSE(watched.isNull());
    EXPECT_EQ(&Object::shared(), &early);
    EXPECT_EQ(Object::made, 1);
}
