/*
 * Tests UniqueFd ownership and the Posix::readAll and Posix::writeAll loops over real pipes and
 * files. Each pipe end is held in a UniqueFd, so it closes when its holder goes. The helpers fill
 * a pipe to capacity, build a recognisable byte pattern, and run a transfer on a worker thread
 * that SIGUSR1 interrupts while it sleeps in the kernel. Every check reads a Transfer's count of
 * bytes moved together with the errno that stopped it, expecting 0 when the buffer was filled or
 * the input ended.
 */
#include "platform/foundation/UniqueFd.h"
#include "tests/support/TempEnvironment.h"

#include <QFile>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Pipe {
    UniqueFd reader;
    UniqueFd writer;
};

Pipe makePipe(int flags = 0) {
    int ends[2] = {-1, -1};
    // The flags apply to both ends, so makePipe(O_NONBLOCK) makes the reader and the writer
    // non-blocking alike.
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC | flags), 0);
    // Failure is recorded with EXPECT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

bool isOpen(int fd) {
    // F_GETFD fails with EBADF on a descriptor number that is not open, which makes it a check
    // with no side effect.
    return ::fcntl(fd, F_GETFD) != -1;
}

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        // The letters repeat every 26 bytes: index 27 holds 'b', so a lost or shifted chunk shows
        // up as a mismatch.
        text[index] = static_cast<char>('a' + index % 26);
    }
    return text;
}

// Fills a pipe's buffer through its blocking write end; returns how much it took.
std::size_t fillPipe(int writer) {
    // The flags are saved so the writer can be put back into blocking mode once the pipe is full.
    const int flags = ::fcntl(writer, F_GETFL);
    ::fcntl(writer, F_SETFL, flags | O_NONBLOCK);
    // One byte more than the pipe holds means writeAll cannot finish, so it stops with EAGAIN
    // after writing exactly what fits.
    const auto capacity = static_cast<std::size_t>(::fcntl(writer, F_GETPIPE_SZ));
    const std::string filler(capacity + 1, 'f');
    const Posix::Transfer written = Posix::writeAll(writer, filler.data(), filler.size());
    EXPECT_EQ(written.error, EAGAIN);
    ::fcntl(writer, F_SETFL, flags);
    // The caller drains exactly this many bytes to make room again.
    return written.count;
}

// Lets the main thread see that the handler has run; it is written from a signal handler, which is
// why it must be a lock-free atomic.
std::atomic<int> g_signalsHandled{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Does nothing but a lock-free atomic increment, which is allowed inside a signal handler.
void countSignal(int) {
    g_signalsHandled.fetch_add(1);
}

// SIGUSR1 handled without SA_RESTART while it lives: a system call that it interrupts fails with
// EINTR instead of going on.
class InterruptingSignal final {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = countSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: an interrupted read or write returns EINTR, so only a retry loop in the
        // transfer can let it finish. The old action is saved so the destructor can restore it.
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &m_previous);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &m_previous, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

private:
    struct sigaction m_previous {};
};

// Whether the thread sleeps in the kernel, as a read or write does while it waits on a pipe.
bool isSleeping(pid_t thread) {
    // Linux-specific: the per-thread stat file under /proc holds the scheduler state of the
    // thread.
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The thread name sits in parentheses and may itself contain ")" or blanks, so the search
    // starts from the end; in "1234 (name) S ..." the state letter is two characters past the last
    // ")".
    const std::size_t nameEnd = line.rfind(')');
    // An unreadable file gives an empty line and so false, and the caller keeps waiting.
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

// Runs `transfer` on a thread of its own and, once that thread waits in it, interrupts it with
// SIGUSR1; after the handler has run, `unblock` lets the transfer finish.
Posix::Transfer interruptedWhileWaiting(const std::function<Posix::Transfer()>& transfer,
                                        const std::function<void()>& unblock) {
    // Stays 0 until the worker publishes its kernel thread id.
    std::atomic<pid_t> thread{0};
    Posix::Transfer result;
    std::thread worker([&] {
        thread = ::gettid();
        result = transfer();
    });
    // Busy-waits until the worker sleeps in the kernel, so the signal lands in the middle of the
    // waiting call.
    while (thread == 0 || !isSleeping(thread)) {
        std::this_thread::yield();
    }
    // The count is taken before pthread_kill, which sends SIGUSR1 only to the worker thread; the
    // wait that follows ends only once this delivery has been handled.
    const int handledBefore = g_signalsHandled;
    ::pthread_kill(worker.native_handle(), SIGUSR1);
    while (g_signalsHandled == handledBefore) {
        std::this_thread::yield();
    }
    // Data or room is supplied only after the handler has run, so the call has already been
    // interrupted, and the result can only be complete if the transfer retried it.
    unblock();
    worker.join();
    return result;
}

} // namespace

// Moves must leave the source empty, and the descriptor must be closed once, by its last owner,
// and never again after its number is reused.
TEST(UniqueFd, MovesHandTheDescriptorOverAndItIsClosedExactlyOnce) {
    Pipe pipe = makePipe();
    const int writeEnd = pipe.writer.get();
    // Declared outside the block, so it still owns the reused number when moved and assigned are
    // destroyed.
    UniqueFd nextHolder; // outlives every owner that held writeEnd before
    {
        UniqueFd moved(std::move(pipe.writer));
        EXPECT_FALSE(pipe.writer);
        EXPECT_EQ(pipe.writer.get(), -1);
        UniqueFd assigned;
        assigned = std::move(moved);
        EXPECT_FALSE(moved);
        ASSERT_EQ(assigned.get(), writeEnd);

        assigned.reset();
        EXPECT_FALSE(isOpen(writeEnd));
        char byte = 0;
        // A read returns 0, the end of input, only once every write end is closed, which proves
        // that reset really closed it.
        EXPECT_EQ(::read(pipe.reader.get(), &byte, 1), 0) << "the only write end is closed";
        // A new descriptor takes the lowest free number, the one just closed: the owners that
        // held it before must not close it again as they go.
        nextHolder.reset(::dup(pipe.reader.get()));
        // ASSERT, because the final check is meaningful only if dup reused the number just closed.
        ASSERT_EQ(nextHolder.get(), writeEnd);
    }
    // If moved or assigned had closed writeEnd again on destruction, the descriptor held by
    // nextHolder would be shut here.
    EXPECT_TRUE(isOpen(writeEnd));
}

TEST(UniqueFd, ReplacingClosesTheOldDescriptorAndReleasingKeepsItOpen) {
    Pipe first = makePipe();
    Pipe second = makePipe();
    const int firstWriter = first.writer.get();
    const int secondWriter = second.writer.get();

    // Move assignment closes the descriptor it held before taking over the new one.
    first.writer = std::move(second.writer);
    EXPECT_EQ(first.writer.get(), secondWriter);
    char byte = 0;
    EXPECT_EQ(::read(first.reader.get(), &byte, 1), 0) << "the replaced write end is closed";
    EXPECT_FALSE(isOpen(firstWriter));

    // release hands the number to the caller and leaves the holder empty, so the reset that
    // follows has nothing to close.
    const int released = first.writer.release();
    EXPECT_EQ(released, secondWriter);
    EXPECT_FALSE(first.writer);
    first.writer.reset();
    EXPECT_TRUE(isOpen(released));
    // After release, closing is up to the caller.
    EXPECT_EQ(::close(released), 0);
}

TEST(ReadAll, FillsTheBufferAcrossShortReadsAndStopsAtTheEndOfThePipe) {
    Pipe pipe = makePipe();
    // More than a pipe holds: it comes in several reads, while the writer waits for room.
    const std::string sent = pattern(1 << 20);
    Posix::Transfer written;
    std::thread writer([&] {
        written = Posix::writeAll(pipe.writer.get(), sent.data(), sent.size());
        // Closing the writer once everything is written lets the second readAll end at the end of
        // input.
        pipe.writer.reset();
    });
    // 524,289 of the 1,048,576 bytes: readAll must keep reading across short reads until this
    // buffer is full.
    std::string first(sent.size() / 2 + 1, '\0');
    const Posix::Transfer filled = Posix::readAll(pipe.reader.get(), first.data(), first.size());
    // 524,287 bytes remain, fewer than the buffer holds, so readAll stops at the end of input with
    // error 0.
    std::string rest(sent.size(), '\0'); // more room than is left
    const Posix::Transfer ended = Posix::readAll(pipe.reader.get(), rest.data(), rest.size());
    writer.join();

    EXPECT_EQ(written.count, sent.size());
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(filled.count, first.size());
    EXPECT_EQ(filled.error, 0);
    EXPECT_EQ(ended.count, sent.size() - first.size());
    EXPECT_EQ(ended.error, 0);
    // Joining the two parts also checks that the bytes arrive in order.
    EXPECT_EQ(first + rest.substr(0, ended.count), sent);
}

TEST(ReadAll, AFileWrittenWholeReadsBackToItsEnd) {
    TempEnvironment env;
    const QByteArray path = QFile::encodeName(env.root() + "/transfer.bin");
    const std::string contents = pattern(100000);
    {
        // O_EXCL ensures a new file; the block closes it before it is opened again for reading.
        const UniqueFd file(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(file);
        const Posix::Transfer written = Posix::writeAll(file.get(), contents.data(), contents.size());
        EXPECT_EQ(written.count, contents.size());
        EXPECT_EQ(written.error, 0);
    }
    const UniqueFd file(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file);
    std::string head(10, '\0');
    // The first read moves the file offset, so the next read starts at byte 10.
    EXPECT_EQ(Posix::readAll(file.get(), head.data(), head.size()).count, head.size());
    std::string tail(contents.size(), '\0');
    // Asks for 100,000 bytes when 99,990 remain, so it must stop at the end of the file.
    const Posix::Transfer read = Posix::readAll(file.get(), tail.data(), tail.size());
    EXPECT_EQ(read.count, contents.size() - head.size());
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(head + tail.substr(0, read.count), contents);
}

TEST(ReadAll, ANonBlockingPipeWithNoMoreDataStopsWithWhatCame) {
    Pipe pipe = makePipe(O_NONBLOCK);
    // A plain write, so only readAll is under test here.
    ASSERT_EQ(::write(pipe.writer.get(), "ab", 2), 2);
    char buffer[8] = {};
    const Posix::Transfer read = Posix::readAll(pipe.reader.get(), buffer, sizeof buffer);
    EXPECT_EQ(read.count, 2u);
    // An empty non-blocking pipe gives EAGAIN, and readAll reports it together with the bytes it
    // already read.
    EXPECT_EQ(read.error, EAGAIN);
    EXPECT_EQ(std::string(buffer, read.count), "ab");
}

TEST(WriteAll, AFullNonBlockingPipeStopsItShortAndTheRestFollowsOnceThereIsRoom) {
    Pipe pipe = makePipe(O_NONBLOCK);
    const int capacity = ::fcntl(pipe.writer.get(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    // Three capacities plus 100 bytes need at least four writes, since at most one capacity fits
    // per round.
    const std::string sent = pattern(static_cast<std::size_t>(capacity) * 3 + 100);
    std::string received;
    std::size_t offset = 0;
    int stoppedShort = 0;
    // The round limit stops the loop if writing makes no progress.
    for (int round = 0; round < 100 && offset < sent.size(); ++round) {
        const Posix::Transfer written = Posix::writeAll(pipe.writer.get(), sent.data() + offset, sent.size() - offset);
        offset += written.count;
        if (offset < sent.size()) {
            ++stoppedShort;
            EXPECT_EQ(written.error, EAGAIN);
            // Each round drains the pipe before the next write, so every write starts on an empty
            // pipe.
            EXPECT_GT(written.count, 0u) << "an empty pipe takes something";
            EXPECT_LE(written.count, static_cast<std::size_t>(capacity));
        } else {
            EXPECT_EQ(written.error, 0);
        }
        std::string chunk(static_cast<std::size_t>(capacity), '\0');
        // The reader is non-blocking too: readAll stops with EAGAIN once the pipe is empty, and
        // only the count read is appended.
        const Posix::Transfer read = Posix::readAll(pipe.reader.get(), chunk.data(), chunk.size());
        received.append(chunk.data(), read.count);
    }
    // With at least four writes, at least three of them must stop short.
    EXPECT_GE(stoppedShort, 3);
    EXPECT_EQ(received, sent);
}

TEST(RetryOnInterrupt, ATransferGoesOnAfterASignalThatDoesNotRestartSystemCalls) {
    // Installed for both blocks; its destructor restores the earlier SIGUSR1 action when the test
    // ends.
    const InterruptingSignal signal;
    {
        // A read that waits for data.
        Pipe pipe = makePipe();
        // The pipe is empty, so the read waits until unblock writes all three bytes.
        char buffer[3] = {};
        const Posix::Transfer read =
            interruptedWhileWaiting([&] { return Posix::readAll(pipe.reader.get(), buffer, sizeof buffer); },
                                    [&] { EXPECT_EQ(::write(pipe.writer.get(), "abc", 3), 3); });
        // Error 0 and all three bytes show that readAll went on after EINTR.
        EXPECT_EQ(read.error, 0);
        EXPECT_EQ(read.count, 3u);
        EXPECT_EQ(std::string(buffer, sizeof buffer), "abc");
    }
    {
        // A write that waits for room.
        Pipe pipe = makePipe();
        // The pipe is now full, so the three-byte write waits for room.
        const std::size_t filled = fillPipe(pipe.writer.get());
        const Posix::Transfer written = interruptedWhileWaiting(
            [&] { return Posix::writeAll(pipe.writer.get(), "xyz", 3); },
            [&] {
                // Draining exactly what fillPipe wrote frees room, and the waiting write can go
                // on.
                std::string drained(filled, '\0');
                EXPECT_EQ(Posix::readAll(pipe.reader.get(), drained.data(), drained.size()).count, filled);
            });
        EXPECT_EQ(written.error, 0);
        EXPECT_EQ(written.count, 3u);
        // Closing the writer makes the final read end after the three remaining bytes.
        pipe.writer.reset();
        char tail[3] = {};
        EXPECT_EQ(Posix::readAll(pipe.reader.get(), tail, sizeof tail).count, 3u);
        EXPECT_EQ(std::string(tail, sizeof tail), "xyz");
    }
}
