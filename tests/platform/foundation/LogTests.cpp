/*
 * Checks that LogCapture records standard-output and system-log lines in two separate lists, that
 * a nested capture takes lines only while it lives before the outer one receives them again, and
 * that lines from several threads at once are all recorded.
 */
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>
#include <thread>

TEST(Log, CaptureKeepsChannelsApartAndRestoresTheSink) {
    {
        LogCapture capture;
        // The text looks like a format string but is expected back unchanged, so the channel
        // records the line as given.
        Log::standardOutput(QStringLiteral("get %s: %n"));
        Log::systemLog(QStringLiteral("lost"));
        EXPECT_EQ(capture.standardOutput(), QStringList{QStringLiteral("get %s: %n")});
        EXPECT_EQ(capture.systemLog(), QStringList{QStringLiteral("lost")});
        {
            LogCapture inner;
            Log::standardOutput(QStringLiteral("inner"));
            EXPECT_EQ(inner.standardOutput().size(), 1);
        }
        Log::standardOutput(QStringLiteral("outer again"));
        // Two lines, the first and "outer again", show that the line written while the inner
        // capture lived never reached the outer one.
        EXPECT_EQ(capture.standardOutput().size(), 2);
    }
    // With no capture the sink is the real output again.
    EXPECT_FALSE(Log::setSink({}));
}

TEST(Log, LinesFromSeveralThreadsAreAllKept) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) {
                Log::standardOutput(QStringLiteral("line"));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads of 250 lines each give 1000; any line lost to a concurrent append would leave
    // the count short.
    EXPECT_EQ(capture.standardOutput().size(), 1000);
}
