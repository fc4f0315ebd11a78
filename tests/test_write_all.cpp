// write_all (common/write_all.h): every byte written, through writes cut
// short and writes a signal interrupts, or the errno of the write that
// failed.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run.h"
#include "write_all.h"

namespace {

std::atomic<int> interruptions{0};

void count_interruption(int)
{
    interruptions++;
}

// A write into a full pipe waits; a signal whose handler does not restart
// the call interrupts it before any byte goes (EINTR), and write_all goes on
// until a reader has taken them all, in their order.
TEST(WriteAll, AWriteASignalInterruptsGoesOn)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The pipe filled first, so that the write waits with nothing written.
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    std::string filler;
    for (const std::string block(4096, 'f'); ::write(fds[1], block.data(), block.size()) > 0;)
        filler += block;
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, 0), 0);

    struct sigaction sa {
    }, old{};
    sa.sa_handler = count_interruption;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
    interruptions = 0;

    std::string data(100000, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>('a' + i % 26);
    const pthread_t writer = ::pthread_self();
    std::string got;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::pthread_kill(writer, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char buf[8192];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<size_t>(n));
    });
    const int err = write_all(fds[1], data.data(), data.size());
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(interruptions.load(), 1);
    EXPECT_EQ(got.size(), filler.size() + data.size());
    EXPECT_TRUE(got.compare(0, filler.size(), filler) == 0);
    EXPECT_TRUE(got.compare(filler.size(), data.size(), data) == 0);
}

// A write that fails gives its errno: a pipe without a reader (EPIPE, its
// signal ignored), a descriptor open for reading only (EBADF), a file past
// the file-size limit (EFBIG, in a child whose limit is set, its signal
// ignored; the bytes below the limit are written).
TEST(WriteAll, AWriteThatFailsGivesItsErrno)
{
    const std::string data(10000, 'x');
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
        EXPECT_EQ(write_all(fds[1], data.data(), data.size()), EPIPE);
        ::sigaction(SIGPIPE, &old, nullptr);
        ::close(fds[1]);
    }
    temp_dir dir;
    {
        const int fd = ::open((dir / "r").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write_all(fd, data.data(), data.size()), EBADF);
        ::close(fd);
    }
    const std::string limited = dir / "limited";
    const int code = in_child_with_file_limit(4096, [&] {
        const int fd = ::open(limited.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const int err = fd < 0 ? -1 : write_all(fd, data.data(), data.size());
        return err == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(limited), std::string(4096, 'x'));
}

} // namespace
