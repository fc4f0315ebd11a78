// tarvex --jobs: files analysed on several threads at once give the bytes
// of a serial run (standard output, standard error, status, figures, page)
// in the order of the arguments and lists, with bounded memory; a stopped
// run ends on a whole file and leaves no temporary file. pellux stays
// serial and takes no --jobs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "tokwrite.h"

namespace fs = std::filesystem;

namespace {

const std::string TARVEX = TARVEX_BIN;
const std::string PELLUX = PELLUX_BIN;

std::vector<uint8_t> recording(int npts, uint32_t seed, int16_t rate_khz = 25, char ear = 'L')
{
    teoae_params p;
    p.npts = npts;
    p.seed = seed;
    p.rate_mant = rate_khz;
    p.ear = ear;
    return tok_bytes(teoae_recording(p));
}

// prefix, the number i, then suffix: "S1000.tok".
std::string numbered(const char *prefix, int i, const char *suffix)
{
    std::string s = prefix;
    s += std::to_string(i);
    s += suffix;
    return s;
}

void put(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_file(path.string(), bytes)) << path;
}

// A study with every kind of file a run meets: recordings of several
// lengths, rates and ears in nested folders, names with spaces, upper-case
// .TOK, two files that give one figure, a silent recording, a refused, a
// missing, a 0-point file and a folder.
void make_study(const fs::path &d)
{
    uint32_t seed = 1;
    for (int i = 0; i < 24; i++) {
        const int npts = (i % 3 == 0) ? 4096 : (i % 3 == 1) ? 512 : 2048;
        const int16_t khz = (i % 4 == 0) ? 20 : 25;
        put(d / ("sub-" + std::to_string(i % 4)) / ("run " + std::to_string(i) + ".tok"),
            recording(npts, seed++, khz, i % 2 ? 'R' : 'L'));
    }
    put(d / "x.tok", recording(512, seed++));
    put(d / "x.TOK", recording(1024, seed++, 25, 'R'));
    tok_layout silent = teoae_recording(512);
    for (tok_car &c : silent.cars)
        std::fill(c.samples.begin(), c.samples.end(), 0);
    put(d / "silent.tok", tok_bytes(silent));
    tok_layout bad = teoae_recording(512);
    bad.magic = 1;
    put(d / "bad.tok", tok_bytes(bad));
    tok_layout zero = teoae_recording(256);
    zero.npts = 0;
    put(d / "zero.tok", tok_bytes(zero));
    fs::create_directories(d / "a folder");
}

// The run of the study: one-letter options changing between files, a list
// from standard input (NUL-ended) in the middle.
std::vector<std::string> study_args(const std::vector<std::string> &mode)
{
    std::vector<std::string> a = mode;
    for (const char *s : {"sub-0/run 0.tok",
                          "x.tok",
                          "-c",
                          "sub-1/run 1.tok",
                          "missing",
                          "x.TOK",
                          "bad",
                          "-i",
                          "sub-2/run 2.tok",
                          "zero",
                          "a folder",
                          "--files0-from=-",
                          "-k",
                          "silent",
                          "-s",
                          "sub-3/run 3.tok",
                          "-a",
                          "-r",
                          "sub-0/run 4.tok",
                          "sub-1/run 5.tok"})
        a.push_back(s);
    return a;
}

std::string study_list()
{
    std::string list;
    for (int i = 6; i < 24; i++)
        list += "sub-" + std::to_string(i % 4) + "/run " + std::to_string(i) + ".tok" + '\0';
    list += std::string("x.tok") + '\0';
    return list;
}

// The page with each test folder's standard output (teoae-test-XXXXXX/out)
// written as one name, so that pages of two runs compare.
std::string without_temporary_folder(std::string page)
{
    const std::string head = "teoae-test-", tail = "/out";
    for (std::size_t at = page.find(head); at != std::string::npos; at = page.find(head, at)) {
        const std::size_t mark = at + head.size();
        bool named = mark + 6 + tail.size() <= page.size() && page.compare(mark + 6, tail.size(), tail) == 0;
        for (std::size_t i = 0; named && i < 6; i++)
            named = std::isalnum(static_cast<unsigned char>(page[mark + i])) != 0;
        if (named)
            page.replace(at, head.size() + 6 + tail.size(), "(standard output)");
        else
            at = mark;
    }
    return page;
}

// Every file a run left in d but the recordings: its bytes by path.
std::map<std::string, std::string> outputs(const fs::path &d)
{
    std::map<std::string, std::string> m;
    for (const auto &e : fs::recursive_directory_iterator(d)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && ext != ".tok" && ext != ".TOK")
            m[fs::relative(e.path(), d).string()] = read_file(e.path().string());
    }
    return m;
}

TEST(Jobs, EveryNumberOfJobsGivesTheBytesOfASerialRun)
{
    const std::vector<std::vector<std::string>> modes = {
        {"--svg"}, {"--csv", "--svg"}, {"--html=review/page.html", "--outdir=figs"}, {"--csv"}};
    for (const std::vector<std::string> &mode : modes) {
        run_result serial;
        std::map<std::string, std::string> serial_files;
        for (const char *jobs : {"--jobs=1", "--jobs=2", "--jobs", "--jobs=8"}) {
            temp_dir d;
            make_study(d.path);
            std::vector<std::string> args = study_args(mode);
            args.insert(args.begin(), jobs);
            if (std::string(jobs) == "--jobs")
                args.insert(args.begin() + 1, "3");
            run_result r = run_input(TARVEX, args, d.path, study_list());
            const std::map<std::string, std::string> files = outputs(d.path);
            if (std::string(jobs) == "--jobs=1") {
                serial = r;
                serial_files = files;
                // What the run must hold for the comparison to mean something.
                const bool figures = mode != std::vector<std::string>{"--csv"};
                EXPECT_EQ(r.status, figures ? 1 : 2) << r.err;
                EXPECT_EQ(r.err.find("it would replace the figure of an earlier file") != std::string::npos, figures);
                EXPECT_NE(r.err.find("can't analyse bad.tok: not a TOKEN file"), std::string::npos);
                EXPECT_NE(r.err.find("can't open a folder: it is a folder"), std::string::npos);
                EXPECT_NE(r.err.find("tarvex: 4 of 32 files not analysed"), std::string::npos) << r.err;
                EXPECT_GE(files.size(), figures ? 26u : 0u);
                continue;
            }
            EXPECT_EQ(r.status, serial.status) << jobs << ' ' << mode[0];
            EXPECT_EQ(r.out, serial.out) << jobs << ' ' << mode[0];
            EXPECT_EQ(r.err, serial.err) << jobs << ' ' << mode[0];
            EXPECT_EQ(files.size(), serial_files.size()) << jobs << ' ' << mode[0];
            for (const auto &[path, bytes] : serial_files) {
                auto it = files.find(path);
                ASSERT_NE(it, files.end()) << path << ' ' << jobs;
                EXPECT_TRUE(it->second == bytes) << path << ' ' << jobs << ' ' << mode[0];
            }
        }
    }
}

// A run of hundreds of files goes out in batches of many files: their
// boundaries fall elsewhere for each number of jobs, and everything still
// comes out as a serial run gives it. Two files of one figure stand in
// batches far apart (the earlier one takes it; an earlier one cut short
// leaves it to the later), a refused and a missing file among them, the
// one-letter options change between the command line's files and a list's.
TEST(Jobs, BatchesOfFilesGiveTheBytesOfASerialRun)
{
    temp_dir d;
    std::vector<std::string> names, listed;
    for (int i = 0; i < 700; i++) {
        const std::string name = numbered("f", i % 7, "") + numbered("/r", i, ".tok");
        put(fs::path(d.path) / name,
            recording(i % 5 == 0 ? 512 : 256, static_cast<uint32_t>(i + 1), 25, i % 2 ? 'R' : 'L'));
        (i < 300 ? names : listed).push_back(name);
    }
    std::vector<uint8_t> cut = recording(512, 9001);
    cut.resize(cut.size() - 500);
    put(fs::path(d.path) / "x/early.tok", recording(256, 9002));
    put(fs::path(d.path) / "x/early.TOK", recording(512, 9003));
    put(fs::path(d.path) / "x/cut.tok", cut);
    put(fs::path(d.path) / "x/cut.TOK", recording(256, 9004));
    put(fs::path(d.path) / "x/bad.tok", std::vector<uint8_t>(40, 7));
    names.insert(names.begin() + 3, "x/early.tok");
    names.insert(names.begin() + 10, "x/cut.tok");
    names.insert(names.begin() + 150, "x/bad.tok");
    listed.insert(listed.begin() + 200, "x/early.TOK");
    listed.insert(listed.begin() + 310, "missing.tok");
    listed.push_back("x/cut.TOK");
    std::string list;
    for (const std::string &n : listed)
        list += n + '\n';
    ASSERT_TRUE(write_file(d / "list", std::vector<uint8_t>(list.begin(), list.end())));

    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{"--csv", "--html=review/page.html", "--outdir=review/figs"},
          std::vector<std::string>{"--svg"}}) {
        // Where the figures go, and the line of the figure the later file
        // can't write.
        const std::string figs = mode[0] == "--svg" ? "" : "review/figs/";
        std::string replaced = "can't write ";
        replaced += figs;
        replaced += "x/early.svg: it would replace the figure of an earlier file\n";
        run_result serial;
        std::map<std::string, std::string> serial_files;
        for (const char *jobs : {"--jobs=1", "--jobs=3", "--jobs=16"}) {
            fs::remove_all(d / "review");
            for (const auto &e : fs::recursive_directory_iterator(d.path))
                if (e.path().extension() == ".svg")
                    fs::remove(e.path());
            std::vector<std::string> args = mode;
            args.insert(args.begin(), jobs);
            args.push_back("-c");
            args.insert(args.end(), names.begin(), names.end());
            args.push_back("-i");
            args.push_back("--files-from=list");
            const run_result r = run(TARVEX, args, d.path);
            std::map<std::string, std::string> files = outputs(d.path);
            // The page names the CSV table, which each run writes to a
            // standard output of its own.
            if (files.count("review/page.html"))
                files["review/page.html"] = without_temporary_folder(files["review/page.html"]);
            if (std::string(jobs) == "--jobs=1") {
                serial = r;
                serial_files = files;
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_NE(r.err.find(replaced), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("tarvex: 3 of 706 files not analysed"), std::string::npos) << r.err;
                EXPECT_GE(files.size(), 702u);
                continue;
            }
            EXPECT_EQ(r.status, serial.status) << jobs << ' ' << mode[0];
            EXPECT_TRUE(r.out == serial.out) << jobs << ' ' << mode[0];
            EXPECT_EQ(r.err, serial.err) << jobs << ' ' << mode[0];
            EXPECT_TRUE(files == serial_files) << jobs << ' ' << mode[0];
        }
        EXPECT_NE(serial_files[figs + "x/early.svg"].find("<title>x/early.tok</title>"), std::string::npos);
        EXPECT_NE(serial_files[figs + "x/cut.svg"].find("<title>x/cut.TOK</title>"), std::string::npos);
    }
}

// The figure two files would share goes to the first of them in the order
// of the arguments that is analysed, however many files run at once: a
// first one that is refused leaves it to the next.
TEST(Jobs, FiguresAreDecidedInTheOrderOfTheArguments)
{
    for (const char *jobs : {"--jobs=1", "--jobs=2", "--jobs=8"}) {
        temp_dir d;
        // x.tok is cut short: refused after its "Data file:" line.
        std::vector<uint8_t> cut = recording(4096, 1);
        cut.resize(cut.size() - 3000);
        put(fs::path(d.path) / "x.tok", cut);
        put(fs::path(d.path) / "x.TOK", recording(256, 2));
        put(fs::path(d.path) / "x.Tok", recording(512, 3));
        run_result r = run(TARVEX, {jobs, "--svg", "x.tok", "x.TOK", "x.Tok"}, d.path);
        EXPECT_EQ(r.status, 1) << jobs;
        EXPECT_EQ(r.err, "can't analyse x.tok: truncated\n"
                         "can't write x.svg: it would replace the figure of an earlier file\n"
                         "tarvex: 1 of 3 files not analysed\n")
            << jobs;
        EXPECT_NE(read_file(d / "x.svg").find("<title>x.TOK</title>"), std::string::npos) << jobs;
    }
}

// A later file that settles first waits for the earlier one of the same
// figure: x.tok is a FIFO, whose open holds its thread until the test
// opens the other end, while x.TOK is analysed on the other thread. Its
// figure is not written while x.tok is held; then x.tok, which can't be
// read as a file (no reading at a position), is refused and leaves the
// figure to x.TOK, as in a serial run.
TEST(Jobs, ALaterFileWaitsForAnEarlierOneThatHoldsItsFigure)
{
    temp_dir d;
    put(fs::path(d.path) / "x.TOK", recording(256, 2));
    ASSERT_EQ(::mkfifo((d / "x.tok").c_str(), 0600), 0);
    const pid_t pid = spawn(TARVEX, {"--jobs=2", "--svg", "x.tok", "x.TOK"}, d.path, d / "out", d / "err");
    // x.TOK takes a few milliseconds; the hold gives it a hundred times that.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(d / "x.svg"));
    // The writing end stays open until the run ends, so that no open of
    // x.tok waits again.
    const int fd = ::open((d / "x.tok").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(wait_for(pid), 2);
    ::close(fd);
    EXPECT_EQ(read_file(d / "err"), "can't analyse x.tok: not a TOKEN file\ntarvex: 1 of 2 files not analysed\n");
    EXPECT_EQ(read_file(d / "out").rfind("\nData file: x.TOK\n", 0), 0u);
    EXPECT_NE(read_file(d / "x.svg").find("<title>x.TOK</title>"), std::string::npos);
}

// 100,000 names from a list: the files in flight stay a few per job, so
// two jobs take about the memory of one.
TEST(Jobs, MemoryStaysBoundedOverAHundredThousandNames)
{
    temp_dir d;
    std::string list;
    for (int f = 0; f < 100; f++) {
        const std::string dn = numbered("d", f, "");
        const fs::path folder = fs::path(d.path) / dn;
        put(folder / "0.tok", recording(256, static_cast<uint32_t>(f + 1)));
        for (int i = 0; i < 1000; i++) {
            const std::string name = dn + numbered("/", i, ".tok");
            if (i > 0)
                fs::create_hard_link(folder / "0.tok", fs::path(d.path) / name);
            list += name + '\n';
        }
    }
    ASSERT_TRUE(write_file(d / "all.txt", std::vector<uint8_t>(list.begin(), list.end())));
    // The child's peak counts what it shares with this process when it is
    // forked: the outputs go to files, read once both runs are over.
    long rss[2] = {0, 0};
    for (int j = 0; j < 2; j++) {
        const pid_t pid = spawn(TARVEX, {j == 0 ? "--jobs=1" : "--jobs=2", "--csv", "--files-from=all.txt"}, d.path,
                                d / numbered("out", j, ""), d / "err");
        ASSERT_EQ(wait_for(pid, &rss[j]), 0) << read_file(d / "err").substr(0, 300);
    }
    const std::string out = read_file(d / "out0");
    EXPECT_TRUE(out == read_file(d / "out1"));
    EXPECT_EQ(split_lines(out).size(), 1u + 5u * 100000);
    EXPECT_LE(rss[1], 2 * rss[0]) << "jobs=1 " << rss[0] << " KiB, jobs=2 " << rss[1] << " KiB";
}

// A stop signal during a parallel run: standard output ends on a whole row
// of a whole file, in the order of the arguments, and no temporary file of
// a figure or of the page is left.
TEST(Jobs, StoppedParallelRunEndsOnAWholeFile)
{
    temp_dir d;
    std::vector<std::string> names;
    for (int i = 0; i < 400; i++) {
        names.push_back(numbered("S", 1000 + i, ".tok"));
        put(fs::path(d.path) / names.back(), recording(i % 2 ? 4096 : 512, static_cast<uint32_t>(i + 1)));
    }
    std::vector<std::string> args = {"--jobs=4", "--csv", "--html=page.html"};
    args.insert(args.end(), names.begin(), names.end());
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(spawn(TARVEX, args, d.path, d / "whole.csv", d / "err")), 0);
    const auto whole_run = std::chrono::steady_clock::now() - t0;
    const std::string whole = read_file(d / "whole.csv");

    int stopped = 0;
    for (int round = 0; round < 8; round++) {
        for (const auto &e : fs::directory_iterator(d.path))
            if (e.path().extension() == ".svg")
                fs::remove(e.path());
        fs::remove(d / "page.html");
        const pid_t pid = spawn(TARVEX, args, d.path, d / "part.csv", d / "err");
        std::this_thread::sleep_for(whole_run * (0.1 + 0.1 * round));
        ::kill(pid, round % 2 ? SIGINT : SIGTERM);
        const int status = wait_for(pid);
        if (status == 0)
            continue;
        stopped++;
        EXPECT_EQ(status, 128 + (round % 2 ? SIGINT : SIGTERM));
        const std::string part = read_file(d / "part.csv");
        // A prefix of the whole run's output, ending where a file's rows
        // end: the header, then five rows (ALL and four octaves) per file.
        EXPECT_EQ(whole.compare(0, part.size(), part), 0) << "round " << round;
        EXPECT_TRUE(part.empty() || part.back() == '\n') << "round " << round;
        const size_t lines = split_lines(part).size();
        EXPECT_TRUE(lines == 0 || (lines - 1) % 5 == 0) << "round " << round << ": " << lines << " lines";
        for (const auto &e : fs::directory_iterator(d.path))
            EXPECT_NE(e.path().filename().string().rfind(".tarvex-", 0), 0u) << e.path() << " round " << round;
    }
    EXPECT_GT(stopped, 0);
}

// A list read from a pipe: the first file is analysed before the list ends.
TEST(Jobs, AListFromAPipeIsReadAsTheRunGoes)
{
    for (const char *jobs : {"--jobs=1", "--jobs=2"}) {
        temp_dir d;
        put(fs::path(d.path) / "a.tok", recording(256, 1));
        put(fs::path(d.path) / "b.tok", recording(256, 2));
        ASSERT_EQ(::mkfifo((d / "names").c_str(), 0600), 0);
        const pid_t pid = spawn(TARVEX, {jobs, "--svg", "--files-from=names"}, d.path, d / "out", d / "err");
        const int fd = ::open((d / "names").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "a.tok\n", 6), 6);
        // a's figure and its report appear while the list is still open.
        bool seen = false;
        for (int i = 0; i < 600 && !seen; i++) {
            seen = fs::exists(d / "a.svg") && read_file(d / "out").find("Data file: a.tok\n") != std::string::npos;
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(seen) << jobs;
        ASSERT_EQ(::write(fd, "b.tok\n", 6), 6);
        ::close(fd);
        EXPECT_EQ(wait_for(pid), 0) << jobs;
        EXPECT_TRUE(fs::exists(d / "b.svg"));
    }
}

// A stop while the run waits for the next names of a list: the files
// named so far were analysed and written out whole as they came, and the
// stop leaves them as they are, names the page it did not write and
// leaves no temporary file.
TEST(Jobs, AStopWhileAListWaitsLeavesTheFilesItGot)
{
    temp_dir d;
    std::string names;
    std::vector<std::string> args = {"--csv"};
    for (int i = 0; i < 30; i++) {
        const std::string name = numbered("a", i, ".tok");
        put(fs::path(d.path) / name, recording(256, static_cast<uint32_t>(i + 1)));
        names += name + "\n";
        args.push_back(name);
    }
    const std::string whole = run(TARVEX, args, d.path).out;
    ASSERT_EQ(split_lines(whole).size(), 1u + 5u * 30);
    ASSERT_EQ(::mkfifo((d / "names").c_str(), 0600), 0);
    for (const char *jobs : {"--jobs=1", "--jobs=4"}) {
        fs::remove(d / "out");
        const pid_t pid =
            spawn(TARVEX, {jobs, "--csv", "--html=page.html", "--files-from=names"}, d.path, d / "out", d / "err");
        const int fd = ::open((d / "names").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, names.data(), names.size()), static_cast<ssize_t>(names.size()));
        bool written = false;
        for (int i = 0; i < 600 && !written; i++) {
            written = read_file(d / "out") == whole;
            if (!written)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(written) << jobs;
        ::kill(pid, SIGTERM);
        EXPECT_EQ(wait_for(pid), 128 + SIGTERM) << jobs;
        ::close(fd);
        EXPECT_TRUE(read_file(d / "out") == whole) << jobs;
        EXPECT_EQ(read_file(d / "err"), "tarvex: stopped; page.html not written\n") << jobs;
        for (const auto &e : fs::directory_iterator(d.path)) {
            EXPECT_NE(e.path().filename().string().rfind(".tarvex-", 0), 0u) << e.path() << ' ' << jobs;
            EXPECT_NE(e.path().filename(), "page.html") << jobs;
        }
    }
}

TEST(Jobs, OnlyANumberOfJobsAndOnlyForTarvex)
{
    temp_dir d;
    put(fs::path(d.path) / "a.tok", recording(256, 1));
    for (const char *bad : {"--jobs=0", "--jobs=x", "--jobs=-1", "--jobs=2x", "--jobs=257",
                            "--jobs=", "--jobs=18446744073709551617", "--jobs= 2", "--jobs=+2"}) {
        run_result r = run(TARVEX, {bad, "a"}, d.path);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        const std::string value = std::string(bad).substr(7);
        EXPECT_EQ(r.err, value.empty() ? "tarvex: option --jobs needs a value\nTry 'tarvex --help'.\n"
                                       : "tarvex: bad value for --jobs: " + value + "\nTry 'tarvex --help'.\n")
            << bad;
    }
    EXPECT_EQ(run(TARVEX, {"--jobs=256", "a"}, d.path).status, 0);
    run_result p = run(PELLUX, {"--jobs=2", "a.tok"}, d.path);
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.err, "pellux: unknown option --jobs=2\nTry 'pellux --help'.\n");
    EXPECT_FALSE(fs::exists(d / "a.mat"));
}

} // namespace
