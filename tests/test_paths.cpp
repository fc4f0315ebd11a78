// The outputs at the edges of what a file system takes, through the built
// programs: a recording whose path is as long as a path may be, a run
// whose working folder was removed, and a file system that can't make a
// file without a name (where the page's spill and every staged output get
// a temporary name).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "program_folder.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

// The links of a page's recordings to their figures, as its description
// holds them (read by the page tests' own reader, common.page_data), in
// the order of the recordings; a recording without one gives none.
std::vector<std::string> page_links(const std::string &page)
{
    const std::string script = "import sys\nsys.path.insert(0, sys.argv[1])\nsys.dont_write_bytecode = True\n"
                               "from common import page_data\nrecs, _ = page_data(open(sys.argv[2], 'rb').read())\n"
                               "for r in recs:\n    if r['href'] is not None:\n        print(r['href'])\n";
    const run_result r = run("/usr/bin/python3", {"-c", script, std::string(TESTDATA_DIR) + "/../html", page});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(r.out.substr(at, end - at));
    return out;
}

// A relative path of exactly len bytes to a file named name, through
// folders of at most 200 bytes each.
std::string path_of_length(size_t len, const std::string &name)
{
    std::string p;
    char c = 'a';
    while (p.size() + name.size() < len) {
        const size_t room = len - name.size() - p.size(); // for the folders and their slashes
        size_t n = std::min<size_t>(200, room - 1);
        if (room - (n + 1) == 1) // no folder of one slash alone
            n--;
        p += std::string(n, c) + "/";
        c = c == 'z' ? 'a' : static_cast<char>(c + 1);
    }
    return p + name;
}

// Whether bytes begin with head and end with tail.
bool starts_ends(const std::string &bytes, const std::string &head, const std::string &tail)
{
    return bytes.size() >= head.size() + tail.size() && bytes.compare(0, head.size(), head) == 0 &&
           bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0;
}

class Paths : public program_folder {};

// The test's own folder as the working folder while it lives: paths of
// nearly PATH_MAX bytes are reached from it, as the programs reach them.
// The folders of such a path under top are removed when it leaves, by rm
// (the test folder's own removal goes by absolute paths, too long for
// them).
struct standing_in {
    int back;
    std::string folder, top;
    standing_in(std::string in, std::string top_folder)
        : back(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), folder(std::move(in)), top(std::move(top_folder))
    {
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~standing_in()
    {
        EXPECT_EQ(::fchdir(back), 0);
        ::close(back);
        EXPECT_EQ(run("/bin/rm", {"-rf", "--", top}, folder).status, 0);
    }
};

// A path as long as a path may be (PATH_MAX, 4096 bytes with its NUL) and
// a few bytes shorter: the figure, the page and the table of changes of
// the recording F/rr.tok, all in its folder F and each of a path no longer
// than the recording's, and its MAT-file are written, new and then again
// over the ones before (whose temporary names, ".tarvex-XXXXXX" beside
// them, are longer than the folder leaves room for); nothing else is left
// in the folder. The page links the figure beside it.
TEST_F(Paths, OutputsOfARecordingWhosePathIsAsLongAsAPathMayBe)
{
    put("r.tok", recording(256));
    for (size_t len = 4081; len <= 4095; len++) {
        const std::string tok = path_of_length(len, "rr.tok");
        ASSERT_EQ(tok.size(), len);
        const std::string folder = tok.substr(0, tok.size() - 6);
        standing_in here(dir.path, tok.substr(0, tok.find('/')));
        ASSERT_EQ(run("/bin/sh", {"-c", "mkdir -p \"$1\" && cp r.tok \"$2\"", "sh", folder, tok}, dir.path).status, 0);
        std::map<std::string, std::string> first;
        for (int round = 0; round < 2; round++) {
            const std::string what = std::to_string(len) + (round == 0 ? ", new" : ", replacing");
            run_result t = tarvex({"--html=" + folder + "p.html", "--changes=" + folder + "cc.csv", tok});
            EXPECT_EQ(t.status, 0) << what;
            EXPECT_EQ(t.err, "") << what;
            run_result p = pellux({tok});
            EXPECT_EQ(p.status, 0) << what;
            EXPECT_EQ(p.out, "File " + tok + ": ntok=3, size=256, rate=25000\n\n") << what;
            EXPECT_EQ(listing(folder), (std::vector<std::string>{"cc.csv", "p.html", "rr.mat", "rr.svg", "rr.tok"}))
                << what;
            std::map<std::string, std::string> made;
            for (const char *name : {"cc.csv", "p.html", "rr.mat", "rr.svg"})
                made[name] = read_file(folder + name);
            EXPECT_TRUE(starts_ends(made["rr.svg"], "<?xml", "</svg>\n")) << what;
            EXPECT_TRUE(starts_ends(made["p.html"], "<!DOCTYPE html>\n", "</html>\n")) << what;
            EXPECT_EQ(page_links(folder + "p.html"), std::vector<std::string>{"rr.svg"}) << what;
            EXPECT_EQ(made["cc.csv"].rfind("subject,ear,table,", 0), 0u) << what;
            EXPECT_EQ(made["rr.mat"].size(), 246u + 12u * 256u) << what;
            if (round == 0)
                first = made;
            else
                EXPECT_EQ(made, first) << what;
        }
    }
}

// A run whose working folder was removed (by another program, while a
// shell stood in it): the shell removes it, then runs tarvex there.
class RemovedFolder : public program_folder {
protected:
    void SetUp() override
    {
        put("rec/a.tok", recording(256));
        fs::create_directories(dir / "live");
    }
    run_result in_removed(const std::vector<std::string> &args)
    {
        std::vector<std::string> a = {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" \"$@\"",
                                      TARVEX_BIN};
        a.insert(a.end(), args.begin(), args.end());
        return run("/bin/sh", a, dir.path);
    }
    // The same run from a folder that is there, beside the removed one.
    run_result in_live(const std::vector<std::string> &args) { return run(TARVEX_BIN, args, dir / "live"); }
    // The page's links to figures.
    std::vector<std::string> links(const std::string &page) { return page_links(dir / page); }
};

// A figure beside a recording reached through "..": written.
TEST_F(RemovedFolder, AFigureBesideARecordingIsWritten)
{
    run_result r = in_removed({"--svg", "../rec/a.tok"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, in_live({"../rec/a.tok"}).out);
    EXPECT_TRUE(starts_ends(read_file(dir / "rec/a.svg"), "<?xml", "</svg>\n"));
}

// The page links each figure from its own folder as a run from a folder
// that is there links it, where the two paths relate without the working
// folder: both absolute, or both relative to it (the page then is the
// page of the live run, byte for byte). A page of a path relative to the
// removed folder links a figure of an absolute path by that path; a page
// of an absolute path can't place a figure whose path is relative to the
// removed folder: its row says so, and the title counts no figure missing.
// A page within the removed folder can't be made: the run ends at once.
TEST_F(RemovedFolder, ThePageLinksEachFigureItCanPlace)
{
    const std::string abs = dir.path;
    struct link_case {
        std::vector<std::string> args;
        std::string page;
        std::string link; // empty: the page of the live run's bytes
    };
    const link_case cases[] = {
        {{"--html=" + abs + "/abs/page.html", "--outdir=" + abs + "/abs/fig", abs + "/rec/a.tok"},
         "abs/page.html",
         ""},
        {{"--html=../rel/deep/page.html", "--outdir=../rel/fig", "../rec/a.tok"}, "rel/deep/page.html", ""},
        {{"--html=../mixed/page.html", "--outdir=" + abs + "/mixed/fig", "../rec/a.tok"},
         "mixed/page.html",
         abs + "/mixed/fig/rec/a.svg"},
    };
    for (const link_case &c : cases) {
        run_result live = in_live(c.args);
        ASSERT_EQ(live.status, 0) << live.err;
        const std::string live_page = read_file(dir / c.page);
        const std::vector<std::string> live_links = links(c.page);
        ASSERT_EQ(live_links.size(), 1u) << c.page;
        run_result r = in_removed(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << c.page;
        EXPECT_EQ(r.out, live.out) << c.page;
        if (c.link.empty()) {
            EXPECT_EQ(read_file(dir / c.page), live_page) << c.page;
        } else {
            EXPECT_EQ(links(c.page), std::vector<std::string>{c.link});
            EXPECT_EQ(live_links, std::vector<std::string>{"fig/rec/a.svg"});
        }
    }
    EXPECT_EQ(links("rel/deep/page.html"), std::vector<std::string>{"../fig/rec/a.svg"});

    run_result unplaced =
        in_removed({"--html=" + abs + "/unplaced/page.html", "--outdir=../unplaced/fig", "../rec/a.tok"});
    EXPECT_EQ(unplaced.status, 0) << unplaced.err;
    EXPECT_EQ(unplaced.err, "");
    EXPECT_TRUE(fs::exists(dir / "unplaced/fig/rec/a.svg"));
    EXPECT_EQ(links("unplaced/page.html"), std::vector<std::string>{});
    const std::string page = read_file(dir / "unplaced/page.html");
    // Why it has no link, in the page's description of the recording.
    EXPECT_NE(page.find("\"its figure, ../unplaced/fig/rec/a.svg, is not linked: the working folder is gone\""),
              std::string::npos);
    EXPECT_NE(page.find(">1 recording analysed, 0 refused or missing<"), std::string::npos);

    run_result within = in_removed({"--html=page.html", "../rec/a.tok"});
    EXPECT_EQ(within.status, 1);
    EXPECT_EQ(within.out, "");
    EXPECT_EQ(within.err, "can't write page.html: No such file or directory\n");
}

// A FUSE file system mounted for the test (bindfs, a view of another
// folder), which has no files without a name: unmounted when the test
// leaves, however it leaves.
struct fuse_view {
    std::string point, why_not;
    fuse_view(const std::string &source, const std::string &at) : point(at)
    {
        fs::create_directories(source);
        fs::create_directories(at);
        if (!fs::exists("/usr/bin/bindfs")) {
            why_not = "no bindfs here (a file system without files made without a name)";
            return;
        }
        run_result r = run("/usr/bin/bindfs", {source, at});
        if (r.status != 0) {
            why_not = "bindfs could not mount a view: " + r.err;
            point.clear();
            return;
        }
        const int fd = ::open(at.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0) {
            ::close(fd);
            why_not = "this FUSE file system makes files without a name";
        } else if (errno != EOPNOTSUPP) {
            why_not = std::string("O_TMPFILE on the FUSE file system: ") + std::strerror(errno);
        }
    }
    ~fuse_view()
    {
        if (!point.empty() && run("/usr/bin/fusermount", {"-u", point}).status != 0)
            run("/usr/bin/umount", {"-l", point});
    }
};

// Every output on a file system that can't make a file without a name:
// the page's spill gets a name it loses at once, the page, the table of
// changes, the figures and the MAT-files a temporary name each, renamed
// when whole. Their bytes are those of the same runs on the test's own
// file system, new and again over the ones before, and no temporary name
// is left.
TEST_F(Paths, OutputsOnAFileSystemWithoutUnnamedFiles)
{
    fuse_view view(dir / "backing", dir / "view");
    if (!view.why_not.empty())
        GTEST_SKIP() << view.why_not;
    std::vector<std::string> args = {"--html=review/page.html", "--changes=review/changes.csv", "--svg"};
    std::vector<std::string> tok;
    for (uint32_t i = 0; i < 12; i++) {
        const std::string name = "rec/" + std::to_string(i) + ".tok";
        put("plain/" + name, recording(i % 2 ? 512 : 256, i + 1, i % 3 ? 'L' : 'R'));
        put("view/" + name, recording(i % 2 ? 512 : 256, i + 1, i % 3 ? 'L' : 'R'));
        tok.push_back(name);
    }
    args.insert(args.end(), tok.begin(), tok.end());
    auto outputs = [&](const std::string &where) {
        run_result t = run(TARVEX_BIN, args, dir / where);
        EXPECT_EQ(t.status, 0) << where << ": " << t.err;
        run_result p = run(PELLUX_BIN, tok, dir / where);
        EXPECT_EQ(p.status, 0) << where << ": " << p.out;
        std::map<std::string, std::string> all;
        for (const auto &e : fs::recursive_directory_iterator(dir / where))
            if (e.is_regular_file())
                all[fs::relative(e.path(), dir / where).string()] = read_file(e.path().string());
        return all;
    };
    const std::map<std::string, std::string> plain = outputs("plain");
    ASSERT_EQ(plain.size(), 12u * 3u + 2u);
    for (int round = 0; round < 2; round++) {
        const std::map<std::string, std::string> made = outputs("view");
        EXPECT_EQ(made.size(), plain.size()) << round;
        for (const auto &[path, bytes] : plain)
            EXPECT_TRUE(made.count(path) != 0 && made.at(path) == bytes) << path << " " << round;
    }
}

} // namespace
