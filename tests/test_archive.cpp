// Both programs over whole archives: exit statuses and the count of skipped
// files, recordings too short to analyse, file names in any letter case,
// lists of file names, output written whole per file (parallel runs sharing
// one output file, a run stopped by a signal), --outdir, the permissions of
// a replaced output, and unknown long options.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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

// prefix, the number i, then suffix: "f12.tok".
std::string numbered(const char *prefix, int i, const char *suffix)
{
    std::string s = prefix;
    s += std::to_string(i);
    s += suffix;
    return s;
}

class Archive : public program_folder {};

// ---- The exit status -----------------------------------------------------

TEST_F(Archive, ExitStatusOfEachKindOfRun)
{
    put("good.tok", recording(256));
    put("bad.tok", std::vector<uint8_t>(100, 0));
    // A regular file where a folder should be (an --outdir that is a file
    // is refused before any work: the folder under it can't be made).
    put("plain", std::vector<uint8_t>(3, 'x'));
    struct row {
        const char *what;
        std::string prog;
        std::vector<std::string> args;
        int status;
        const char *summary; // the last line on standard error, if any
    };
    const std::vector<row> rows = {
        {"every file analysed", TARVEX, {"good", "--csv"}, 0, nullptr},
        {"no file argument", TARVEX, {"-c"}, 0, nullptr},
        {"a missing file", TARVEX, {"good", "gone"}, 2, "tarvex: 1 of 2 files not analysed"},
        {"a refused file", TARVEX, {"bad", "good", "--csv"}, 2, "tarvex: 1 of 2 files not analysed"},
        {"a figure not written", TARVEX, {"--svg", "--outdir", "plain/out", "good"}, 1, nullptr},
        {"a figure not written and a missing file",
         TARVEX,
         {"--svg", "--outdir=plain/out", "gone", "good"},
         1,
         "tarvex: 1 of 2 files not analysed"},
        {"every file converted", PELLUX, {"good.tok"}, 0, nullptr},
        {"no file argument", PELLUX, {"-x"}, 0, nullptr},
        {"a missing and a refused file",
         PELLUX,
         {"gone.tok", "bad.tok", "good.tok"},
         2,
         "pellux: 2 of 3 files not converted"},
        {"a MAT-file not written",
         PELLUX,
         {"--outdir", "plain/out", "good.tok"},
         1,
         "pellux: 1 of 1 files not converted"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.prog + ": " + c.what);
        run_result r = run(c.prog, c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::vector<std::string> err = split_lines(r.err);
        if (c.summary != nullptr) {
            ASSERT_FALSE(err.empty());
            EXPECT_EQ(err.back(), c.summary);
        } else {
            EXPECT_EQ(r.err.find(" not analysed"), std::string::npos);
            EXPECT_EQ(r.err.find(" not converted"), std::string::npos);
        }
    }
    // Standard output that fails wins over a skipped file.
    run_result full = run("/bin/sh", {"-c", "exec \"$0\" good gone > /dev/full", TARVEX}, dir.path);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("tarvex: 1 of 2 files not analysed\ntarvex: can't write standard output: "),
              std::string::npos)
        << full.err;
    full = run("/bin/sh", {"-c", "exec \"$0\" good.tok gone.tok > /dev/full", PELLUX}, dir.path);
    EXPECT_EQ(full.status, 1);
    // With nothing but the closing newline to write, the reason is still
    // the device's own.
    full = run("/bin/sh", {"-c", "exec \"$0\" gone > /dev/full", TARVEX}, dir.path);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "can't open gone.tok\ntarvex: 1 of 1 files not analysed\n"
                        "tarvex: can't write standard output: No space left on device\n");
}

// ---- File names in any letter case ------------------------------------------

TEST_F(Archive, UpperCaseTokNamesAreFoundAndNamedAsTheyAre)
{
    put("S01.TOK", recording(256));
    struct row {
        const char *arg;
        const char *analysed; // the "Data file:" name, or the missing name
        bool found;
    };
    const row rows[] = {
        {"S01", "S01.TOK", true},     {"S01.TOK", "S01.TOK", true},  {"S01.dat", "S01.TOK", true},
        {"./S01", "./S01.TOK", true}, {"S01.tok", "S01.tok", false}, {"S02", "S02.tok", false},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.arg);
        run_result r = tarvex({c.arg});
        if (c.found) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.rfind(std::string("\nData file: ") + c.analysed + "\n", 0), 0u) << r.out;
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, std::string("can't open ") + c.analysed + "\ntarvex: 1 of 1 files not analysed\n");
        }
    }
    // A name in mixed case names itself.
    put("S03.Tok", recording(256));
    EXPECT_EQ(tarvex({"S03.Tok"}).status, 0);
    // Where both exist, the lower-case name is taken.
    put("S01.tok", recording(512, 7));
    EXPECT_NE(tarvex({"S01"}).out.find("Data file: S01.tok\n"), std::string::npos);

    // The outputs keep their lower-case extensions.
    EXPECT_EQ(tarvex({"--svg", "S01.TOK"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "S01.svg"));
    run_result p = pellux({"S01.TOK"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "File S01.TOK: ntok=3, size=256, rate=25000\n\n");
    EXPECT_TRUE(fs::exists(dir / "S01.mat"));
}

// ---- Lists of file names -------------------------------------------------

TEST_F(Archive, ListsHandTheirNamesOverInPlaceWithTheOptionsInForce)
{
    put("a.tok", recording(256, 1));
    put("b.tok", recording(256, 2));
    put("c.tok", recording(256, 3));
    std::string a = report({"a"}), b_third = report({"-c", "b"}), c_third = report({"-c", "c"});
    std::string a_third = report({"-c", "a"});

    // Empty lines are skipped; the names are files, the options before the
    // list hold for them, and the arguments after it come after them.
    put_text("list", "b\n\nc.tok\n");
    run_result r = tarvex({"a", "-c", "--files-from=list", "a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, a + b_third + c_third + a_third + "\n");
    EXPECT_EQ(tarvex({"a", "-c", "--files-from", "list", "a"}).out, r.out);
    // The last name may lack its line feed.
    put_text("list2", "b\nc");
    EXPECT_EQ(tarvex({"-c", "--files-from=list2"}).out, b_third + c_third + "\n");

    // A list that can't be read: one line, status 2, the run goes on.
    run_result gone = tarvex({"--files-from=nolist", "a"});
    EXPECT_EQ(gone.status, 2);
    EXPECT_EQ(gone.out, a + "\n");
    EXPECT_EQ(gone.err, "tarvex: can't read nolist: No such file or directory\n");
    fs::create_directories(dir / "folder");
    run_result folder = pellux({"--files0-from", "folder", "a.tok"});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, "pellux: can't read folder: Is a directory\n");
    EXPECT_EQ(folder.out, "File a.tok: ntok=3, size=256, rate=25000\n\n");

    // A missing name of a list counts like a missing argument.
    put_text("list3", "a\nnothing\n");
    run_result missing = tarvex({"--csv", "--files-from=list3"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "can't open nothing.tok\ntarvex: 1 of 2 files not analysed\n");
}

TEST_F(Archive, NulSeparatedNamesFromStandardInputKeepEveryByte)
{
    // Names with spaces, a line feed and a leading "-": each one a file.
    const std::vector<std::string> names = {"with space.tok", "line\nfeed.tok", "-c.tok", "--csv.tok", "x y/z.tok"};
    std::string list;
    std::string expected;
    for (size_t i = 0; i < names.size(); i++) {
        put(names[i], recording(256, static_cast<uint32_t>(i + 1)));
        list += names[i] + '\0';
    }
    list += '\0'; // an empty name is skipped
    for (const std::string &n : names) {
        run_result one = tarvex({"--", n});
        ASSERT_EQ(one.status, 0) << n;
        expected += one.out.substr(0, one.out.size() - 1);
    }
    run_result r = run_input(TARVEX, {"--files0-from=-"}, dir.path, list);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected + "\n");

    run_result p = run_input(PELLUX, {"--files0-from", "-"}, dir.path, list);
    EXPECT_EQ(p.status, 0) << p.out;
    for (const std::string &n : names) {
        std::string mat = n.substr(0, n.size() - 3) + "mat";
        EXPECT_TRUE(fs::exists(dir / mat)) << mat;
        EXPECT_NE(p.out.find("File " + n + ": ntok=3"), std::string::npos) << n;
    }
}

TEST_F(Archive, OneRunOverAHundredThousandNamesHasOneHeader)
{
    // 100,000 names of a short recording: in each of 100 folders, a file
    // and 999 hard links to it.
    std::string list;
    const int folders = 100, per_folder = 1000;
    for (int f = 0; f < folders; f++) {
        std::string d = numbered("d", f, "");
        put(d + "/0.tok", recording(16));
        for (int i = 0; i < per_folder; i++) {
            std::string name = d + numbered("/", i, ".tok");
            if (i > 0)
                fs::create_hard_link(dir / (d + "/0.tok"), dir / name);
            list += name + '\n';
        }
    }
    put_text("all.txt", list);
    run_result r = tarvex({"--csv", "--files-from=all.txt"});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 500);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 1u + 5u * folders * per_folder);
    EXPECT_EQ(lines[0].rfind("file,ear,date,", 0), 0u);
    EXPECT_EQ(lines.back().rfind("d99/999.tok,", 0), 0u);
}

// ---- Whole output per file -------------------------------------------------

// The files' outputs in out, split at each "Data file:" block (text) or by
// the file of each row (CSV): every piece must be one file's whole output.
void expect_whole_reports(const std::string &out, const std::map<std::string, std::string> &whole, bool csv)
{
    std::multiset<std::string> seen;
    if (csv) {
        // Rows of one file stand together and make that file's whole rows.
        std::string current, block;
        auto close = [&] {
            if (current.empty())
                return;
            auto it = whole.find(current);
            ASSERT_NE(it, whole.end()) << current;
            EXPECT_EQ(block, it->second) << current;
            seen.insert(current);
        };
        for (const std::string &l : split_lines(out)) {
            if (l.rfind("file,", 0) == 0)
                continue; // a header row, one per run
            std::string file = l.substr(0, l.find(','));
            if (file != current || block.size() == whole.at(file).size()) {
                close();
                current = file;
                block.clear();
            }
            block += l + "\n";
        }
        close();
    } else {
        // Each file's output begins with its patient lines (-i).
        const std::string mark = "patient name: ", next_mark = "\npatient name: ", file_line = "\nData file: ";
        size_t at = out.rfind(mark, 0) == 0 ? 0 : std::string::npos;
        while (at != std::string::npos) {
            size_t next = out.find(next_mark, at);
            if (next != std::string::npos)
                next++;
            std::string piece = out.substr(at, (next == std::string::npos ? out.size() : next) - at);
            size_t f = piece.find(file_line);
            ASSERT_NE(f, std::string::npos) << piece;
            f += file_line.size();
            std::string name = piece.substr(f, piece.find('\n', f) - f);
            auto it = whole.find(name);
            ASSERT_NE(it, whole.end()) << name;
            // A piece may be followed by the closing newlines of the runs
            // (one each), which come after their last files.
            if (piece != it->second && piece != it->second + "\n") {
                EXPECT_EQ(piece, it->second + "\n\n") << name;
            }
            seen.insert(name);
            at = next;
        }
    }
    for (const auto &[name, text] : whole)
        EXPECT_EQ(seen.count(name), 2u) << name; // one from each run
}

TEST_F(Archive, ParallelRunsAppendingToOneFileNeverTearAFile)
{
    // Two runs of 200 files each, on one output file opened for appending,
    // as `xargs -P2 ... >> all` does: each file's output reaches the file
    // in one write, so the two runs interleave only between files.
    const int n = 200;
    std::string list_a, list_b;
    for (int i = 0; i < n; i++) {
        std::string name = numbered("f", i, ".tok");
        put(name, recording(i % 2 ? 512 : 256, static_cast<uint32_t>(i + 1)));
        (i < n / 2 ? list_a : list_b) += name + "\n";
    }
    put_text("a.list", list_a + list_b);
    put_text("b.list", list_b + list_a);
    for (bool csv : {false, true}) {
        SCOPED_TRACE(csv ? "CSV" : "text");
        std::vector<std::string> opts = {"-s", "-i", "-c"};
        if (csv)
            opts.push_back("--csv");
        // Each file's whole output, from a run of its own.
        std::map<std::string, std::string> whole;
        for (int i = 0; i < n; i++) {
            std::string name = numbered("f", i, ".tok");
            std::vector<std::string> args = opts;
            args.push_back(name);
            run_result one = tarvex(args);
            ASSERT_EQ(one.status, 0);
            whole[name] = csv ? one.out.substr(one.out.find('\n') + 1) : one.out.substr(0, one.out.size() - 1);
        }
        std::string out = dir / "all.out";
        fs::remove(out);
        run_io io;
        io.append = true;
        std::vector<std::string> args_a = opts, args_b = opts;
        args_a.push_back("--files-from=a.list");
        args_b.push_back("--files-from=b.list");
        pid_t pa = spawn(TARVEX, args_a, dir.path, out, dir / "a.err", io);
        pid_t pb = spawn(TARVEX, args_b, dir.path, out, dir / "b.err", io);
        EXPECT_EQ(wait_for(pa), 0);
        EXPECT_EQ(wait_for(pb), 0);
        expect_whole_reports(read_file(out), whole, csv);
    }
}

TEST_F(Archive, StoppedCsvRunEndsOnAWholeFile)
{
    put("r.tok", recording(512));
    run_result one = tarvex({"--csv", "-c", "r.tok"});
    std::vector<std::string> rows = split_lines(one.out);
    ASSERT_EQ(rows.size(), 14u);
    std::string list;
    for (int i = 0; i < 40000; i++)
        list += "r.tok\n";
    put_text("list", list);

    int stopped = 0;
    for (int delay_ms : {30, 60, 120, 250, 500}) {
        SCOPED_TRACE(delay_ms);
        std::string out = dir / "out.csv";
        pid_t pid = spawn(TARVEX, {"--csv", "-c", "--files-from=list"}, dir.path, out, dir / "err");
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        ::kill(pid, SIGINT);
        int status = wait_for(pid);
        if (status != 128 + SIGINT)
            continue; // done before the signal came
        stopped++;
        std::string text = read_file(out);
        ASSERT_TRUE(text.empty() || text.back() == '\n');
        std::vector<std::string> lines = split_lines(text);
        // The header and whole files of 13 rows each, every row whole.
        ASSERT_EQ(lines.empty() ? 0 : (lines.size() - 1) % 13, 0u) << lines.size();
        for (size_t i = 0; i < lines.size(); i++)
            ASSERT_EQ(lines[i], i == 0 ? rows[0] : rows[1 + (i - 1) % 13]) << i;
    }
    EXPECT_GT(stopped, 0) << "no run was stopped while it ran";
}

TEST_F(Archive, RefusalLinesStandAfterTheOutputOfTheFilesBefore)
{
    put("a.tok", recording(256, 1));
    put("b.tok", recording(256, 2));
    put("bad.tok", std::vector<uint8_t>(10, 1));
    std::string a = report({"a"}), b = report({"b"});
    run_io io;
    io.err_to_out = true;
    pid_t pid = spawn(TARVEX, {"a", "bad", "gone", "b"}, dir.path, dir / "both", dir / "unused", io);
    EXPECT_EQ(wait_for(pid), 2);
    EXPECT_EQ(read_file(dir / "both"), a + "can't analyse bad.tok: not a TOKEN file\ncan't open gone.tok\n" + b +
                                           "\ntarvex: 2 of 4 files not analysed\n");
}

// ---- --outdir --------------------------------------------------------------

TEST_F(Archive, OutdirRecreatesTheInputPathsUnderIt)
{
    put("sub-01/S01_L.tok", recording(256, 1));
    put("x/S02.tok", recording(256, 2));
    put("deep/er/S03.tok", recording(256, 3));
    std::string abs = dir / "sub-01/S01_L.tok";
    struct row {
        std::string cwd; // below dir
        std::string arg;
        std::string out; // below dir/out, without the extension
    };
    const std::vector<row> rows = {
        {"", "sub-01/S01_L.tok", "sub-01/S01_L"}, {"", "./sub-01/../sub-01/S01_L.tok", "sub-01/sub-01/S01_L"},
        {"deep/er", "../../x/S02.tok", "x/S02"},  {"deep/er", "S03.tok", "S03"},
        {"", abs, abs.substr(1, abs.size() - 5)},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.arg);
        fs::remove_all(dir / "out");
        std::string cwd = dir / c.cwd;
        std::string outdir = dir / "out";
        run_result p = run(PELLUX, {"--outdir", outdir, c.arg}, cwd);
        EXPECT_EQ(p.status, 0) << p.out;
        run_result t = run(TARVEX, {"--svg", "--outdir=" + outdir, c.arg}, cwd);
        EXPECT_EQ(t.status, 0) << t.err;
        // Exactly the two outputs, and nothing beside the inputs.
        std::set<std::string> made;
        for (const auto &e : fs::recursive_directory_iterator(outdir))
            if (e.is_regular_file())
                made.insert(fs::relative(e.path(), outdir).string());
        EXPECT_EQ(made, (std::set<std::string>{c.out + ".mat", c.out + ".svg"}));
    }
    for (const char *beside : {"sub-01/S01_L.mat", "sub-01/S01_L.svg", "x/S02.mat", "deep/er/S03.svg"})
        EXPECT_FALSE(fs::exists(dir / beside)) << beside;

    // An outdir given relative to the working folder, which the run makes.
    EXPECT_EQ(pellux({"--outdir=new/out", "x/S02.tok"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "new/out/x/S02.mat"));
}

TEST_F(Archive, OutdirRefusesTwoInputsThatMapToOneOutput)
{
    put("x/S01.tok", recording(256, 1));
    put("a/x/S01.tok", recording(256, 2));
    std::string cwd = dir / "a";
    run_result r = run(PELLUX, {"--outdir=" + (dir / "out"), "x/S01.tok", "../x/S01.tok"}, cwd);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "File x/S01.tok: ntok=3, size=256, rate=25000\n"
                     "File ../x/S01.tok: Output would replace an earlier output\n\n");
    EXPECT_EQ(r.err, "pellux: 1 of 2 files not converted\n");
}

TEST_F(Archive, ReadOnlyArchiveConvertsIntoAWritableOutdir)
{
    put("store/sub-01/S01.tok", recording(256, 1));
    put("store/sub-02/S02.tok", recording(512, 2));
    fs::permissions(dir.path, fs::perms(0755));
    for (const char *f : {"store/sub-01/S01.tok", "store/sub-02/S02.tok"})
        fs::permissions(dir / f, fs::perms(0644));
    fs::create_directories(dir / "out");
    fs::permissions(dir / "out", fs::perms(0777));
    for (const char *f : {"store", "store/sub-01", "store/sub-02"})
        fs::permissions(dir / f, fs::perms(0555));
    if (std::string why = unprivileged_blocker(dir.path); !why.empty())
        GTEST_SKIP() << why;

    run_result p =
        run_unprivileged(PELLUX, {"--outdir", "out", "store/sub-01/S01.tok", "store/sub-02/S02.tok"}, dir.path);
    run_result t =
        run_unprivileged(TARVEX, {"--svg", "--outdir", "out", "store/sub-01/S01", "store/sub-02/S02"}, dir.path);
    for (const char *f : {"store", "store/sub-01", "store/sub-02"})
        fs::permissions(dir / f, fs::perms(0755));
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_EQ(t.status, 0) << t.err;
    for (const char *f : {"out/store/sub-01/S01.mat", "out/store/sub-02/S02.mat", "out/store/sub-01/S01.svg",
                          "out/store/sub-02/S02.svg"})
        EXPECT_TRUE(fs::exists(dir / f)) << f;
    // Without --outdir the same run can't write next to its inputs.
    for (const char *f : {"store", "store/sub-01"})
        fs::permissions(dir / f, fs::perms(0555));
    run_result beside = run_unprivileged(PELLUX, {"store/sub-01/S01.tok"}, dir.path);
    for (const char *f : {"store", "store/sub-01"})
        fs::permissions(dir / f, fs::perms(0755));
    EXPECT_EQ(beside.status, 1);
}

// ---- Permissions of a replaced output ----------------------------------------

TEST_F(Archive, ReplacedOutputKeepsItsPermissions)
{
    put("S01.tok", recording(256, 1));
    put("S02.tok", recording(256, 2));
    ASSERT_EQ(pellux({"S01.tok"}).status, 0);
    ASSERT_EQ(tarvex({"--svg", "S01"}).status, 0);
    ASSERT_EQ(::chmod((dir / "S01.mat").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "S01.svg").c_str(), 0640), 0);
    // Made different, so that the replacement shows.
    put("S01.tok", recording(512, 3));
    for (const char *mask : {"077", "0", "022"}) {
        SCOPED_TRACE(mask);
        std::string cmd = std::string("umask ") + mask + " && \"$0\" S01.tok S02.tok && \"$1\" --svg S01 S02";
        run_result r = run("/bin/sh", {"-c", cmd, PELLUX, TARVEX}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(::stat((dir / "S01.mat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        ASSERT_EQ(::stat((dir / "S01.svg").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // The new ones, made in the first round, keep what they got then.
        ASSERT_EQ(::stat((dir / "S02.mat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_EQ(::stat((dir / "S02.svg").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(read_file(dir / "S01.mat").size(), 32u + 29 + 27 + 3 * (20 + 5 + 512 * 4) + 27 + 28 + 28);
}

// ---- Unknown long options ----------------------------------------------------

TEST_F(Archive, UnknownLongOptionsStopBeforeAnyFile)
{
    put("a.tok", recording(256));
    struct row {
        std::string prog;
        std::vector<std::string> args;
        std::string first_line;
    };
    const std::vector<row> rows = {
        {TARVEX, {"a", "--cvs", "a"}, "tarvex: unknown option --cvs"},
        {TARVEX, {"--csv=yes", "a"}, "tarvex: unknown option --csv=yes"},
        {TARVEX, {"a", "--outdir"}, "tarvex: option --outdir needs a value"},
        {TARVEX, {"--files-from=", "a"}, "tarvex: option --files-from needs a value"},
        {TARVEX, {"--svg", "--htlm", "a"}, "tarvex: unknown option --htlm"},
        {PELLUX, {"a.tok", "--csv"}, "pellux: unknown option --csv"},
        {PELLUX, {"--files0-from"}, "pellux: option --files0-from needs a value"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.first_line);
        run_result r = run(c.prog, c.args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        std::string prog = c.prog == TARVEX ? "tarvex" : "pellux";
        EXPECT_EQ(r.err, c.first_line + "\nTry '" + prog + " --help'.\n");
    }
    EXPECT_FALSE(fs::exists(dir / "a.mat"));
    EXPECT_FALSE(fs::exists(dir / "a.svg"));
    // A one-dash option that is not known stays ignored; after "--" a long
    // one is a file name.
    EXPECT_EQ(tarvex({"-x", "a"}).status, 0);
    run_result after = tarvex({"a", "--", "--cvs"});
    EXPECT_EQ(after.status, 2);
    EXPECT_EQ(after.err, "can't open --cvs.tok\ntarvex: 1 of 2 files not analysed\n");
}

TEST(ArchiveHelp, HelpListsEveryOption)
{
    struct row {
        std::string prog;
        std::string first_lines;
        std::vector<std::string> options;
        std::string parallel; // how a study runs on every core
    };
    const std::vector<row> rows = {
        {TARVEX,
         "usage:\n    tarvex [-option] file ...\n",
         {"-a ", "-c ", "-i ", "-k ", "-r ", "-s ", "--csv ", "--svg ", "--html=PAGE ", "--outdir=DIR ",
          "--files-from=FILE ", "--files0-from=FILE ", "--jobs=N ", "-- ", "--help ", "--version "},
         "-print0 | tarvex --csv --html=review/index.html --outdir=review/figures --files0-from=- "},
        {PELLUX,
         "usage:\n    pellux file.cal ...\n",
         {"-i ", "--outdir=DIR ", "--files-from=FILE ", "--files0-from=FILE ", "-- ", "--help ", "--version "},
         "xargs -0 -P2 "},
    };
    for (const row &c : rows) {
        run_result r = run(c.prog, {"--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(c.first_lines, 0), 0u);
        std::vector<std::string> lines = split_lines(r.out);
        for (const std::string &o : c.options) {
            // One line each: the option, then what it does.
            auto it = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string &l) { return l.rfind("    " + o, 0) == 0; });
            ASSERT_NE(it, lines.end()) << c.prog << " " << o;
            EXPECT_NE(it->find_first_not_of(' ', 4 + o.size()), std::string::npos) << *it;
        }
        // The exit statuses and a run in parallel, as sentences across lines.
        std::string text = r.out;
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_NE(text.find("Exit status: 0 when every file was"), std::string::npos);
        EXPECT_NE(text.find("2 when some file was missing or refused"), std::string::npos);
        EXPECT_NE(text.find(c.parallel), std::string::npos) << c.prog;
    }
}

} // namespace
