// A study as labs keep one (nested folders, names with spaces, upper-case
// .TOK, folders given by mistake, lists written on Windows), through the
// built programs: every figure its own, a page that fails early and with
// the system's reason, recipes that find every recording.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_folder.h"
#include "run.h"
#include "tokwrite.h"

namespace fs = std::filesystem;

namespace {

const std::string TARVEX = TARVEX_BIN;
const std::string PELLUX = PELLUX_BIN;
const std::string README = std::string(EXAMPLES_DIR) + "/../README.md";

class Study : public program_folder {
protected:
    // The figure a run of args alone writes to name (in a folder of its own).
    std::string figure_alone(const std::string &input, const std::string &name)
    {
        temp_dir other;
        fs::copy_file(dir / input, other / fs::path(input).filename().string());
        run_result r = run(TARVEX, {"--svg", fs::path(input).filename().string()}, other.path);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(other / name);
    }
};

constexpr const char *REPLACES = ": it would replace the figure of an earlier file\n";

// x.tok and x.TOK in one folder name one figure, x.svg: the first file
// keeps it, the second gets its report but no figure, a line and status
// 1; on the page its row links nothing and says why.
TEST_F(Study, TwoRecordingsNeverShareAFigure)
{
    put("x.tok", recording(512, 1, 'L'));
    put("x.TOK", recording(512, 2, 'R'));
    const std::string first = figure_alone("x.tok", "x.svg");

    run_result r = tarvex({"--svg", "x.tok", "x.TOK"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, report({"x.tok"}) + report({"x.TOK"}) + "\n");
    EXPECT_EQ(r.err, std::string("can't write x.svg") + REPLACES);
    EXPECT_EQ(read_file(dir / "x.svg"), first);

    // The same with the page: one link to x.svg, the second row without one.
    fs::remove(dir / "x.svg");
    run_result page = tarvex({"--svg", "--html=p.html", "x.tok", "x.TOK"});
    EXPECT_EQ(page.status, 1);
    EXPECT_EQ(page.err, r.err);
    EXPECT_EQ(read_file(dir / "x.svg"), first);
    const std::string html = read_file(dir / "p.html");
    size_t links = 0;
    for (size_t at = html.find("href=\"x.svg\""); at != std::string::npos; at = html.find("href=\"x.svg\"", at + 1))
        links++;
    EXPECT_EQ(links, 1u);
    EXPECT_NE(html.find("data-nofig=\"it would replace the figure of an earlier file\""), std::string::npos);

    // The same file given twice is two recordings for one figure too, and
    // a CSV run prints both files' rows.
    run_result twice = tarvex({"--csv", "--svg", "x.tok", "./x.tok"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(split_lines(twice.out).size(), 1u + 2 * 5);
    EXPECT_EQ(twice.err, std::string("can't write ./x.svg") + REPLACES);
}

// Under --outdir the folders of the input are made again without "." and
// "..": a/../x/R.tok and a/x/R.tok both give out/a/x/R.svg.
TEST_F(Study, InputsThatMapToOneFigureUnderOutdir)
{
    put("x/R.tok", recording(256, 1));
    put("a/x/R.tok", recording(256, 2));
    run_result r = tarvex({"--outdir=out", "--svg", "a/../x/R.tok", "a/x/R.tok", "x/R.tok"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("can't write out/a/x/R.svg") + REPLACES);
    EXPECT_NE(read_file(dir / "out/a/x/R.svg").find("<title>a/../x/R.tok</title>"), std::string::npos);
    EXPECT_NE(read_file(dir / "out/x/R.svg").find("<title>x/R.tok</title>"), std::string::npos);
}

// --html=DIR/PAGE makes the folders it lacks, as --outdir does.
TEST_F(Study, PageIntoAMissingFolder)
{
    put("S01.tok", recording(256, 1));
    run_result r = tarvex({"--html=review/2026/index.html", "S01"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "review/2026/index.html"));
    EXPECT_TRUE(fs::is_regular_file(dir / "S01.svg"));
}

// A page that can't be made ends the run before the first file: one line
// with the system's reason, status 1, no report, no CSV header, no figure.
TEST_F(Study, PageThatCantBeMadeStopsTheRunAtOnce)
{
    put("S01.tok", recording(256, 1));
    put_text("plain", "x");
    fs::create_directories(dir / "folder.html");
    struct row {
        std::string page;
        const char *reason;
    };
    for (const row &c : {row{"plain/p.html", "Not a directory"}, row{"folder.html", "Is a directory"}}) {
        for (const char *mode : {"", "--csv"}) {
            std::vector<std::string> args = {"--html=" + c.page, "S01"};
            if (*mode)
                args.insert(args.begin(), mode);
            run_result r = tarvex(args);
            EXPECT_EQ(r.status, 1) << c.page;
            EXPECT_EQ(r.out, "") << c.page << mode;
            EXPECT_EQ(r.err, "can't write " + c.page + ": " + c.reason + "\n");
            EXPECT_FALSE(fs::exists(dir / "S01.svg")) << c.page;
        }
    }
}

// A full file system (a small tmpfs in a mount namespace of the run's own):
// figures that do not fit, and then a page on a disk already full, each
// name the disk's reason.
TEST_F(Study, FullDiskGivesTheDisksReason)
{
    for (int i = 0; i < 6; i++)
        put("S0" + std::to_string(i) + ".tok", recording(4096, static_cast<uint32_t>(i + 1)));
    fs::create_directories(dir / "full");
    const std::string script = "mount -t tmpfs -o size=160k tmpfs full || exit 99; "
                               "\"$0\" --outdir=full/figs --svg S00 S01 S02 S03 S04 S05 >/dev/null 2>figs.err; "
                               "echo $? >figs.status; head -c 200000 /dev/zero >full/fill; "
                               "\"$0\" --html=full/page.html --outdir=figs S00 S01 >/dev/null 2>page.err; "
                               "echo $? >page.status";
    run_result r;
    bool mounted = false;
    for (std::vector<std::string> how :
         {std::vector<std::string>{"--mount"}, {"--user", "--map-root-user", "--mount"}}) {
        how.insert(how.end(), {"sh", "-c", script, TARVEX});
        r = run("/usr/bin/unshare", how, dir.path);
        if (r.status == 0) {
            mounted = true;
            break;
        }
    }
    if (!mounted)
        GTEST_SKIP() << "no mount namespace here: " << r.err;

    EXPECT_EQ(read_file(dir / "figs.status"), "1\n");
    const std::vector<std::string> figs = split_lines(read_file(dir / "figs.err"));
    EXPECT_GE(figs.size(), 1u);
    for (const std::string &l : figs) {
        EXPECT_EQ(l.rfind("can't write full/figs/S0", 0), 0u) << l;
        EXPECT_EQ(l.substr(l.size() - 25), ": No space left on device") << l;
    }
    EXPECT_EQ(read_file(dir / "page.status"), "1\n");
    EXPECT_EQ(read_file(dir / "page.err"), "can't write full/page.html: No space left on device\n");
}

// The README's and --help's find lines, run as they stand on a study with
// both spellings, nested folders and spaces: every recording is named.
TEST_F(Study, RecipesFindEveryRecording)
{
    const std::vector<std::string> recordings = {"study/S01.tok", "study/sub-02/ses 1/S02.TOK",
                                                 "study/sub-03/S03.Tok"};
    std::vector<std::string> recipes;
    auto take = [&](const std::string &text) {
        for (std::string l : split_lines(text)) {
            l.erase(0, l.find_first_not_of(' '));
            if (l.rfind("find ", 0) == 0 &&
                (l.find("tarvex") != std::string::npos || l.find("pellux") != std::string::npos))
                recipes.push_back(l);
        }
    };
    take(read_file(README));
    take(run(TARVEX, {"--help"}).out);
    take(run(PELLUX, {"--help"}).out);
    ASSERT_GE(recipes.size(), 5u);

    // The programs by their names, as the recipes call them.
    fs::create_directories(dir / "bin");
    fs::create_symlink(TARVEX, dir / "bin/tarvex");
    fs::create_symlink(PELLUX, dir / "bin/pellux");
    const std::string path = "PATH=" + (dir / "bin") + ":/usr/bin:/bin";
    for (const std::string &recipe : recipes) {
        temp_dir work;
        for (size_t i = 0; i < recordings.size(); i++) {
            fs::create_directories((fs::path(work.path) / recordings[i]).parent_path());
            ASSERT_TRUE(write_file(work / recordings[i], recording(256, static_cast<uint32_t>(i + 1))));
        }
        run_result r = run("/usr/bin/env", {path, "sh", "-c", recipe}, work.path);
        EXPECT_NE(r.status, 127) << recipe << r.err;
        // What the run wrote: standard output and every new file's text.
        std::string all = r.out;
        for (const auto &e : fs::recursive_directory_iterator(work.path))
            if (e.is_regular_file() && e.path().extension() != ".tok" && e.path().extension() != ".mat")
                all += read_file(e.path().string());
        for (const std::string &rec : recordings) {
            const bool named = all.find(rec) != std::string::npos;
            const std::string mat = (fs::path(work.path) / rec).replace_extension(".mat").string();
            EXPECT_TRUE(named || fs::exists(mat)) << rec << " missed by: " << recipe;
        }
    }
}

// Unknown one-letter options are ignored and named once each, before any
// file; the report is the one without them.
TEST_F(Study, UnknownOneLetterOptionsAreNamed)
{
    put("S01.tok", recording(256, 1));
    run_result r = tarvex({"-C", "S01", "-x", "-C"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, tarvex({"S01"}).out);
    EXPECT_EQ(r.err, "tarvex: option -C ignored (unknown; see tarvex --help)\n"
                     "tarvex: option -x ignored (unknown; see tarvex --help)\n");
    run_result p = pellux({"-r", "-i", "S01.tok", "-r"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "pellux: option -r ignored (unknown; see pellux --help)\n");
}

// A list written on Windows: the carriage return that ends each line is
// dropped, in both programs; NUL-ended names keep theirs.
TEST_F(Study, ListsWithWindowsLineEnds)
{
    put("run 1.tok", recording(256, 1));
    put("sub/run 2.TOK", recording(256, 2));
    put("cr\r.tok", recording(256, 3));
    put_text("list.txt", "run 1.tok\r\nsub/run 2.TOK\r\n\r\nrun 1\r");
    const std::string one = report({"run 1.tok"}), two = report({"sub/run 2.TOK"});

    run_result t = tarvex({"--files-from=list.txt"});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, one + two + one + "\n");
    run_result p = pellux({"--files-from=list.txt"});
    EXPECT_EQ(p.status, 2) << p.out; // "run 1" names no file for pellux
    EXPECT_EQ(split_lines(p.out)[0], "File run 1.tok: ntok=3, size=256, rate=25000");
    EXPECT_EQ(split_lines(p.out)[1], "File sub/run 2.TOK: ntok=3, size=256, rate=25000");
    EXPECT_TRUE(fs::exists(dir / "sub/run 2.mat"));

    const std::string nul("cr\r.tok\0", 8);
    run_result exact = run_input(TARVEX, {"--files0-from=-"}, dir.path, nul);
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(exact.out, report({"cr\r.tok"}) + "\n");
}

// A folder given as a file: one line that says so (as given, before the
// name rule), counted among the files not processed.
TEST_F(Study, AFolderIsNotAFile)
{
    put("study/sub-01/ses-1/S01.tok", recording(256, 1));
    put("study/sub-01/ses-1/S02.tok", recording(256, 2));
    fs::create_directories(dir / "my study");
    run_result t = tarvex({"study/sub-01/ses-1/", "study/sub-01/ses-1/S01", "my study"});
    EXPECT_EQ(t.status, 2);
    EXPECT_EQ(t.out, report({"study/sub-01/ses-1/S01"}) + "\n");
    EXPECT_EQ(t.err, "can't open study/sub-01/ses-1/: it is a folder (give its files, e.g. find study/sub-01/ses-1/ "
                     "-iname '*.tok' -print0 | tarvex --files0-from=-)\n"
                     "can't open my study: it is a folder (give its files, e.g. find 'my study' -iname '*.tok' "
                     "-print0 | tarvex --files0-from=-)\n"
                     "tarvex: 2 of 3 files not analysed\n");

    run_result p = pellux({"study/sub-01", "study/sub-01/ses-1/S02.tok"});
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.out, "File study/sub-01: Is a folder (give its files, e.g. find study/sub-01 -iname '*.tok' -print0 "
                     "| pellux --files0-from=-)\n"
                     "File study/sub-01/ses-1/S02.tok: ntok=3, size=256, rate=25000\n\n");
    EXPECT_EQ(p.err, "pellux: 1 of 2 files not converted\n");

    // The advice works: the folder's files, through a list.
    run_result advice = run(
        "/bin/sh",
        {"-c", std::string("find study/sub-01/ses-1/ -iname '*.tok' -print0 | ") + TARVEX + " --csv --files0-from=-"},
        dir.path);
    EXPECT_EQ(advice.status, 0) << advice.err;
    EXPECT_EQ(split_lines(advice.out).size(), 1u + 2 * 5);
}

} // namespace
