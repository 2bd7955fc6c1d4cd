/*
 * Checks that a live TerminationSignals delivers a raised SIGTERM or SIGINT as its received
 * signal, carrying the signal number, through the event loop, and that destroying it restores
 * SIGTERM's earlier handler.
 */
#include "platform/foundation/TerminationSignals.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr int waitMs = 5000;

TEST(TerminationSignalsTest, TermAndIntArriveOnTheEventLoopInsteadOfEndingTheProcess) {
    struct sigaction before {};
    // Read before any instance exists, so the check after the loop compares against the handler in
    // place before the test.
    sigaction(SIGTERM, nullptr, &before);
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        TerminationSignals termination;
        QSignalSpy received(&termination, &TerminationSignals::received);
        ASSERT_EQ(std::raise(signalNumber), 0);
        ASSERT_TRUE(received.wait(waitMs));
        EXPECT_EQ(received.first().first().toInt(), signalNumber);
    }
    // Once it is gone, the previous disposition is back.
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, before.sa_handler);
}

} // namespace
