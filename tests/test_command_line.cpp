// The command line and the standard streams of both programs, run on small
// studies in a folder of their own: a standard stream the caller closed,
// lists whose names are odd (a NUL in a line, a name longer than a read),
// the advice for a folder quoted for the shell, "--" at the very end, and a
// file's output longer than the output's buffer.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "program_folder.h"

namespace fs = std::filesystem;

namespace {

class CommandLine : public program_folder {};

// prog with args, in the test's folder, with the shell's redirection
// `streams` applied first ("1>&-" closes standard output).
run_result run_with(const std::string &streams, const std::string &prog, const std::vector<std::string> &args,
                    const std::string &cwd)
{
    std::vector<std::string> sh = {"-c", "exec \"$0\" \"$@\" " + streams, prog};
    sh.insert(sh.end(), args.begin(), args.end());
    return run("/bin/sh", sh, cwd);
}

// A standard stream closed by the caller is no file of the run: the page,
// the figure and the MAT-file are the bytes of a run with the stream open
// (to /dev/null, or standard output to a file of the folder, which the
// page links), and the closed stream's use fails as on a closed one (the
// same lines as before the programs held it). Before, the page took the
// closed number: the CSV table or the line "can't open missing.tok" went
// into it.
TEST_F(CommandLine, AClosedStandardStreamIsNoFileOfTheRun)
{
    put("good.tok", recording(256, 1));
    const std::vector<std::string> t_args = {"--csv", "--html=review/index.html", "good", "missing"};
    const std::vector<std::string> p_args = {"good.tok", "missing.tok"};
    struct row {
        const char *streams, *open_streams;
        const char *prog;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string bad_fd = "Bad file descriptor";
    const std::string missing = "can't open missing.tok\ntarvex: 1 of 2 files not analysed\n";
    const row rows[] = {
        {"1>&-", ">/dev/null", TARVEX_BIN, t_args, 1,
         missing + "tarvex: can't write standard output: " + bad_fd + "\n"},
        {">out 2>&-", ">out 2>/dev/null", TARVEX_BIN, t_args, 2, ""},
        // The page is made before the list is read.
        {">out 0<&-",
         ">out",
         TARVEX_BIN,
         {"--csv", "--html=review/index.html", "--files-from=-", "good", "missing"},
         2,
         "tarvex: can't read -: " + bad_fd + "\n" + missing},
        {"1>&-", ">/dev/null", PELLUX_BIN, p_args, 1,
         "pellux: 1 of 2 files not converted\npellux: can't write standard output: " + bad_fd + "\n"},
        {">out 2>&-", ">out 2>/dev/null", PELLUX_BIN, p_args, 2, ""},
    };
    const std::vector<std::string> outputs = {"review/index.html", "good.svg", "good.mat", "out"};
    const auto outputs_of = [&](const std::string &streams, const row &r) {
        for (const std::string &f : outputs)
            fs::remove(dir / f);
        const run_result got = run_with(streams, r.prog, r.args, dir.path);
        std::vector<std::string> bytes;
        for (const std::string &f : outputs)
            bytes.push_back(fs::exists(dir / f) ? read_file(dir / f) : "(none)");
        return std::make_pair(got, bytes);
    };
    for (const row &r : rows) {
        const std::string what = std::string(r.prog) + " " + r.streams;
        const auto [open, open_bytes] = outputs_of(r.open_streams, r);
        const auto [closed, closed_bytes] = outputs_of(r.streams, r);
        EXPECT_EQ(closed.status, r.status) << what;
        EXPECT_EQ(closed.err, r.err) << what;
        for (size_t i = 0; i < outputs.size(); i++)
            EXPECT_TRUE(closed_bytes[i] == open_bytes[i]) << what << ": " << outputs[i];
        EXPECT_NE(open_bytes[0] + open_bytes[2], "(none)(none)") << what; // a page or a MAT-file was made
    }
}

// The names of a list of lines: a NUL ends a name there and a line that
// begins with one names nothing; a name longer than a read of the list
// (64 KiB) is read whole, as one name, and the names after it follow.
TEST_F(CommandLine, AListsNamesAreReadWholeAndEndAtANul)
{
    put("good.tok", recording(256, 1));
    const std::string one = report({"good"});
    put_text("nul", std::string("good\0junk\n\0other.tok\ngood\n", 26));
    const run_result nul = tarvex({"--files-from=nul"});
    EXPECT_EQ(nul.status, 0) << nul.err;
    EXPECT_EQ(nul.out, one + one + "\n");
    EXPECT_EQ(nul.err, "");

    // "././.../good.tok": a path of 70,008 bytes, longer than any the
    // system opens.
    std::string long_name;
    for (int i = 0; i < 35000; i++)
        long_name += "./";
    long_name += "good.tok";
    put_text("long", long_name + "\ngood\n");
    const run_result r = tarvex({"--files-from=long"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, one + "\n");
    EXPECT_EQ(r.err, "can't open " + long_name + "\ntarvex: 1 of 2 files not analysed\n");
}

// "--" as the last argument ends the options and names no file: a
// one-letter option before it still acts on nothing.
TEST_F(CommandLine, AnOptionBeforeAFinalEndOfOptionsChangesNothing)
{
    put("good.tok", recording(256, 1));
    const run_result r = tarvex({"good", "-i", "--"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report({"good"}) + "\n");
    EXPECT_EQ(r.err, "tarvex: option -i after the last file changes nothing\n");
}

// The advice for a folder given as a file works: the folder's name as a
// word the shell reads as that name, and one that begins with "-" led by
// "./" (find took "-dash", quoted or not, for an expression). The advice
// is run as given, finding the recording in the folder.
TEST_F(CommandLine, TheAdviceForAFolderFindsItsFiles)
{
    struct row {
        const char *folder;
        const char *word;
    };
    const row rows[] = {
        {"plain-1.2_x", "plain-1.2_x"}, {"two words", "'two words'"},     {"it's", "'it'\\''s'"},
        {"-dash", "./-dash"},           {"-two words", "'./-two words'"}, {"$HOME", "'$HOME'"},
    };
    for (const row &r : rows) {
        put(std::string(r.folder) + "/r.tok", recording(256, 1));
        const run_result t = tarvex({"--", r.folder});
        EXPECT_EQ(t.status, 2) << r.folder;
        const std::string advice = std::string("find ") + r.word + " -iname '*.tok' -print0 | tarvex --files0-from=-";
        EXPECT_EQ(t.err, std::string("can't open ") + r.folder + ": it is a folder (give its files, e.g. " + advice +
                             ")\ntarvex: 1 of 1 files not analysed\n")
            << r.folder;
        const run_result followed =
            run("/bin/sh", {"-c", advice.substr(0, advice.size() - 22) + TARVEX_BIN + " --files0-from=-"}, dir.path);
        EXPECT_EQ(followed.status, 0) << r.folder << ": " << followed.err;
        EXPECT_NE(followed.out.find("Data file: "), std::string::npos) << r.folder;
    }
}

// A file's output longer than the output's buffer (64 KiB) goes out whole,
// in its place among the others: the CSV rows of a recording whose path
// is thousands of quotes, each doubled in the table, read back by
// Python's csv module.
TEST_F(CommandLine, AFilesOutputLongerThanTheBufferGoesOutWhole)
{
    std::string folder;
    for (int i = 0; i < 15; i++)
        folder += std::string(200, '"') + "/";
    put(folder + "q.tok", recording(256, 1));
    put("good.tok", recording(256, 2));
    const run_result r = tarvex({"--csv", "-c", "good", folder + "q", "good"});
    ASSERT_EQ(r.status, 0) << r.err;
    const run_result alone = tarvex({"--csv", "-c", folder + "q"});
    const std::string q_rows = alone.out.substr(alone.out.find('\n') + 1);
    EXPECT_GT(q_rows.size(), 65536u);
    ASSERT_TRUE(write_file(dir / "t.csv", std::vector<uint8_t>(r.out.begin(), r.out.end())));
    const std::string script = R"PY(
import csv, sys
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    rows = list(csv.DictReader(f))
print(' '.join(f"{r['file'].count(chr(34))}:{r['file'].split('/')[-1]}" for r in rows if r['band'] == 'ALL'),
      len(rows))
)PY";
    const run_result py = run("/usr/bin/python3", {"-c", script, dir / "t.csv"});
    EXPECT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "0:good.tok 3000:q.tok 0:good.tok 39\n");
    // The long rows are those of a run of that file alone, after the first
    // file's.
    const run_result first = tarvex({"--csv", "-c", "good"});
    EXPECT_EQ(r.out.substr(0, first.out.size() + q_rows.size()), first.out + q_rows);
}

} // namespace
