// Staged files and the stop signals' deferral, in this process: a stop
// that comes during a stretch of work (stop_deferred) waits for its end,
// also when stretches nest, and removes every staged file in hand; the
// slots for temporary names go back when a file is put in place or given
// up.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "staged.h"

namespace fs = std::filesystem;

namespace {

// The files in dir whose names begin with prefix.
std::vector<std::string> named(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            v.push_back(e.path().filename().string());
    return v;
}

// A stop during a stretch waits for it, and a stretch inside it (a staged
// file put in place while the outer stretch holds a log line and the
// rename together) does not wait for itself; then the program ends by the
// signal, with the staged file still in hand removed.
void stopped_in_a_stretch(const temp_dir &d)
{
    staged_signals("test_staged");
    staged_file kept;
    staged_file given_up;
    if (!kept.create(d / "kept.txt", ".test-", 0644).done() || !kept.write("kept", 4).done() ||
        !given_up.create(d / "in-hand.txt", ".test-", 0644).done())
        std::exit(3);
    {
        stop_deferred outer;
        ::raise(SIGTERM);    // deferred: the stretch goes on
        (void)kept.commit(); // its own stretch, inside the outer one
        std::fputs("after the commit\n", stderr);
    }
    std::fputs("not reached\n", stderr);
    std::exit(0);
}

TEST(StopDeferred, NestedStretchesEndByTheSignalWithNothingLeft)
{
    temp_dir d;
    EXPECT_EXIT(stopped_in_a_stretch(d), ::testing::KilledBySignal(SIGTERM), "after the commit\n$");
    EXPECT_TRUE(fs::exists(d / "kept.txt"));
    EXPECT_FALSE(fs::exists(d / "in-hand.txt"));
    EXPECT_TRUE(named(d.path, ".test-").empty());
}

// Every slot for a temporary name goes back: more files than there are
// slots, one after another, each put in place or given up.
TEST(StagedFile, SlotsGoBackWhenAFileIsDoneWith)
{
    temp_dir d;
    for (size_t i = 0; i < 2 * STAGED_MAX; i++) {
        staged_file f;
        std::string name = "f";
        name += std::to_string(i % 3);
        ASSERT_TRUE(f.create(d / name, ".test-", 0600).done()) << i;
        ASSERT_TRUE(f.write("x", 1).done());
        if (i % 2 == 0) {
            ASSERT_TRUE(f.commit().done()) << i;
        }
    }
    EXPECT_TRUE(named(d.path, ".test-").empty());
    // As many in hand at once as there are slots; one more can't be had.
    std::vector<std::unique_ptr<staged_file>> all;
    for (size_t i = 0; i < STAGED_MAX; i++) {
        all.push_back(std::make_unique<staged_file>());
        ASSERT_TRUE(all.back()->create(d / "g", ".test-", 0600).done()) << i;
    }
    staged_file extra;
    EXPECT_EQ(extra.create(d / "g", ".test-", 0600).err, EMFILE);
    all.clear();
    EXPECT_TRUE(named(d.path, ".test-").empty());
}

// A new file has no name in its folder until it is whole, and one given up
// leaves nothing there; a name that something else takes meanwhile is
// replaced whole, as an existing file is.
TEST(StagedFile, NewFileAppearsOnlyWhole)
{
    temp_dir d;
    {
        staged_file given_up;
        ASSERT_TRUE(given_up.create(d / "lost.txt", ".test-", 0644).done());
        ASSERT_TRUE(given_up.write("lost", 4).done());
    }
    EXPECT_TRUE(listing(d.path).empty());

    staged_file f;
    ASSERT_TRUE(f.create(d / "new.txt", ".test-", 0640).done());
    ASSERT_TRUE(f.write("new ", 4).done());
    EXPECT_TRUE(listing(d.path).empty());
    ASSERT_TRUE(f.write("text", 4).done());
    ASSERT_TRUE(f.commit().done());
    EXPECT_EQ(listing(d.path), std::vector<std::string>{"new.txt"});
    EXPECT_EQ(read_file(d / "new.txt"), "new text");
    EXPECT_EQ(fs::status(d / "new.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    staged_file late;
    ASSERT_TRUE(late.create(d / "taken.txt", ".test-", 0600).done());
    std::FILE *other = std::fopen((d / "taken.txt").c_str(), "w");
    ASSERT_NE(other, nullptr);
    std::fputs("someone else's, longer text", other);
    ASSERT_EQ(std::fclose(other), 0);
    ASSERT_TRUE(late.write("ours", 4).done());
    ASSERT_TRUE(late.commit().done());
    EXPECT_EQ(read_file(d / "taken.txt"), "ours");
    EXPECT_EQ(listing(d.path), (std::vector<std::string>{"new.txt", "taken.txt"}));
}

// Made at_commit (a figure), a file looks at nothing at its place until
// its link finds the name taken: a new one appears whole, its missing
// folders made; a file there is replaced with its permission bits kept; a
// folder there fails at the commit (EISDIR) and stays; a file to spare
// (standard output's) stays as it is (EEXIST), also under another name (a
// symbolic link to it). None leaves a temporary file behind.
TEST(StagedFile, MadeAtCommitMeetsWhatHoldsItsPlace)
{
    temp_dir d;
    const auto at_commit = staged_file::lookup::at_commit;
    auto put = [&](const std::string &name, const char *text, const struct stat *spare = nullptr) {
        staged_file f;
        f.spare(spare);
        write_result w = f.create(d / name, ".test-", 0644, true, at_commit);
        if (w.done())
            w = f.finish(text);
        return w.err;
    };
    EXPECT_EQ(put("new/deeper/a.txt", "a"), 0);
    EXPECT_EQ(read_file(d / "new/deeper/a.txt"), "a");

    auto plain = [](const std::string &path, const char *text) {
        std::FILE *f = std::fopen(path.c_str(), "w");
        return f != nullptr && std::fputs(text, f) >= 0 && std::fclose(f) == 0;
    };
    ASSERT_TRUE(plain(d / "kept.txt", "old"));
    fs::permissions(d / "kept.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(put("kept.txt", "replaced"), 0);
    EXPECT_EQ(read_file(d / "kept.txt"), "replaced");
    EXPECT_EQ(fs::status(d / "kept.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fs::create_directories(d / "folder.txt");
    EXPECT_EQ(put("folder.txt", "lost"), EISDIR);
    EXPECT_TRUE(fs::is_directory(d / "folder.txt"));

    ASSERT_TRUE(plain(d / "out.csv", "csv"));
    fs::create_symlink("out.csv", d / "link.txt");
    struct stat out;
    ASSERT_EQ(::stat((d / "out.csv").c_str(), &out), 0);
    for (const char *name : {"out.csv", "link.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(put(name, "lost", &out), EEXIST);
        EXPECT_EQ(read_file(d / "out.csv"), "csv");
    }
    EXPECT_TRUE(fs::is_symlink(d / "link.txt"));
    EXPECT_EQ(put("other.txt", "other", &out), 0);
    for (const std::string &folder : {d.path, d / "new/deeper"})
        EXPECT_TRUE(named(folder, ".test-").empty());
}

} // namespace
