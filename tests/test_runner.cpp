// The program runner of the tests (tests/support/run.cpp): what a program
// run by a test gets of the test's process.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace {

// The descriptors the shell of the child holds, as /proc lists them.
const std::vector<std::string> list_own = {"-c", "ls /proc/$$/fd"};

// Descriptors the test holds without close-on-exec (a file, both ends of a
// pipe, one far up, as a test framework's may be) reach no program a test
// runs, however it is run: only standard input, output and error do.
TEST(Runner, ChildrenGetOnlyTheThreeStandardStreams)
{
    const int file = open("/dev/null", O_RDONLY);
    int ends[2];
    ASSERT_GE(file, 3);
    ASSERT_EQ(pipe(ends), 0);
    const int far = dup2(file, 200);
    ASSERT_EQ(far, 200);
    // The listing sees a descriptor beyond the three: one the shell opens.
    ASSERT_EQ(run("/bin/sh", {"-c", "exec 7</dev/null; ls /proc/$$/fd"}).out, "0\n1\n2\n7\n");

    EXPECT_EQ(run("/bin/sh", list_own).out, "0\n1\n2\n");
    EXPECT_EQ(run_input("/bin/sh", list_own, "", "input").out, "0\n1\n2\n");
    temp_dir dir;
    const pid_t pid = spawn("/bin/sh", list_own, "", dir / "out", dir / "err");
    EXPECT_EQ(wait_for(pid), 0);
    EXPECT_EQ(read_file(dir / "out"), "0\n1\n2\n");
    EXPECT_EQ(read_file(dir / "err"), "");

    for (int fd : {file, ends[0], ends[1], far})
        close(fd);
}

} // namespace
