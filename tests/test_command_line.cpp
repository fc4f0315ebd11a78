// The command line and the standard streams of both programs, run on small
// studies in a folder of their own: a standard stream the caller closed,
// lists whose names are odd (a NUL in a line, a name longer than a read),
// the advice for a folder quoted for the shell, "--" at the very end, and a
// file's output longer than the output's buffer.
#include <filesystem>
#include <utility>
#include <string>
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
        {"1>&-", ">/dev/null", TARVEX_BIN, t_args, 1, missing + "tarvex: can't write standard output: " + bad_fd + "\n"},
        {">out 2>&-", ">out 2>/dev/null", TARVEX_BIN, t_args, 2, ""},
        // The page is made before the list is read.
        {">out 0<&-", ">out", TARVEX_BIN, {"--csv", "--html=review/index.html", "--files-from=-", "good", "missing"}, 2,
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

} // namespace
