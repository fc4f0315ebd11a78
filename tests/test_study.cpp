// A study as labs keep one (nested folders, names with spaces, upper-case
// .TOK, folders given by mistake, lists written on Windows), through the
// built programs: every figure its own, a page that fails early and with
// the system's reason, recipes that find every recording.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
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
const std::string MAN_TARVEX = std::string(EXAMPLES_DIR) + "/../man/tarvex.1";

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
    // The links of the page's description: each recording's, in order (a
    // link given whole, then none, and why).
    const std::string html = read_file(dir / "p.html");
    EXPECT_NE(html.find(",\"href\":[0,\"x.svg\",-1,\"it would replace the figure of an earlier file\"]"),
              std::string::npos);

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

// A folder that can't be opened is still a folder, told by its name, and
// a file that can't be opened is "can't open", never "not a TOKEN file".
TEST_F(Study, WhatCantBeOpenedIsAFolderOrCantOpen)
{
    put("locked.tok", recording(256, 1));
    fs::create_directories(dir / "shut.tok");
    fs::permissions(dir / "locked.tok", fs::perms::none);
    fs::permissions(dir / "shut.tok", fs::perms::none);
    fs::permissions(dir.path, fs::perms(0755));
    struct mode_back {
        std::string a;
        ~mode_back()
        {
            std::error_code ec;
            fs::permissions(a, fs::perms(0755), ec);
        }
    } back{dir / "shut.tok"};
    if (std::string why = unprivileged_blocker(dir.path); !why.empty())
        GTEST_SKIP() << why;

    run_result t = run_unprivileged(TARVEX, {"shut.tok", "locked.tok"}, dir.path);
    EXPECT_EQ(t.status, 2);
    EXPECT_EQ(t.out, "\n");
    EXPECT_EQ(t.err, "can't open shut.tok: it is a folder (give its files, e.g. find shut.tok -iname '*.tok' -print0 "
                     "| tarvex --files0-from=-)\n"
                     "can't open locked.tok\n"
                     "tarvex: 2 of 2 files not analysed\n");
    run_result p = run_unprivileged(PELLUX, {"shut.tok", "locked.tok"}, dir.path);
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.out, "File shut.tok: Is a folder (give its files, e.g. find shut.tok -iname '*.tok' -print0 | pellux "
                     "--files0-from=-)\n"
                     "File locked.tok: Can't open the file\n\n");
}

// The page's name forgotten ("tarvex --html *.tok") or given as a
// recording's: refused before any file, every file as it was. A page is
// a recording when its name ends in .tok (any case) or the file it names
// holds one, whatever its name.
TEST_F(Study, APageNamedLikeARecordingIsRefused)
{
    put("S01.tok", recording(256, 1));
    put("S02.tok", recording(256, 2));
    put("sub/S01.Tok", recording(256, 3));
    put("S03", recording(256, 4)); // a recording without extension
    struct page_case {
        std::vector<std::string> args;
        const char *page;
    };
    const page_case cases[] = {
        {{"--html", "S01.tok", "S02.tok"}, "S01.tok"},
        {{"--html=z.tok", "S01.tok"}, "z.tok"},
        {{"--html=Z.TOK", "S01.tok"}, "Z.TOK"},
        {{"--csv", "--html=sub/S01.Tok", "S02"}, "sub/S01.Tok"},
        {{"--html", "S03", "S01"}, "S03"},
    };
    const std::map<std::string, std::string> before = files();
    for (const page_case &c : cases) {
        run_result r = tarvex(c.args);
        EXPECT_EQ(r.status, 2) << c.page;
        EXPECT_EQ(r.out, "") << c.page;
        EXPECT_EQ(r.err, std::string("tarvex: bad value for --html: ") + c.page +
                             " (a recording; name the page, e.g. --html=review/index.html)\n"
                             "Try 'tarvex --help'.\n");
        EXPECT_EQ(files(), before) << c.page;
    }
    // A page of another name is written.
    run_result ok = tarvex({"--html=S01.html", "--outdir=figures", "S01.tok"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(read_file(dir / "S01.html").rfind("<!DOCTYPE html>", 0), 0u);
}

// A long option's value given as the next argument is never an option:
// "--html --csv" forgot the page's name, and the run stops before any file
// with nothing written. A list's "-" is standard input, as it always was.
TEST_F(Study, AValueThatIsAnOptionIsRefused)
{
    put("S01.tok", recording(256, 1));
    struct value_case {
        std::string prog;
        std::vector<std::string> args;
        const char *line; // after "PROG: "
    };
    const value_case cases[] = {
        {TARVEX, {"--html", "--csv", "S01.tok"}, "bad value for --html: --csv"},
        {TARVEX, {"--outdir", "--svg", "S01"}, "bad value for --outdir: --svg"},
        {TARVEX, {"--files-from", "--csv"}, "bad value for --files-from: --csv"},
        {TARVEX, {"--files0-from", "-x", "S01"}, "bad value for --files0-from: -x"},
        {TARVEX, {"S01", "--jobs", "-2"}, "bad value for --jobs: -2"},
        {PELLUX, {"--outdir", "-i", "S01.tok"}, "bad value for --outdir: -i"},
        {PELLUX, {"--files-from", "--outdir=x"}, "bad value for --files-from: --outdir=x"},
        {PELLUX, {"--files0-from", "--", "S01.tok"}, "bad value for --files0-from: --"},
    };
    const std::map<std::string, std::string> before = files();
    for (const value_case &c : cases) {
        run_result r = run(c.prog, c.args, dir.path);
        const std::string prog = fs::path(c.prog).filename().string();
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
        EXPECT_EQ(r.err, prog + ": " + c.line + "\nTry '" + prog + " --help'.\n");
        EXPECT_EQ(files(), before) << c.line;
    }
    // "-" alone names standard input, as the next argument or after "=".
    const std::string one = report({"S01.tok"}) + "\n";
    EXPECT_EQ(run_input(TARVEX, {"--files0-from", "-"}, dir.path, std::string("S01.tok\0", 8)).out, one);
    EXPECT_EQ(run_input(TARVEX, {"--files-from=-"}, dir.path, "S01.tok\n").out, one);
    EXPECT_EQ(run_input(TARVEX, {"--files-from", "-"}, dir.path, "S01.tok\n").out, one);
    run_result p = run_input(PELLUX, {"--files-from", "-"}, dir.path, "S01.tok\n");
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_TRUE(fs::exists(dir / "S01.mat"));
}

// The page claims its path before the first file: a figure that would be
// the page is not written (its line, status 1), the report is printed, and
// the page is written and says so in its title.
TEST_F(Study, AFigureNeverReplacesThePage)
{
    put("y.tok", recording(256, 1));
    const std::string alone = report({"y.tok"}) + "\n";
    struct page_case {
        std::vector<std::string> args;
        const char *page, *figure;
    };
    const page_case cases[] = {
        {{"--html=y.svg", "--svg", "y.tok"}, "y.svg", "y.svg"},
        {{"--outdir=out", "--html=out/./y.svg", "y.tok"}, "out/y.svg", "out/y.svg"},
        {{"--jobs=2", "--html", "./y.svg", "y"}, "y.svg", "y.svg"},
    };
    for (const page_case &c : cases) {
        run_result r = tarvex(c.args);
        EXPECT_EQ(r.status, 1) << c.page;
        EXPECT_EQ(r.out, alone) << c.page;
        EXPECT_EQ(r.err, std::string("can't write ") + c.figure + ": it would replace the review page\n");
        const std::string page = read_file(dir / c.page);
        EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << c.page;
        EXPECT_NE(page.find("<h1 id=\"title\">1 recording analysed, 0 refused or missing, 1 figure not written (it "
                            "would replace the review page)</h1>"),
                  std::string::npos)
            << c.page;
        fs::remove_all(dir / "out");
        fs::remove(dir / "y.svg");
    }
}

// A one-letter option acts on the files after it: after the last file or
// list it changes nothing, and says so once (per option), before any file;
// the status and the output stay as without it. Options before the files,
// a run of options alone and an option after "--" (a file) say nothing.
TEST_F(Study, AnOptionAfterTheLastFileIsNamed)
{
    put("S01.tok", recording(256, 1));
    put("S02.tok", recording(256, 2));
    const std::string s01 = report({"S01"}), s02 = report({"S02"});
    const std::string after_i = "tarvex: option -i after the last file changes nothing\n";
    struct option_case {
        std::vector<std::string> args;
        std::string input; // for a list on standard input
        std::string out;
        std::string err;
    };
    const std::vector<option_case> cases = {
        {{"S01", "-i"}, "", s01 + "\n", after_i},
        {{"S01", "-i", "-c", "-i"},
         "",
         s01 + "\n",
         after_i + "tarvex: option -c after the last file changes nothing\n"},
        {{"--files0-from=-", "-i"}, std::string("S01\0", 4), s01 + "\n", after_i},
        {{"S01", "--files-from=-", "-ix"},
         "S02\n",
         s01 + s02 + "\n",
         "tarvex: option -ix after the last file changes nothing\n"},
        {{"S01", "-C"}, "", s01 + "\n", "tarvex: option -C ignored (unknown; see tarvex --help)\n"},
        {{"S01", "-c", "S02"}, "", s01 + report({"-c", "S02"}) + "\n", ""},
        {{"-c"}, "", "\n", ""},
        {{"S01", "--", "-i"}, "", s01 + "\n", "can't open -i.tok\ntarvex: 1 of 2 files not analysed\n"},
    };
    for (const option_case &c : cases) {
        run_result r = run_input(TARVEX, c.args, dir.path, c.input);
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_EQ(r.status, c.err.find("not analysed") != std::string::npos ? 2 : 0);
    }
    run_result p = pellux({"S01.tok", "-i", "-i"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "pellux: option -i after the last file changes nothing\n");
    run_result q = pellux({"-i", "S01.tok"});
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.err, "");
}

// Every recipe that writes a page (README, --help, the man page) keeps the
// figures with it (--outdir), out of the recordings' folders.
TEST_F(Study, RecipesWithAPageKeepTheFiguresWithIt)
{
    size_t recipes = 0;
    auto check = [&](const std::string &text, const std::string &where) {
        // The text as a reader sees it: the man page's "\-" as "-", and a
        // recipe continued on the next line (ending in "|" or "\e") as one.
        std::vector<std::string> lines;
        bool continued = false;
        for (std::string l : split_lines(text)) {
            for (size_t at = l.find("\\-"); at != std::string::npos; at = l.find("\\-", at))
                l.erase(at, 1);
            const size_t start = l.find_first_not_of(' ');
            l = start == std::string::npos ? std::string() : l.substr(start);
            if (continued)
                lines.back() += " " + l;
            else
                lines.push_back(l);
            continued = !l.empty() && (l.back() == '|' || l.ends_with("\\e"));
        }
        for (std::string l : lines) {
            // A command line: tarvex first (by its path or its name), or
            // after find's pipe.
            if (l.starts_with("$ "))
                l.erase(0, 2);
            if (l.starts_with("find ") && l.find("| ") != std::string::npos)
                l.erase(0, l.find("| ") + 2);
            const std::string program = l.substr(0, l.find(' '));
            if (!(program == "tarvex" || program.ends_with("/tarvex")) || l.find("--html=") == std::string::npos)
                continue;
            recipes++;
            EXPECT_NE(l.find("--outdir="), std::string::npos) << where << ": " << l;
        }
    };
    check(read_file(README), "README.md");
    check(run(TARVEX, {"--help"}).out, "tarvex --help");
    check(read_file(MAN_TARVEX), "tarvex.1");
    EXPECT_GE(recipes, 4u);
}

// Figures that can't be written (a read-only archive, as a user who is not
// root): the page's title counts them with the first reason, each row says
// why; with --outdir beside the page every figure is written.
TEST_F(Study, APageCountsTheFiguresNotWritten)
{
    put("archive/S01.tok", recording(256, 1));
    put("archive/sub/S02.tok", recording(512, 2));
    fs::create_directories(dir / "review");
    fs::permissions(dir.path, fs::perms(0755));
    fs::permissions(dir / "review", fs::perms(0777));
    fs::permissions(dir / "archive/S01.tok", fs::perms(0644));
    fs::permissions(dir / "archive/sub/S02.tok", fs::perms(0644));
    fs::permissions(dir / "archive/sub", fs::perms(0555));
    fs::permissions(dir / "archive", fs::perms(0555));
    struct mode_back {
        std::string a, b;
        ~mode_back()
        {
            std::error_code ec;
            fs::permissions(a, fs::perms(0755), ec);
            fs::permissions(b, fs::perms(0755), ec);
        }
    } back{dir / "archive", dir / "archive/sub"};
    if (std::string why = unprivileged_blocker(dir.path); !why.empty())
        GTEST_SKIP() << why;

    auto title = [](const std::string &page) {
        const size_t at = page.find("<h1 id=\"title\">"), end = page.find("</h1>", at);
        return at == std::string::npos ? std::string() : page.substr(at + 15, end - at - 15);
    };
    const std::vector<std::string> files = {"archive/S01.tok", "archive/sub/S02.tok"};
    std::vector<std::string> args = {"--csv", "--html=review/index.html"};
    args.insert(args.end(), files.begin(), files.end());
    run_result r = run_unprivileged(TARVEX, args, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "can't write archive/S01.svg: Permission denied\n"
                     "can't write archive/sub/S02.svg: Permission denied\n");
    const std::string page = read_file(dir / "review/index.html");
    EXPECT_EQ(title(page), "2 recordings analysed, 0 refused or missing, 2 figures not written (Permission denied)");

    args.insert(args.begin() + 2, "--outdir=review/figures");
    run_result kept = run_unprivileged(TARVEX, args, dir.path);
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(title(read_file(dir / "review/index.html")), "2 recordings analysed, 0 refused or missing");
    EXPECT_TRUE(fs::exists(dir / "review/figures/archive/sub/S02.svg"));
}

// A stop signal while the page is in hand: the page is not written, its
// temporary file is gone, and one line says so. The run waits on a list
// from a FIFO, so the signal comes while it is certainly running.
TEST_F(Study, AStoppedRunNamesThePageItDidNotWrite)
{
    put("S01.tok", recording(256, 1));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // ignored here, so in the program too (as it should be)
        fs::remove_all(dir / "review");
        fs::remove(dir / "list");
        ASSERT_EQ(::mkfifo((dir / "list").c_str(), 0600), 0);
        pid_t pid =
            spawn(TARVEX, {"--html=review/index.html", "--files-from=list"}, dir.path, dir / "out", dir / "err");
        // The list opens once the page's temporary file is made.
        const int fd = ::open((dir / "list").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "S01.tok\n", 8), 8);
        ::kill(pid, sig);
        const int status = wait_for(pid);
        ::close(fd);
        EXPECT_EQ(status, 128 + sig);
        EXPECT_EQ(read_file(dir / "err"), "tarvex: stopped; review/index.html not written\n") << sig;
        EXPECT_TRUE(fs::is_empty(dir / "review")) << sig;
    }
}

// Edges of a run that no other test reaches: a page of a run that
// analysed nothing, figures under an --outdir that can't be made, a list
// that is a folder.
TEST_F(Study, EdgesOfARunsOutputs)
{
    put("S01.tok", recording(256, 1));
    put_text("notes.txt", "not a folder\n");
    fs::create_directories(dir / "lists");

    // Nothing analysed: the page says so, and names the file it missed.
    run_result none = tarvex({"--html=review/index.html", "--outdir=review/figures", "missing"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "can't open missing.tok\ntarvex: 1 of 1 files not analysed\n");
    const std::string page = read_file(dir / "review/index.html");
    EXPECT_NE(page.find("<h1 id=\"title\">0 recordings analysed, 1 refused or missing</h1>"), std::string::npos);
    EXPECT_NE(page.find("<p>No recording was analysed.</p>"), std::string::npos);
    EXPECT_NE(page.find("missing.tok</span>: can&#39;t open"), std::string::npos);

    // An --outdir below a file: each figure fails with the system's reason,
    // the report is printed, status 1.
    run_result under_file = tarvex({"--svg", "--outdir=notes.txt/figures", "S01"});
    EXPECT_EQ(under_file.status, 1);
    EXPECT_EQ(under_file.out, report({"S01"}) + "\n");
    EXPECT_EQ(under_file.err, "can't write notes.txt/figures/S01.svg: Not a directory\n");

    // A folder as a list: its line, the run goes on, status 2.
    run_result list = tarvex({"--files-from=lists", "S01"});
    EXPECT_EQ(list.status, 2);
    EXPECT_EQ(list.out, report({"S01"}) + "\n");
    EXPECT_EQ(list.err, "tarvex: can't read lists: Is a directory\n");
}

// A stop signal the run's caller ignores (nohup, a job started with & in a
// script) stays ignored: the run is not stopped by it, ends when its list
// does, and writes its page.
TEST_F(Study, AnIgnoredStopSignalStaysIgnored)
{
    put("S01.tok", recording(256, 1));
    ASSERT_EQ(::mkfifo((dir / "list").c_str(), 0600), 0);
    const std::string command =
        "trap '' INT TERM HUP; exec " + TARVEX + " --html=review/index.html --outdir=review/figures --files-from=list";
    pid_t pid = spawn("/bin/sh", {"-c", command}, dir.path, dir / "out", dir / "err");
    const int fd = ::open((dir / "list").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "S01.tok\n", 8), 8);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::kill(pid, sig);
    ::close(fd);
    EXPECT_EQ(wait_for(pid), 0);
    EXPECT_EQ(read_file(dir / "err"), "");
    EXPECT_EQ(read_file(dir / "out"), report({"S01.tok"}) + "\n");
    EXPECT_TRUE(fs::exists(dir / "review/index.html"));
    EXPECT_TRUE(fs::exists(dir / "review/figures/S01.svg"));
}

} // namespace
