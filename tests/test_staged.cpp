// Staged files and the stop signals' deferral, in this process: a stop
// that comes during a stretch of work (stop_deferred) waits for its end,
// also when stretches nest, and removes every staged file in hand; the
// slots for temporary names go back when a file is put in place or given
// up.
#include <fcntl.h>
#include <limits.h>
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
#include "tokwrite.h"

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

// A stop taken when the last stretch ends names the run's outputs that it
// leaves unwritten, in the order they were named, and removes every staged
// file in hand: a file put in place is no longer named, at most NAMED_MAX
// are named at once (a fifth is removed all the same), and one whose name
// is too long to keep for the line is not named.
void stopped_with_named_outputs(const temp_dir &d)
{
    staged_signals("test_staged");
    const std::string long_folder = d / std::string(NAME_MAX, 'f');
    const std::string long_dest = long_folder + "/" + std::string(PATH_MAX - NAME_MAX, 'n');
    if (::mkdir(long_folder.c_str(), 0700) != 0)
        std::exit(3);
    staged_file put_in_place, in_hand[5], too_long;
    if (!put_in_place.create(d / "done.html", ".test-", 0644).done())
        std::exit(3);
    put_in_place.name_on_stop();
    if (!put_in_place.finish("done").done())
        std::exit(3);
    for (int i = 0; i < 5; i++) {
        std::string name = "p";
        name += std::to_string(i + 1);
        name += ".html";
        if (!in_hand[i].create(d / name, ".test-", 0644).done())
            std::exit(3);
        in_hand[i].name_on_stop();
    }
    if (!too_long.create(long_dest, ".test-", 0644).done())
        std::exit(3);
    too_long.name_on_stop();
    {
        stop_deferred stretch;
        ::raise(SIGTERM);
    }
    std::exit(0);
}

TEST(StopDeferred, AStopNamesTheOutputsItLeavesUnwritten)
{
    temp_dir d;
    EXPECT_EXIT(stopped_with_named_outputs(d), ::testing::KilledBySignal(SIGTERM),
                "^test_staged: stopped; " + d.path + "/p1.html, " + d.path + "/p2.html, " + d.path + "/p3.html, " +
                    d.path + "/p4.html not written\n$");
    EXPECT_EQ(listing(d.path), (std::vector<std::string>{"done.html", std::string(NAME_MAX, 'f')}));
    EXPECT_TRUE(fs::is_empty(d / std::string(NAME_MAX, 'f')));
}

// A stop that comes while no stretch is in progress is taken at once, in
// the handler. The handler is called here as the signal would call it, so
// that the coverage build sees it (a signal's own delivery ends the
// program inside the handler, where no counts are written).
void stopped_at_once(const temp_dir &d)
{
    staged_signals("test_staged");
    staged_file page;
    if (!page.create(d / "index.html", ".test-", 0644).done() || !page.write("half", 4).done())
        std::exit(3);
    page.name_on_stop();
    struct sigaction sa {};
    if (::sigaction(SIGINT, nullptr, &sa) != 0 || sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN)
        std::exit(4);
    sa.sa_handler(SIGINT);
    std::fputs("not reached\n", stderr);
    std::exit(0);
}

TEST(StopDeferred, AStopOutsideAStretchIsTakenAtOnce)
{
    temp_dir d;
    EXPECT_EXIT(stopped_at_once(d), ::testing::KilledBySignal(SIGINT),
                "^test_staged: stopped; " + d.path + "/index.html not written\n$");
    EXPECT_TRUE(listing(d.path).empty());
}

// A stop whose line standard error can't take (a full device) still
// removes the files in hand and ends by its signal.
void stopped_without_room_for_the_line(const temp_dir &d)
{
    staged_signals("test_staged");
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0 || ::dup2(full, STDERR_FILENO) != STDERR_FILENO)
        std::exit(3);
    staged_file page;
    if (!page.create(d / "index.html", ".test-", 0644).done() || !page.write("half", 4).done())
        std::exit(3);
    page.name_on_stop();
    struct sigaction sa {};
    if (::sigaction(SIGTERM, nullptr, &sa) != 0 || sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN)
        std::exit(4);
    sa.sa_handler(SIGTERM);
    std::exit(0);
}

TEST(StopDeferred, AStopWhoseLineCantBeWrittenStillRemovesItsFiles)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    temp_dir d;
    EXPECT_EXIT(stopped_without_room_for_the_line(d), ::testing::KilledBySignal(SIGTERM), "^$");
    EXPECT_TRUE(listing(d.path).empty());
}

// A signal that the caller ignores stays ignored; the others get the
// handler.
void ignored_hangup()
{
    ::signal(SIGHUP, SIG_IGN);
    staged_signals("test_staged");
    struct sigaction hup {
    }, term{};
    ::sigaction(SIGHUP, nullptr, &hup);
    ::sigaction(SIGTERM, nullptr, &term);
    std::exit(hup.sa_handler == SIG_IGN && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN ? 0 : 1);
}

TEST(StopDeferred, AnIgnoredSignalStaysIgnored)
{
    EXPECT_EXIT(ignored_hangup(), ::testing::ExitedWithCode(0), "");
}

// What each call gives when the file is used out of turn or a step failed:
// the reason of the first failure, again at every later step, and nothing
// left in the folder.
TEST(StagedFile, EveryStepAfterAFailureFailsWithItsReason)
{
    temp_dir d;
    dev_t dev = 0;
    ino_t ino = 0;
    {
        // Never created: nothing to write to.
        staged_file f;
        EXPECT_EQ(f.write("x", 1).err, EBADF);
        EXPECT_EQ(f.write("x", 1).err, EBADF);
        EXPECT_EQ(f.commit().err, EBADF);
        staged_file g;
        EXPECT_EQ(g.identity(dev, ino).err, EBADF);
        staged_file h;
        EXPECT_EQ(h.commit().err, EBADF);
    }
    {
        // One file per staged_file: a second create fails and leaves the
        // first as it was.
        staged_file f;
        ASSERT_TRUE(f.create(d / "one.txt", ".test-", 0644).done());
        EXPECT_EQ(f.create(d / "two.txt", ".test-", 0644).err, EBUSY);
        EXPECT_EQ(f.finish("one").err, EBUSY);
    }
    EXPECT_TRUE(listing(d.path).empty());

    // A create that failed: its reason at every later step.
    struct row {
        const char *what;
        std::string dest;
        bool make_folders;
        int err;
    };
    ASSERT_TRUE(write_file(d / "plain", {'x'}));
    fs::create_symlink(d / "nowhere", d / "dangling");
    const row rows[] = {
        {"a folder that is not there", d / "none/x.txt", false, ENOENT},
        {"a folder of the path that is a file", d / "plain/sub/x.txt", true, ENOTDIR},
        {"the destination's folder itself that is a file", d / "plain/x.txt", true, ENOTDIR},
        {"the destination's folder a link to nothing", d / "dangling/x.txt", true, ENOENT},
        {"a folder whose path is longer than a path may be", d / std::string(PATH_MAX, 'a') + "/x.txt", false,
         ENAMETOOLONG},
        {"a destination that is a folder", d.path, false, EISDIR},
    };
    for (const row &r : rows) {
        staged_file f;
        EXPECT_EQ(f.create(r.dest, ".test-", 0644, r.make_folders).err, r.err) << r.what;
        EXPECT_EQ(f.write("x", 1).err, r.err) << r.what;
        EXPECT_EQ(f.commit().err, r.err) << r.what;
        EXPECT_EQ(f.finish("x").err, r.err) << r.what;
    }
    EXPECT_EQ(listing(d.path), (std::vector<std::string>{"dangling", "plain"}));
}

// The destination changes between the create and the commit: the commit
// fails with the reason, what is there now stays, and no temporary file
// is left.
TEST(StagedFile, ADestinationThatChangedMeanwhileIsNotReplaced)
{
    temp_dir d;
    // A new file, whose folder is removed meanwhile (a file made without a
    // name leaves the folder empty).
    fs::create_directories(d / "gone");
    {
        staged_file f;
        ASSERT_TRUE(f.create(d / "gone/new.txt", ".test-", 0644).done());
        if (!fs::is_empty(d / "gone"))
            GTEST_SKIP() << "this file system gives a new file a temporary name";
        fs::remove(d / "gone");
        EXPECT_EQ(f.finish("new").err, ENOENT);
    }
    EXPECT_TRUE(listing(d.path).empty());

    // A file replaced, whose destination is a folder meanwhile.
    ASSERT_TRUE(write_file(d / "old.txt", {'o', 'l', 'd'}));
    {
        staged_file f;
        ASSERT_TRUE(f.create(d / "old.txt", ".test-", 0644).done());
        fs::remove(d / "old.txt");
        fs::create_directories(d / "old.txt/kept");
        EXPECT_EQ(f.finish("new").err, EISDIR);
    }
    EXPECT_EQ(listing(d.path), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(listing(d / "old.txt"), std::vector<std::string>{"kept"});
}

} // namespace
