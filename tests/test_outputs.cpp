// The staged outputs, through the built programs: the figure of
// `tarvex --svg`, the page of `tarvex --html=PAGE` and the MAT-file of
// `pellux`, each a row of one table, against the same four conditions: the
// umask (the mode of a new output, and of one it replaces), a folder the
// user may not write to, a file-size limit, and a stop signal in the
// middle of a run. Then what only the MAT-file has: its line for a rename
// or a create that fails, and a truncated recording in a read-only folder.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "tokwrite.h"

namespace {

namespace fs = std::filesystem;

// A recording of a run: its path as the run names it, and its points.
struct recording_file {
    std::string path;
    int npts;
};
using recordings = std::vector<recording_file>;

// What a run prints on standard output and standard error.
struct printed {
    std::string out, err;
};

// path with its extension ".tok" replaced by ext.
std::string with_ext(const std::string &path, const char *ext)
{
    return path.substr(0, path.size() - 4) + ext;
}

std::string svg_of(const recording_file &r)
{
    return with_ext(r.path, ".svg");
}

std::string mat_of(const recording_file &r)
{
    return with_ext(r.path, ".mat");
}

// The folder part of a path ("in" of "in/a.tok").
std::string folder_of(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

std::vector<std::string> paths(const recordings &recs)
{
    std::vector<std::string> v;
    for (const recording_file &r : recs)
        v.push_back(r.path);
    return v;
}

// The text report of a run over recs: tarvex prints it whatever files it
// writes beside it.
std::string report(const recordings &recs, const std::string &cwd)
{
    run_result r = run(TARVEX_BIN, paths(recs), cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// tarvex's line for an output it could not write; failed is empty when
// every output was written.
printed tarvex_prints(const recordings &recs, const std::string &failed, const std::string &reason,
                      const std::string &cwd)
{
    return {report(recs, cwd), failed.empty() ? "" : "can't write " + failed + ": " + reason + "\n"};
}

// pellux's line for a recording it converted: every recording of these
// tests is a TEOAE file of three cars at 25 kHz.
std::string summary(const recording_file &r)
{
    return "File " + r.path + ": ntok=3, size=" + std::to_string(r.npts) + ", rate=25000\n";
}

// pellux's log: each file's summary line, and after the summary of the
// file whose MAT-file could not be written, "Can't write" with its reason;
// the run's closing empty line; on standard error, the count of the files
// not converted.
printed pellux_prints(const recordings &recs, const std::string &failed, const std::string &reason,
                      const std::string &)
{
    printed p;
    for (const recording_file &r : recs) {
        p.out += summary(r);
        if (with_ext(r.path, ".mat") == failed)
            p.out += "File " + r.path + ": Can't write " + failed + ": " + reason + "\n";
    }
    p.out += "\n";
    if (!failed.empty())
        p.err = "pellux: 1 of " + std::to_string(recs.size()) + " files not converted\n";
    return p;
}

// The runs that a stop signal cuts: files recordings of npts points,
// rounds runs for each of SIGINT, SIGTERM and SIGHUP. A run's signal is
// timed by its progress, which a machine's load does not shift: the file
// the run writes for a recording as it goes (the figure or the MAT-file;
// the page's run writes figures too) marks that recording done. The
// signal follows at once the mark of a recording spread over the folder,
// or, for an output made at the end, the mark of the last recording after
// a delay spread over up to 1.5 times what is left of a whole run then.
// At least min_stopped runs must end by the signal, and at least
// min_midway with some of the outputs made but not all.
struct stop_runs {
    int files;
    int npts;
    int rounds;
    bool at_the_end;
    int min_stopped;
    int min_midway;
};

// One staged output: how to run the program for it, where it lands, the
// mode it gets, what a run prints when it can't be written, and what a
// whole one looks like.
struct output_row {
    std::string name;
    std::string program;
    std::string temp_prefix; // the temporary files next to the output begin so
    std::vector<std::string> (*args)(const recordings &);
    // Where the outputs of a run over the recordings land: a figure or a
    // MAT-file next to each recording; the run's one page in the first
    // recording's folder.
    std::vector<std::string> (*outputs)(const recordings &);
    // A new output is for sharing (the mode the umask gives) or private
    // (0600 whatever the umask). One that replaces a file keeps its mode.
    bool shared;
    // What the run prints when every output is written (failed empty) or
    // when the output failed can't be written for reason.
    printed (*prints)(const recordings &, const std::string &failed, const std::string &reason,
                      const std::string &cwd);
    // An output that can't be created ends the run before any file: no
    // report, no other output.
    bool unmade_ends_run;
    // A whole output of a recording of npts points, on its own evidence.
    bool (*looks_whole)(const std::string &bytes, int npts);
    // The recordings of the file-size run: the output of the first (the
    // page: the page) is too large for the limit, every other file fits.
    std::vector<int> size_run;
    stop_runs stop;
    // The file a run writes for a recording when it is done with it.
    std::string (*mark)(const recording_file &);
    // The line of the log that says a recording's output was made, for a
    // program whose log says it; null for one whose log does not.
    std::string (*made_line)(const recording_file &);
};

// A row in gtest's messages: its name.
void PrintTo(const output_row &row, std::ostream *os)
{
    *os << row.name;
}

// The arguments and outputs of each row's run.
std::vector<std::string> figure_args(const recordings &recs)
{
    std::vector<std::string> a = {"--svg"};
    for (const recording_file &r : recs)
        a.push_back(r.path);
    return a;
}

std::string page_of(const recordings &recs)
{
    return folder_of(recs.at(0).path) + "/page.html";
}

std::vector<std::string> page_args(const recordings &recs)
{
    std::vector<std::string> a = {"--html=" + page_of(recs)};
    for (const recording_file &r : recs)
        a.push_back(r.path);
    return a;
}

std::vector<std::string> figures(const recordings &recs)
{
    std::vector<std::string> o;
    for (const recording_file &r : recs)
        o.push_back(svg_of(r));
    return o;
}

std::vector<std::string> page(const recordings &recs)
{
    return {page_of(recs)};
}

std::vector<std::string> mat_files(const recordings &recs)
{
    std::vector<std::string> o;
    for (const recording_file &r : recs)
        o.push_back(mat_of(r));
    return o;
}

bool starts_ends(const std::string &b, const std::string &head, const std::string &tail)
{
    return b.size() >= head.size() + tail.size() && b.compare(0, head.size(), head) == 0 &&
           b.compare(b.size() - tail.size(), tail.size(), tail) == 0;
}

bool whole_svg(const std::string &b, int)
{
    return starts_ends(b, "<?xml version=\"1.0\" encoding=\"UTF-8\"", "</svg>\n");
}

bool whole_page(const std::string &b, int)
{
    return starts_ends(b, "<!DOCTYPE html>\n", "</html>\n");
}

// Level 4: a 20-byte header and the name with its NUL before each
// variable's data; TEOAE_TOK, npts and reps are an int16 each, rate, ppc
// and vpc a float each, tok1 to tok3 npts floats each: 32 + 29 + 27 + 3 *
// (25 + 4 npts) + 27 + 28 + 28 bytes.
bool whole_mat(const std::string &b, int npts)
{
    return b.size() == static_cast<size_t>(246 + 12 * npts);
}

const std::vector<output_row> rows = {
    {
        .name = "Figure",
        .program = TARVEX_BIN,
        .temp_prefix = ".tarvex",
        .args = figure_args,
        .outputs = figures,
        .shared = true,
        .prints = tarvex_prints,
        .unmade_ends_run = false,
        .looks_whole = whole_svg,
        .size_run = {4096, 256},
        .stop = {.files = 150, .npts = 1024, .rounds = 10, .at_the_end = false, .min_stopped = 20, .min_midway = 20},
        .mark = svg_of,
        .made_line = nullptr,
    },
    {
        .name = "Page",
        .program = TARVEX_BIN,
        .temp_prefix = ".tarvex",
        .args = page_args,
        .outputs = page,
        .shared = true,
        .prints = tarvex_prints,
        .unmade_ends_run = true,
        .looks_whole = whole_page,
        .size_run = std::vector<int>(20, 256),
        .stop = {.files = 400, .npts = 256, .rounds = 8, .at_the_end = true, .min_stopped = 4, .min_midway = 0},
        .mark = svg_of,
        .made_line = nullptr,
    },
    {
        .name = "MatFile",
        .program = PELLUX_BIN,
        .temp_prefix = ".pellux",
        .args = paths,
        .outputs = mat_files,
        .shared = false,
        .prints = pellux_prints,
        .unmade_ends_run = false,
        .looks_whole = whole_mat,
        .size_run = {4096, 256},
        .stop = {.files = 300, .npts = 512, .rounds = 12, .at_the_end = false, .min_stopped = 24, .min_midway = 24},
        .mark = mat_of,
        .made_line = summary,
    },
};

// The umasks, each with the mode it gives a new file made for sharing
// (0666 without the mask's bits), worked out by hand.
struct mask_case {
    const char *umask;
    mode_t shared;
};
constexpr mask_case masks[] = {{"022", 0644}, {"077", 0600}, {"0", 0666}, {"0277", 0400}};
constexpr mode_t private_mode = 0600;
// The mode of a file that an output replaces: none of the modes above.
constexpr mode_t replaced_mode = 0640;

std::string octal(mode_t m)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(m));
    return buf;
}

// Gives a folder its mode back when the test leaves, however it leaves.
struct mode_back {
    std::string path;
    ~mode_back()
    {
        std::error_code ec;
        fs::permissions(path, fs::perms(0755), ec);
    }
};

class StagedOutput : public ::testing::TestWithParam<output_row> {
protected:
    temp_dir dir;
    const output_row &o = GetParam();

    // The recordings, each of its own seed, in folders made as needed.
    void make(const recordings &recs)
    {
        uint32_t seed = 1;
        for (const recording_file &r : recs) {
            fs::create_directories(dir / folder_of(r.path));
            teoae_params p;
            p.npts = r.npts;
            p.seed = seed++;
            ASSERT_TRUE(write_file(dir / r.path, tok_bytes(teoae_recording(p))));
        }
    }

    // The program run by /bin/sh after script, for a limit or a mask that
    // only the child is to have; the descriptors 3 to 5 that the runner
    // leaves open are closed first.
    run_result run_after(const std::string &script, const recordings &recs)
    {
        std::vector<std::string> a = {"-c", "exec 3<&- 4<&- 5<&-; " + script + "; exec \"$0\" \"$@\"", o.program};
        for (const std::string &arg : o.args(recs))
            a.push_back(arg);
        return run("/bin/sh", a, dir.path);
    }

    // Every file below the test's folder (relative paths), the recordings
    // excepted.
    std::set<std::string> made_files()
    {
        std::set<std::string> s;
        for (const auto &e : fs::recursive_directory_iterator(dir.path))
            if (e.is_regular_file() && e.path().extension() != ".tok")
                s.insert(fs::relative(e.path(), dir.path).string());
        return s;
    }

    // The files an uninterrupted run over recs makes (path: bytes), each
    // output of the row checked as whole on its own evidence; the files
    // are removed again.
    std::map<std::string, std::string> whole_run(const recordings &recs)
    {
        run_result r = run(o.program, o.args(recs), dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> files;
        for (const std::string &f : made_files()) {
            files[f] = read_file(dir / f);
            fs::remove(dir / f);
        }
        const std::vector<std::string> outs = o.outputs(recs);
        for (size_t i = 0; i < outs.size(); i++) {
            EXPECT_TRUE(files.count(outs[i])) << outs[i];
            EXPECT_TRUE(o.looks_whole(files[outs[i]], recs[i].npts)) << outs[i];
        }
        return files;
    }

    // The temporary files left in folder.
    std::vector<std::string> temporaries(const std::string &folder)
    {
        std::vector<std::string> v;
        for (const std::string &name : listing(dir / folder))
            if (name.rfind(o.temp_prefix, 0) == 0)
                v.push_back(name);
        return v;
    }
};

// A new output gets the umask's mode (the figure and the page, for
// sharing) or 0600 whatever the umask (the MAT-file, a patient's data); an
// output that replaces a file keeps that file's mode. Either way it is
// whole and the run prints what a run that wrote everything prints.
TEST_P(StagedOutput, ModeOfANewOutputAndOfOneItReplaces)
{
    const recordings recs = {{"in/f.tok", 256}};
    make(recs);
    const std::map<std::string, std::string> whole = whole_run(recs);
    const printed all_written = o.prints(recs, "", "", dir.path);
    for (const mask_case &m : masks) {
        ASSERT_NE(m.shared, replaced_mode);
        for (bool replacing : {false, true}) {
            for (const std::string &out : o.outputs(recs)) {
                fs::remove(dir / out); // a mode of 0400 would keep an owner without privileges out
                if (replacing) {
                    ASSERT_TRUE(write_file(dir / out, {'o', 'l', 'd'}));
                    fs::permissions(dir / out, fs::perms(replaced_mode));
                }
            }
            const std::string what = std::string("umask ") + m.umask + (replacing ? ", replacing" : ", new");
            run_result r = run_after(std::string("umask ") + m.umask, recs);
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_EQ(r.out, all_written.out) << what;
            EXPECT_EQ(r.err, all_written.err) << what;
            for (const std::string &out : o.outputs(recs)) {
                struct stat st;
                ASSERT_EQ(::stat((dir / out).c_str(), &st), 0) << what;
                const mode_t mode = replacing ? replaced_mode : o.shared ? m.shared : private_mode;
                EXPECT_EQ(octal(st.st_mode & 07777), octal(mode)) << what << " " << out;
                EXPECT_EQ(read_file(dir / out), whole.at(out)) << what << " " << out;
            }
            EXPECT_EQ(temporaries("in"), std::vector<std::string>{}) << what;
        }
    }
}

// A folder that the user may not write to (run as a user without
// privileges): the line with "Permission denied", status 1, nothing left in
// that folder. A figure or a MAT-file that can't be written leaves the rest
// of the run as it was (the report or the log, the next file's output in a
// folder that may be written); a page that can't be created ends the run
// before any file.
TEST_P(StagedOutput, ReadOnlyFolder)
{
    const recordings recs = {{"ro/a.tok", 256}, {"rw/b.tok", 256}};
    make(recs);
    const std::map<std::string, std::string> whole = whole_run(recs);
    const std::string failed = o.outputs(recs).at(0);
    ASSERT_EQ(folder_of(failed), "ro");
    const printed expected = o.prints(recs, failed, "Permission denied", dir.path);
    // Readable by all; "ro" writable by none, "rw" by all (so that a file
    // not made there was not made because the run ended).
    fs::permissions(dir.path, fs::perms(0755));
    fs::permissions(dir / "rw", fs::perms(0777));
    for (const recording_file &r : recs)
        fs::permissions(dir / r.path, fs::perms(0644));
    fs::permissions(dir / "ro", fs::perms(0555));
    mode_back back{dir / "ro"};
    if (std::string why = unprivileged_blocker(dir.path); !why.empty())
        GTEST_SKIP() << why;

    run_result r = run_unprivileged(o.program, o.args(recs), dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_EQ(r.out, o.unmade_ends_run ? "" : expected.out);
    EXPECT_EQ(listing(dir / "ro"), std::vector<std::string>{"a.tok"});
    std::vector<std::string> in_rw = {"b.tok"};
    if (!o.unmade_ends_run) {
        for (const auto &[path, bytes] : whole) {
            if (folder_of(path) == "rw") {
                in_rw.push_back(fs::path(path).filename().string());
                EXPECT_EQ(read_file(dir / path), bytes) << path;
            }
        }
    }
    std::sort(in_rw.begin(), in_rw.end());
    EXPECT_EQ(listing(dir / "rw"), in_rw);
}

// A file-size limit (ulimit -f, in the shell's blocks of 512 bytes) that
// the first output of the run outgrows and every other file fits: the
// reason "File too large", status 1, the older file that output was to
// replace kept as it was, the other outputs whole, no temporary file. (The
// soft limit, -S, which the program meets as it would the hard one: a
// coverage build lifts it when the program ends, to write its counts.)
TEST_P(StagedOutput, FileSizeLimit)
{
    recordings recs;
    for (size_t i = 0; i < o.size_run.size(); i++)
        recs.push_back({"in/r" + std::to_string(10 + i) + ".tok", o.size_run[i]});
    make(recs);
    const std::map<std::string, std::string> whole = whole_run(recs);
    const std::string big = o.outputs(recs).at(0);
    size_t others = 0;
    for (const auto &[path, bytes] : whole)
        if (path != big)
            others = std::max(others, bytes.size());
    // Blocks that hold every other file; the big one outgrows them even
    // where the shell's block is 1024 bytes.
    const size_t blocks = others / 512 + 1;
    ASSERT_GT(whole.at(big).size(), blocks * 1024);

    ASSERT_TRUE(write_file(dir / big, {'o', 'l', 'd'}));
    run_result r = run_after("ulimit -S -f " + std::to_string(blocks), recs);
    const printed expected = o.prints(recs, big, "File too large", dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(read_file(dir / big), "old");
    std::set<std::string> made = {big};
    for (const auto &[path, bytes] : whole) {
        made.insert(path);
        if (path != big) {
            EXPECT_EQ(read_file(dir / path), bytes) << path;
        }
    }
    EXPECT_EQ(made_files(), made);
    EXPECT_EQ(temporaries("in"), std::vector<std::string>{});
}

// Waits until path exists, or for a minute at most.
void wait_until_there(const std::string &path)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// A run stopped by SIGINT, SIGTERM or SIGHUP at points spread over it (the
// figures and the MAT-files: over the folder, at whatever stage of a
// file's conversion the signal finds the run, the window between creating
// and renaming its temporary file included; the page: over the run's end,
// where it is formed and written): the status of the signal, no temporary
// file left, the log ends on a whole line, and every output is whole (as
// an uninterrupted run makes it), or the older file it was to replace, or
// not there where there was none. pellux's log names exactly the files it
// converted. Every other output is there from before, the rest start
// without one.
TEST_P(StagedOutput, StoppedRunLeavesNoPartialOutput)
{
    recordings recs;
    for (int i = 0; i < o.stop.files; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "in/S%03d.tok", i);
        recs.push_back({name, o.stop.npts});
    }
    make(recs);
    const std::vector<std::string> outs = o.outputs(recs);
    const std::vector<std::string> args = o.args(recs);
    const std::string last_mark = dir / o.mark(recs.back());

    // Three uninterrupted runs give the same outputs; the quickest gives
    // what is left of a run after its last recording's mark.
    std::vector<std::string> whole;
    auto tail = std::chrono::steady_clock::duration::max();
    for (int k = 0; k < 3; k++) {
        pid_t pid = spawn(o.program, args, dir.path, dir / "log", dir / "err");
        wait_until_there(last_mark);
        auto marked = std::chrono::steady_clock::now();
        ASSERT_EQ(wait_for(pid), 0);
        tail = std::min(tail, std::chrono::steady_clock::now() - marked);
        for (size_t i = 0; i < outs.size(); i++) {
            std::string bytes = read_file(dir / outs[i]);
            if (k == 0) {
                ASSERT_TRUE(o.looks_whole(bytes, recs[i].npts)) << outs[i];
                whole.push_back(bytes);
            } else {
                ASSERT_EQ(bytes, whole[i]) << outs[i];
            }
        }
        for (const std::string &f : made_files())
            if (f.rfind("in/", 0) == 0)
                fs::remove(dir / f);
    }
    const std::string older = "an older output";

    int stopped = 0, midway = 0;
    const int rounds = o.stop.rounds;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (int round = 0; round < rounds; round++) {
            for (const std::string &f : made_files())
                if (f.rfind("in/", 0) == 0)
                    fs::remove(dir / f);
            auto had_older = [&](size_t i) { return (i + static_cast<size_t>(round)) % 2 == 1; };
            for (size_t i = 0; i < outs.size(); i++) {
                if (had_older(i)) {
                    ASSERT_TRUE(write_file(dir / outs[i], std::vector<uint8_t>(older.begin(), older.end())));
                }
            }
            // Where the signal falls: after the mark of the k-th recording
            // (one whose mark was not there before), or after the last
            // recording's mark and a delay.
            size_t k = recs.size() - 1;
            auto delay = std::chrono::steady_clock::duration::zero();
            const double step = (round + 0.5) / rounds;
            if (o.stop.at_the_end) {
                delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(tail * 1.5 * step);
            } else {
                k = static_cast<size_t>(static_cast<double>(recs.size()) * step);
                if (o.mark(recs[k]) == outs[k] && had_older(k))
                    k = k > 0 ? k - 1 : k + 1;
            }
            fs::remove(dir / "log"); // a signal may come before the program runs
            pid_t pid = spawn(o.program, args, dir.path, dir / "log", dir / "err");
            wait_until_there(dir / o.mark(recs[k]));
            std::this_thread::sleep_for(delay);
            ::kill(pid, sig);
            const int status = wait_for(pid);
            if (status == 0)
                continue; // done before the signal came
            EXPECT_EQ(status, 128 + sig);
            stopped++;

            const std::string at = " after signal " + std::to_string(sig) + " in round " + std::to_string(round);
            const std::string log = read_file(dir / "log");
            EXPECT_TRUE(log.empty() || log.back() == '\n') << at;
            size_t made = 0;
            for (size_t i = 0; i < outs.size(); i++) {
                const bool there = fs::exists(dir / outs[i]);
                const std::string now = there ? read_file(dir / outs[i]) : "";
                if (there && now == whole[i]) {
                    made++;
                } else if (had_older(i)) {
                    EXPECT_EQ(now, older) << outs[i] << at;
                } else {
                    EXPECT_FALSE(there) << outs[i] << " is not whole" << at;
                }
                if (o.made_line != nullptr) {
                    const bool logged = log.find(o.made_line(recs[i])) != std::string::npos;
                    EXPECT_EQ(logged, there && now == whole[i]) << outs[i] << at;
                }
            }
            EXPECT_EQ(temporaries("in"), std::vector<std::string>{}) << at;
            midway += made > 0 && made < outs.size();
        }
    }
    EXPECT_GE(stopped, o.stop.min_stopped);
    // The runs were stopped inside the folder, not only before or after it.
    EXPECT_GE(midway, o.stop.min_midway);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StagedOutput, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<output_row> &row) { return row.param.name; });

// pellux's other failures to write: a rename onto a folder that has the
// output's name, and a create with no descriptor left beyond the TOKEN
// file's. Each: the summary line, then "Can't write" with the output path
// and the reason; status 1; nothing left but what was there.
TEST(StagedMatFile, CantRenameOrCreateNamesTheReason)
{
    temp_dir d;
    fs::create_directories(d / "sub");
    const recording_file s01 = {"sub/S01.tok", 1024};
    ASSERT_TRUE(write_file(d / s01.path, tok_bytes(teoae_recording(s01.npts))));
    const std::string head = summary(s01) + "File sub/S01.tok: Can't write sub/S01.mat: ";

    // The rename: the output name is taken by a folder.
    fs::create_directories(d / "sub/S01.mat");
    run_result r = run(PELLUX_BIN, {s01.path}, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, head + "Is a directory\n\n");
    EXPECT_TRUE(fs::is_directory(d / "sub/S01.mat"));
    EXPECT_EQ(listing(d / "sub"), (std::vector<std::string>{"S01.mat", "S01.tok"}));
    fs::remove(d / "sub/S01.mat");

    // The create: ulimit -n 4 leaves descriptors 0 to 3, and the TOKEN
    // file holds 3.
    ASSERT_TRUE(write_file(d / "sub/S01.mat", {'k', 'e', 'e', 'p'}));
    r = run("/bin/sh", {"-c", "exec 3<&- 4<&- 5<&-; ulimit -n 4; exec \"$0\" \"$@\"", PELLUX_BIN, s01.path}, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, head + "Too many open files\n\n");
    EXPECT_EQ(read_file(d / "sub/S01.mat"), "keep");
    EXPECT_EQ(listing(d / "sub"), (std::vector<std::string>{"S01.mat", "S01.tok"}));
}

// A truncated recording in a folder that may not be written is refused as
// truncated (status 2), not as an output that can't be written.
TEST(StagedMatFile, TruncatedRecordingInAReadOnlyFolder)
{
    temp_dir d;
    fs::create_directories(d / "ro");
    std::vector<uint8_t> cut = tok_bytes(teoae_recording(300));
    cut.resize(cut.size() - 512 - 100); // inside car 3's first block
    ASSERT_TRUE(write_file(d / "ro/S03.tok", cut));
    fs::permissions(d.path, fs::perms(0755));
    fs::permissions(d / "ro/S03.tok", fs::perms(0644));
    fs::permissions(d / "ro", fs::perms(0555));
    mode_back back{d / "ro"};
    if (std::string why = unprivileged_blocker(d.path); !why.empty())
        GTEST_SKIP() << why;
    run_result r = run_unprivileged(PELLUX_BIN, {"ro/S03.tok"}, d.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "File ro/S03.tok: Truncated TOKEN file\n\n");
    EXPECT_EQ(listing(d / "ro"), std::vector<std::string>{"S03.tok"});
}

} // namespace
