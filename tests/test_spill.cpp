// The review page's spill file (page/spill.h): the rows set aside as the
// run goes and read back in order at its end.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "page/spill.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

// The page's rows wait in a spill file: records of texts of any length
// (none, one byte, across the pieces the file is written and read in, a
// megabyte) come back whole, in their order, with their numbers; the file
// has no name in its folder.
TEST(PageSpill, RecordsComeBackWholeInTheirOrder)
{
    temp_dir dir;
    spill s;
    ASSERT_EQ(s.create(dir.path), 0);
    std::vector<std::vector<std::string>> want;
    uint32_t seed = 7;
    for (uint32_t i = 0; i < 3000; i++) {
        std::vector<std::string> texts;
        for (size_t k = 0; k < i % 5; k++) {
            seed = seed * 1103515245u + 12345u;
            const size_t len = i == 1234 && k == 0 ? (1u << 20) : (seed >> 8) % (i % 97 == 0 ? 70000 : 300);
            texts.emplace_back(len, static_cast<char>('a' + (i + k) % 26));
        }
        want.push_back(texts);
        switch (texts.size()) {
        case 0: s.add(i, {}); break;
        case 1: s.add(i, {texts[0]}); break;
        case 2: s.add(i, {texts[0], texts[1]}); break;
        case 3: s.add(i, {texts[0], texts[1], texts[2]}); break;
        default: s.add(i, {texts[0], texts[1], texts[2], texts[3]}); break;
        }
    }
    EXPECT_EQ(s.size(), want.size());
    EXPECT_TRUE(fs::is_empty(dir.path));
    uint32_t key = 0;
    std::vector<std::string> got;
    for (uint32_t i = 0; i < want.size(); i++) {
        ASSERT_TRUE(s.next(key, got)) << i << " " << s.error();
        EXPECT_EQ(key, i);
        EXPECT_EQ(got, want[i]) << i;
    }
    EXPECT_FALSE(s.next(key, got));
    EXPECT_EQ(s.error(), 0);
}

// A column of the page's description is set aside as bytes: pieces of
// any length (none, one byte, across the pieces the file is written and
// read in, a megabyte) come back as one text, the pieces in their order,
// appended to what the reader already holds; the file has no name in its
// folder, and a read after the last piece finds nothing more.
TEST(PageSpill, AColumnComesBackAsItsBytesInTheirOrder)
{
    temp_dir dir;
    spill s;
    ASSERT_EQ(s.create(dir.path), 0);
    std::string want;
    uint32_t seed = 11;
    for (uint32_t i = 0; i < 3000; i++) {
        seed = seed * 1103515245u + 12345u;
        const size_t len = i == 1500 ? (1u << 20) : (seed >> 8) % (i % 97 == 0 ? 70000 : 300);
        std::string piece(len, static_cast<char>('a' + i % 26));
        if (!piece.empty())
            piece.back() = static_cast<char>(i % 251); // also bytes of no letter, and zero
        s.put(piece);
        want += piece;
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
    std::string got = "held,";
    size_t reads = 0;
    while (s.next_piece(got))
        reads++;
    EXPECT_EQ(s.error(), 0);
    EXPECT_GT(reads, 1u);
    ASSERT_EQ(got.size(), want.size() + 5);
    EXPECT_TRUE(got == "held," + want);
    EXPECT_FALSE(s.next_piece(got));
    EXPECT_EQ(got.size(), want.size() + 5);
}

// The descriptor of the spill file made in folder (unnamed: its link in
// /proc names the folder and "(deleted)"), or -1.
int spill_fd(const std::string &folder)
{
    const std::string within = fs::canonical(folder).string() + "/";
    for (const auto &e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(e.path(), ec).string();
        if (!ec && target.compare(0, within.size(), within) == 0 && target.find("(deleted)") != std::string::npos)
            return std::stoi(e.path().filename().string());
    }
    return -1;
}

// Three records: each 8 bytes of number and count, then each text's 4-byte
// length and its bytes. Key 5, texts "abc" and "" (8 + 7 + 4 = 19 bytes);
// key 6, text "hello" (8 + 9 = 17 bytes); key 7, a text of 70,000 bytes,
// more than the spill holds back, so that all three are on disk once it is
// added.
constexpr off_t FIRST = 19, SECOND = FIRST + 17, BIG = 70000, ALL = SECOND + 12 + BIG;

void add_three(spill &s)
{
    s.add(5, {"abc", ""});
    s.add(6, {"hello"});
    s.add(7, {std::string(BIG, 'x')});
}

// A spill file cut short is a fault, wherever the cut falls: in a record's
// number and count, in a text's length, in a text (also one read in several
// pieces). The records before the cut come back whole; then EIO.
TEST(PageSpill, AFileCutShortIsAFault)
{
    struct cut {
        off_t size;
        int whole; // records that come back whole
        const char *where;
    } cuts[] = {
        {ALL, 3, "not cut"},
        {3, 0, "in the first record's number"},
        {8 + 4 + 3 + 2, 0, "in the first record's second length"},
        {FIRST + 5, 1, "in the second record's number and count"},
        {FIRST + 8 + 4 + 2, 1, "in the second record's text"},
        {SECOND + 10, 2, "in the third record's text's length"},
        {SECOND + 12 + 65536, 2, "in the third record's text, past the first piece read"},
        {ALL - 1, 2, "by the last byte"},
    };
    for (const cut &c : cuts) {
        SCOPED_TRACE(c.where);
        temp_dir dir;
        spill s;
        ASSERT_EQ(s.create(dir.path), 0);
        add_three(s);
        const int fd = spill_fd(dir.path);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        ASSERT_EQ(st.st_size, ALL); // all on disk before the first read
        ASSERT_EQ(::ftruncate(fd, c.size), 0);
        uint32_t key = 0;
        std::vector<std::string> got;
        const uint32_t keys[] = {5, 6, 7};
        for (int i = 0; i < c.whole; i++) {
            ASSERT_TRUE(s.next(key, got)) << i << ": " << s.error();
            EXPECT_EQ(key, keys[i]);
        }
        EXPECT_FALSE(s.next(key, got));
        EXPECT_EQ(s.error(), c.whole == 3 ? 0 : EIO);
        EXPECT_FALSE(s.next(key, got)); // and stays so
    }
}

// The records can't be had when the file can't be made (a folder that is
// not there), nor when it is not a file that reads back (its descriptor
// taken by a pipe: no seek to its start; by a file open for writing only:
// no read): next() says so, with the errno of the call that failed.
TEST(PageSpill, AFileThatCantBeMadeOrReadGivesItsError)
{
    {
        temp_dir dir;
        spill s;
        EXPECT_EQ(s.create(dir / "not-there"), ENOENT);
        EXPECT_EQ(s.error(), ENOENT);
        s.add(1, {"a"});
        uint32_t key = 0;
        std::vector<std::string> got;
        EXPECT_FALSE(s.next(key, got));
        EXPECT_EQ(s.error(), ENOENT);
    }
    struct taken {
        const char *by;
        int error;
    } cases[] = {{"a pipe", ESPIPE}, {"a file open for writing only", EBADF}};
    for (const taken &t : cases) {
        SCOPED_TRACE(t.by);
        temp_dir dir;
        spill s;
        ASSERT_EQ(s.create(dir.path), 0);
        s.add(1, {"a"});
        const int fd = spill_fd(dir.path);
        ASSERT_GE(fd, 0);
        int other = -1, pipe_fds[2] = {-1, -1};
        if (t.error == ESPIPE) {
            ASSERT_EQ(::pipe(pipe_fds), 0);
            other = pipe_fds[1]; // the record's write goes into the pipe
        } else {
            other = ::open((dir / "w").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        }
        ASSERT_GE(other, 0);
        ASSERT_EQ(::dup2(other, fd), fd);
        uint32_t key = 0;
        std::vector<std::string> got;
        EXPECT_FALSE(s.next(key, got));
        EXPECT_EQ(s.error(), t.error);
        ::close(other);
        if (pipe_fds[0] >= 0)
            ::close(pipe_fds[0]);
    }
}

// A write that fails (the file-size limit, in a child whose limit is set)
// keeps its error, and nothing is read back.
TEST(PageSpill, AWriteThatFailsKeepsItsError)
{
    temp_dir dir;
    const int code = in_child_with_file_limit(1000, [&] {
        spill s;
        if (s.create(dir.path) != 0)
            return 1;
        add_three(s);
        uint32_t key = 0;
        std::vector<std::string> got;
        if (s.next(key, got))
            return 2;
        return s.error() != EFBIG ? 3 : 0;
    });
    EXPECT_EQ(code, 0) << "1: not made, 2: read back, 3: another error, -1: the child did not end";
}

} // namespace
