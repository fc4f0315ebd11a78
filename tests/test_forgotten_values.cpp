// What a slip on the command line must not lose, through the built
// programs: a long option's value forgotten, so that the next argument (a
// recording, a file of the run) is taken for it, and standard output sent
// by the shell into a file that the run writes as one of its outputs (the
// table of changes, the page, a figure, a MAT-file). Either is refused with
// one line, every file as it was.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_folder.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

const std::string TARVEX = TARVEX_BIN;
const std::string PELLUX = PELLUX_BIN;

// The advice of each option whose value may take a file.
const std::map<std::string, std::string> advice = {
    {"subject", "give the pattern, e.g. --subject='^study/([^/]+)/'"},
    {"outdir", "give the folder, e.g. --outdir=review/figures"},
    {"date-format", "give the format, e.g. --date-format=%d.%m.%Y"},
    {"criteria", "give S/N and REP, e.g. --criteria=6,70"},
    {"shift", "give the decibels, e.g. --shift=3"},
    {"html", "name the page, e.g. --html=review/index.html"},
    {"changes", "name the table, e.g. --changes=changes.csv"},
};

// A study's folder: two visits of one subject, a recording with its .tok,
// one without any extension, a note, and a folder for the review.
class Forgotten : public program_folder {
protected:
    void SetUp() override
    {
        put("study/P002/v1/L.tok", recording(512, 1));
        put("study/P002/v2/L.tok", recording(512, 2));
        put("study/x.tok", recording(512, 3));
        put("study/S03", recording(512, 4));
        put_text("notes.txt", "a note\n");
        fs::create_directories(dir / "review");
    }

    // A run of prog with its standard output going into the file stdout_at
    // of the folder, as the shell's "> FILE" (or, with append, ">> FILE")
    // makes it; out is that file's bytes afterwards. Standard error goes to
    // a file outside the folder.
    run_result run_into(const std::string &prog, const std::vector<std::string> &args, const std::string &stdout_at,
                        bool append)
    {
        temp_dir io;
        run_io how;
        how.append = append;
        const pid_t pid = spawn(prog, args, dir.path, dir / stdout_at, io / "err", how);
        run_result r;
        r.status = wait_for(pid);
        r.out = read_file(dir / stdout_at);
        r.err = read_file(io / "err");
        return r;
    }
};

// A value forgotten: the next argument, a recording or a file, would be
// taken for it (the first recording of a glob as the pattern, a recording
// as the folder). Refused before any work: status 2, the one line with its
// advice, nothing on standard output, no table, page, figure or MAT-file,
// every recording's bytes as they were. A recording is a name ending in
// .tok (any case, there or not), a file with the TOKEN magic, or a name
// without an extension whose .tok is there; a file is any other there is
// (but a folder). After "=" the value is the user's own: only --outdir's,
// which can't be a file, is looked at, and the page's and the table's,
// never a recording, as before.
TEST_F(Forgotten, AValueThatTakesAFileIsRefusedBeforeAnyWork)
{
    struct value_case {
        std::string prog;
        std::vector<std::string> args;
        const char *option, *value, *what;
    };
    const value_case cases[] = {
        {TARVEX,
         {"--changes=c.csv", "--subject", "study/P002/v1/L.tok", "study/P002/v2/L.tok"},
         "subject",
         "study/P002/v1/L.tok",
         "a recording"},
        {TARVEX, {"--svg", "--outdir", "study/x.tok", "study/P002/v1/L.tok"}, "outdir", "study/x.tok", "a recording"},
        {TARVEX, {"--svg", "--outdir", "study/x", "study/P002/v1/L"}, "outdir", "study/x", "a recording"},
        {TARVEX,
         {"--changes=c.csv", "--date-format", "study/P002/v1/L", "study/P002/v2/L"},
         "date-format",
         "study/P002/v1/L",
         "a recording"},
        {TARVEX, {"--changes=c.csv", "--criteria", "study/S03", "study/x"}, "criteria", "study/S03", "a recording"},
        {TARVEX, {"--changes=c.csv", "--shift", "notes.txt", "study/x"}, "shift", "notes.txt", "a file"},
        {TARVEX,
         {"--html=review/index.html", "--shift", "STUDY/P9/V1/R.TOK", "study/x"},
         "shift",
         "STUDY/P9/V1/R.TOK",
         "a recording"},
        {TARVEX,
         {"--jobs=2", "--csv", "--subject", "notes.txt", "--changes=c.csv", "study/x"},
         "subject",
         "notes.txt",
         "a file"},
        {TARVEX, {"--outdir=study/x.tok", "--svg", "study/x"}, "outdir", "study/x.tok", "a recording"},
        {TARVEX, {"--html=review/index.html", "--outdir=notes.txt", "study/x"}, "outdir", "notes.txt", "a file"},
        {TARVEX, {"--html", "study/x", "study/P002/v1/L"}, "html", "study/x", "a recording"},
        {TARVEX, {"--changes", "study/S03", "study/x"}, "changes", "study/S03", "a recording"},
        {PELLUX, {"--outdir", "study/x.tok", "study/P002/v1/L.tok"}, "outdir", "study/x.tok", "a recording"},
        {PELLUX, {"--outdir=study/x.tok", "study/P002/v1/L.tok"}, "outdir", "study/x.tok", "a recording"},
        {PELLUX, {"--outdir", "study/x", "study/P002/v1/L.tok"}, "outdir", "study/x", "a recording"},
        {PELLUX, {"-i", "--outdir", "notes.txt", "study/x.tok"}, "outdir", "notes.txt", "a file"},
    };
    const std::map<std::string, std::string> before = files();
    for (const value_case &c : cases) {
        const std::string prog = fs::path(c.prog).filename().string();
        std::string why = c.what;
        why += "; ";
        why += prog == "pellux" ? "give the folder, e.g. --outdir=mat" : advice.at(c.option);
        SCOPED_TRACE(prog + " " + c.option + " " + c.value);
        run_result r = run(c.prog, c.args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, prog + ": bad value for --" + c.option + ": " + c.value + " (" + why + ")\nTry '" + prog +
                             " --help'.\n");
        EXPECT_EQ(files(), before);
        EXPECT_EQ(listing(dir / "review"), std::vector<std::string>{});
    }
}

// What takes no file is a value: a pattern, a folder there is or one to be
// made (also named like a recording, after "="), a page or a table of a
// name of its own (a file there from an earlier run is replaced), a value
// after "=" that the user wrote as it is.
TEST_F(Forgotten, AValueThatTakesNoFileIsTaken)
{
    put_text("c.csv", "an earlier table\n");
    struct taken_case {
        std::vector<std::string> args;
        const char *written; // a file the run writes
    };
    const taken_case cases[] = {
        {{"--changes=c.csv", "--subject", "^study/([^/]+)/", "study/P002/v1/L", "study/P002/v2/L"}, "c.csv"},
        {{"--changes=c.csv", "--subject=study/P002/v1/L.tok", "study/P002/v1/L"}, "c.csv"},
        {{"--changes=c.csv", "--subject=.*\\.tok", "--shift", "4", "--criteria", "3,50", "study/x"}, "c.csv"},
        {{"--changes", "c.csv", "--date-format", "%Y-%m-%d", "study/x"}, "c.csv"},
        {{"--svg", "--outdir", "review", "study/x"}, "review/study/x.svg"},
        {{"--svg", "--outdir=figures.tok", "study/x"}, "figures.tok/study/x.svg"},
        {{"--html", "study/x.html", "--outdir", "review/figures", "study/x"}, "study/x.html"},
    };
    for (const taken_case &c : cases) {
        SCOPED_TRACE(c.written);
        fs::remove_all(dir / "review");
        fs::create_directories(dir / "review");
        run_result r = tarvex(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::exists(dir / c.written));
    }
    EXPECT_EQ(read_file(dir / "c.csv").rfind("subject,ear,", 0), 0u);
    run_result p = pellux({"--outdir", "review/mat", "study/x.tok"});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_TRUE(fs::exists(dir / "review/mat/study/x.mat"));
}

// Standard output sent into a file that the run would write as one of its
// outputs ("tarvex --csv --changes=study.csv > study.csv": the table would
// replace the CSV table the run printed there): refused before any work,
// one line that names both, status 2; the file keeps what it held (with
// ">>" a report of before), and nothing else is written. The page, the
// table of changes, and the figure of a file of the command line, by any
// path that leads to it.
TEST_F(Forgotten, AnOutputThatIsStandardOutputIsRefused)
{
    struct stdout_case {
        std::vector<std::string> args;
        const char *stdout_at;
        bool append;
        const char *line; // after "standard output is "
    };
    const stdout_case cases[] = {
        {{"--csv", "--changes=study.csv", "study/x"}, "study.csv", false, "study.csv, the table of changes"},
        {{"--csv", "--html=study.csv", "study/x"}, "study.csv", false, "study.csv, the review page"},
        {{"--csv", "--changes=./review/../study.csv", "--html=review/index.html", "study/x"},
         "study.csv",
         true,
         "./review/../study.csv, the table of changes"},
        {{"--svg", "study/x"}, "study/x.svg", false, "study/x.svg, the figure of study/x"},
        // The first file whose figure it would be is named.
        {{"--svg", "study/x", "study/P002/v1/L.tok"}, "study/x.svg", false, "study/x.svg, the figure of study/x"},
        {{"--jobs=2", "--svg", "study/P002/v1/L.tok", "--", "study/x"},
         "study/x.svg",
         true,
         "study/x.svg, the figure of study/x"},
        {{"--html=review/index.html", "--outdir=review/figures", "study/P002/v1/L.tok"},
         "review/figures/study/P002/v1/L.svg",
         true,
         "review/figures/study/P002/v1/L.svg, the figure of study/P002/v1/L.tok"},
    };
    for (const stdout_case &c : cases) {
        SCOPED_TRACE(c.stdout_at);
        // The shell makes the file before the run: empty for ">", a report
        // of before for ">>".
        const std::string held = c.append ? "a report of before\n" : "";
        put_text(c.stdout_at, held);
        const std::map<std::string, std::string> before = files();
        run_result r = run_into(TARVEX, c.args, c.stdout_at, c.append);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, held);
        EXPECT_EQ(r.err, std::string("tarvex: standard output is ") + c.line + "; give one of them another name\n");
        EXPECT_EQ(files(), before);
        fs::remove(dir / c.stdout_at);
    }
    // Standard output that is none of the run's outputs: a file of its
    // own, /dev/null, a pipe.
    const std::vector<std::string> outputs = {"--csv", "--changes=c.csv", "--html=review/index.html", "--svg",
                                              "study/x"};
    run_result own = run_into(TARVEX, outputs, "study.csv", false);
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out.rfind("file,", 0), 0u);
    for (const char *sh : {"exec \"$0\" \"$@\" > /dev/null", "exec \"$0\" \"$@\" | cat"}) {
        std::vector<std::string> args = {"-c", sh, TARVEX};
        args.insert(args.end(), outputs.begin(), outputs.end());
        run_result r = run("/bin/sh", args, dir.path);
        EXPECT_EQ(r.status, 0) << sh << ": " << r.err;
        EXPECT_EQ(r.err, "") << sh;
    }
    EXPECT_TRUE(fs::exists(dir / "c.csv"));
    EXPECT_TRUE(fs::exists(dir / "study/x.svg"));
}

// A figure of a file from a list is known only as the list is read: when
// it is standard output's file it is not written (its line, status 1, as a
// figure that would replace the page), the report goes on into that file
// and the page counts the figure not written; the other figures are
// written. The same with files analysed at once, and where the figure's
// place is a symbolic link to standard output's file under another name
// (the link stays).
TEST_F(Forgotten, AFigureOfAListedFileIsNotWrittenOverStandardOutput)
{
    put_text("list", "study/P002/v1/L.tok\nstudy/x\n");
    const std::string reports = report({"study/P002/v1/L.tok", "study/x"}) + "\n";
    struct place {
        const char *stdout_at; // standard output's file
        bool linked;           // study/x.svg a symbolic link to it
    };
    for (const place p : {place{"study/x.svg", false}, place{"out.txt", true}})
        for (const char *jobs : {"--jobs=1", "--jobs=2"}) {
            SCOPED_TRACE(std::string(p.stdout_at) + " " + jobs);
            if (p.linked)
                fs::create_symlink("../out.txt", dir / "study/x.svg");
            run_result r =
                run_into(TARVEX, {jobs, "--html=review/index.html", "--files-from=list"}, p.stdout_at, false);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, reports);
            EXPECT_EQ(r.err, "can't write study/x.svg: it would replace standard output\n");
            EXPECT_NE(read_file(dir / "review/index.html")
                          .find("2 recordings analysed, 0 refused or missing, 1 figure not written (it would replace "
                                "standard output)"),
                      std::string::npos);
            EXPECT_EQ(read_file(dir / "study/P002/v1/L.svg").rfind("<?xml", 0), 0u);
            fs::remove(dir / "study/P002/v1/L.svg");
            EXPECT_EQ(fs::is_symlink(dir / "study/x.svg"), p.linked);
            fs::remove(dir / "study/x.svg");
        }
}

// pellux writes its log to standard output: a MAT-file that would be that
// file is refused as a file is, in pellux's manner ("File NAME: ..."),
// and the next file follows; the log keeps every line.
TEST_F(Forgotten, PelluxWritesNoMatFileOverStandardOutput)
{
    struct mat_case {
        std::vector<std::string> args;
        const char *stdout_at, *other_mat;
    };
    const mat_case cases[] = {
        {{"study/x.tok", "study/P002/v1/L.tok"}, "study/x.mat", "study/P002/v1/L.mat"},
        {{"--outdir=mat", "study/x.tok", "study/P002/v1/L.tok"}, "mat/study/x.mat", "mat/study/P002/v1/L.mat"},
    };
    for (const mat_case &c : cases) {
        SCOPED_TRACE(c.stdout_at);
        put_text(c.stdout_at, "");
        run_result r = run_into(PELLUX, c.args, c.stdout_at, false);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "File study/x.tok: Output would replace standard output\n"
                         "File study/P002/v1/L.tok: ntok=3, size=512, rate=25000\n\n");
        EXPECT_EQ(r.err, "pellux: 1 of 2 files not converted\n");
        // A Level 4 MAT-file: a header of five 32-bit fields, then the
        // first record's name.
        EXPECT_EQ(read_file(dir / c.other_mat).substr(20, 10), std::string("TEOAE_TOK\0", 10));
    }
}

} // namespace
