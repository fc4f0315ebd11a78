// tarvex through its built program: usage, options, file names, the patient
// lines, the rate, zero padding and the refusals of bad files.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "newext.h"
#include "program_folder.h"
#include "run.h"
#include "token.h"
#include "tokwrite.h"

namespace {

const std::string DEFAULT_HEADER = "            ALL   0.50   1.00   2.00   4.00  kHz\n";

// The line that ends a run in which n of the m files taken up were not
// analysed.
std::string not_analysed(int n, int m)
{
    return "tarvex: " + std::to_string(n) + " of " + std::to_string(m) + " files not analysed\n";
}

// A short recording: 256 points at 25 kHz, runs of cars 1, 2 and 3 in
// blocks 5, 6 and 7.
class Tarvex : public program_folder {
protected:
    using program_folder::put;
    void put(const std::string &name, const tok_layout &s) { put(name, tok_bytes(s)); }
};

// The whole output of tarvex for a file x.tok with these bytes, alone in
// its own directory, so that outputs of different files can be compared.
run_result report_of(const std::vector<uint8_t> &bytes, const std::vector<std::string> &opts = {})
{
    temp_dir d;
    EXPECT_TRUE(write_file(d / "x.tok", bytes));
    std::vector<std::string> args = opts;
    args.push_back("x");
    return run(TARVEX_BIN, args, d.path);
}

// Values on each header line ("ALL", the centres, "kHz"), in order.
std::vector<int> header_columns(const std::string &out)
{
    std::vector<int> cols;
    for (const std::string &l : split_lines(out)) {
        if (l.rfind("            ALL", 0) != 0)
            continue;
        int n = 0;
        for (size_t i = 0; i < l.size(); i++)
            if (l[i] == '.')
                n++;
        cols.push_back(n);
    }
    return cols;
}

// The texts both programs print without arguments (their usage, kept word
// for word: scripts read it) and for --help, byte for byte as the golden
// files in tests/data/usage hold them; nothing on standard error.
TEST(Usage, TextsAreTheGoldenFiles)
{
    struct usage_case {
        std::string prog;
        std::vector<std::string> args;
        const char *golden;
    };
    const usage_case cases[] = {
        {TARVEX_BIN, {}, "tarvex.usage.txt"},
        {TARVEX_BIN, {"--help"}, "tarvex.help.txt"},
        {PELLUX_BIN, {}, "pellux.usage.txt"},
        {PELLUX_BIN, {"--help"}, "pellux.help.txt"},
    };
    for (const usage_case &c : cases) {
        run_result r = run(c.prog, c.args);
        EXPECT_EQ(r.status, 0) << c.golden;
        EXPECT_EQ(r.err, "") << c.golden;
        EXPECT_EQ(r.out, read_file(std::string(TESTDATA_DIR) + "/usage/" + c.golden)) << c.golden;
    }
    // The 1-kHz table has five bands: --help says so; the usage text keeps
    // its own words.
    EXPECT_NE(read_file(std::string(TESTDATA_DIR) + "/usage/tarvex.help.txt").find("use five 1-kHz bands"),
              std::string::npos);
}

TEST(TarvexUsage, OptionsAlonePrintOnlyANewline)
{
    for (std::vector<std::string> args : {std::vector<std::string>{"-c"}, {"-"}, {"-c", "-r", "-i", "-x"}}) {
        run_result r = run(TARVEX_BIN, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "\n");
        const std::string &last = args.back();
        EXPECT_EQ(r.err, last == "-c" ? "" : "tarvex: option " + last + " ignored (unknown; see tarvex --help)\n");
    }
}

TEST_F(Tarvex, OptionsActOnLaterFilesOnly)
{
    put("f1.tok", teoae_recording(256));
    put("f2.tok", teoae_recording(256));
    run_result both = tarvex({"f1", "-c", "f2", "-k"});
    run_result first = tarvex({"f1"});
    run_result second = tarvex({"-c", "f2"});
    ASSERT_EQ(both.status, 0);
    EXPECT_EQ(both.err, "tarvex: option -k after the last file changes nothing\n");
    EXPECT_EQ(header_columns(both.out), (std::vector<int>{4, 12}));
    EXPECT_NE(both.out.find("\nData file: f1.tok\n" + DEFAULT_HEADER), std::string::npos);
    // f1's report exactly as alone, then f2's as with -c alone; the -k at
    // the end reaches no file, and a line says so.
    ASSERT_EQ(first.out.back(), '\n');
    EXPECT_EQ(both.out, first.out.substr(0, first.out.size() - 1) + second.out);
}

struct option_case {
    std::vector<std::string> given;
    std::vector<std::string> same_as;
    // The arguments named on standard error as unknown, once each.
    std::vector<std::string> named = {};
};

void PrintTo(const option_case &c, std::ostream *os)
{
    for (const std::string &a : c.given)
        *os << a << ' ';
    *os << "like";
    for (const std::string &a : c.same_as)
        *os << ' ' << a;
}

class OptionLetters : public Tarvex, public ::testing::WithParamInterface<option_case> {};

TEST_P(OptionLetters, OnlyTheSecondCharacterCounts)
{
    const option_case &oc = GetParam();
    put("f.tok", teoae_recording(256));
    // A file named like an option argument is never opened.
    put("-data.tok", teoae_recording(256));
    put("-.tok", teoae_recording(256));
    std::vector<std::string> a = oc.given, b = oc.same_as;
    a.push_back("f");
    b.push_back("f");
    run_result ra = tarvex(a), rb = tarvex(b);
    EXPECT_EQ(ra.status, 0);
    std::string named;
    for (const std::string &n : oc.named)
        named += "tarvex: option " + n + " ignored (unknown; see tarvex --help)\n";
    EXPECT_EQ(ra.err, named);
    EXPECT_EQ(ra.out, rb.out);
}

INSTANTIATE_TEST_SUITE_P(
    Args, OptionLetters,
    ::testing::Values(option_case{{"-cr"}, {"-c"}}, option_case{{"-rc"}, {"-r"}}, option_case{{"-ixyz"}, {"-i"}},
                      option_case{{"-c", "-c", "-c"}, {"-c"}}, option_case{{"-"}, {}, {"-"}},
                      option_case{{"-x"}, {}, {"-x"}}, option_case{{"-o"}, {}, {"-o"}},
                      option_case{{"-C"}, {}, {"-C"}}, option_case{{"-data"}, {}, {"-data"}}, option_case{{"--"}, {}},
                      option_case{{"-", "-x", "-data", "-x", "-c", "-"}, {"-c"}, {"-", "-x", "-data"}}));

TEST_F(Tarvex, OptionsChangeTheReport)
{
    // The counterpart of the table above: the options themselves are not
    // inert, so its equalities mean something.
    put("f.tok", teoae_recording(256));
    run_result plain = tarvex({"f"});
    run_result c = tarvex({"-c", "f"});
    run_result cr = tarvex({"-cr", "f"});
    run_result c_r = tarvex({"-c", "-r", "f"});
    run_result i = tarvex({"-i", "f"});
    EXPECT_EQ(header_columns(plain.out), std::vector<int>{4});
    EXPECT_EQ(header_columns(c.out), std::vector<int>{12});
    EXPECT_EQ(header_columns(cr.out), std::vector<int>{12});
    // "-cr" leaves -r off: levels stay per cycle.
    EXPECT_NE(cr.out.find("dB Lps"), std::string::npos);
    EXPECT_EQ(cr.out.find("dB SPL"), std::string::npos);
    EXPECT_NE(c_r.out.find("dB SPL"), std::string::npos);
    EXPECT_EQ(c_r.out.find("dB Lps"), std::string::npos);
    EXPECT_EQ(i.out.rfind("patient name: ", 0), 0u);
    EXPECT_EQ(plain.out.find("patient name"), std::string::npos);
}

// An option given 65,536 times (or more) is still on: the counters stop at
// the top of their range instead of wrapping back to zero.
TEST_F(Tarvex, OptionCountersDoNotWrap)
{
    put("f.tok", teoae_recording(256));
    std::vector<std::string> args(65537, "-c");
    args.push_back("f");
    run_result r = tarvex(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, tarvex({"-c", "f"}).out);
}

TEST_F(Tarvex, HelpVersionAndEndOfOptions)
{
    put("f.tok", teoae_recording(256));
    // --help, wherever it stands, prints the usage lines and then every
    // option, and analyses nothing.
    const std::string usage_lines = "usage:\n    tarvex [-option] file ...\n";
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"-c", "--help", "f"}, {"f", "--help", "--version"}}) {
        run_result r = tarvex(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(usage_lines, 0), 0u) << r.out;
        for (const char *opt : {"-a", "-c", "-i", "-k", "-r", "-s", "--csv", "--svg", "--html", "--outdir",
                                "--files-from", "--files0-from", "--", "--help", "--version"}) {
            const std::string at = std::string("\n    ") + opt;
            EXPECT_TRUE(r.out.find(at + " ") != std::string::npos || r.out.find(at + "=") != std::string::npos) << opt;
        }
        EXPECT_EQ(r.out.find("Data file:"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    run_result v = tarvex({"--version", "--help"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("tarvex ") + TEOAE_VERSION + "\n");
    EXPECT_EQ(v.err, "");

    // After "--" every argument is a file, even one that begins with "-";
    // options before it still count.
    put("-x.tok", teoae_recording(256));
    run_result r = tarvex({"-c", "--", "-x.tok", "--help", "-r"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "can't open --help.tok\ncan't open -r.tok\n" + not_analysed(2, 3));
    std::string alone = tarvex({"-c", "f"}).out;
    EXPECT_EQ(r.out, "\nData file: -x.tok\n" + alone.substr(std::string("\nData file: f.tok\n").size()));
}

// The two ears of one subject named apart by a dot are two recordings; a
// recording named like their common stem is not touched.
TEST_F(Tarvex, DottedNamesAreAnalysedAsGiven)
{
    tok_layout left = teoae_recording(256), right = teoae_recording(256), stem = teoae_recording(256);
    left.ear = 'L';
    right.ear = 'R';
    right.patient_last = "Roe";
    stem.patient_last = "Stem";
    put("sub01.L.tok", left);
    put("sub01.R.tok", right);
    put("sub01.tok", stem);
    run_result r = tarvex({"-i", "sub01.L.tok", "sub01.R.tok"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("ear: Left\n"), std::string::npos);
    EXPECT_NE(r.out.find("ear: Right\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nData file: sub01.L.tok\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nData file: sub01.R.tok\n"), std::string::npos);
    EXPECT_NE(r.out.find("patient name: Roe, "), std::string::npos);
    EXPECT_EQ(r.out.find("Stem"), std::string::npos);
    EXPECT_EQ(r.out.find("sub01.tok"), std::string::npos);
}

// tarvex run by /bin/sh after script (a redirection, a limit), with the
// descriptors 3 to 5 that the runner leaves open closed first.
run_result tarvex_after(const std::string &script, const std::vector<std::string> &args, const std::string &cwd)
{
    std::vector<std::string> a = {"-c", "exec 3<&- 4<&- 5<&-; " + script + "; exec \"$0\" \"$@\"", TARVEX_BIN};
    a.insert(a.end(), args.begin(), args.end());
    return run("/bin/sh", a, cwd);
}

// A report that does not arrive whole is no success: one line on standard
// error and status 1, for the usage text too.
TEST_F(Tarvex, StandardOutputThatFails)
{
    put("f.tok", teoae_recording(256));
    const std::string full = "tarvex: can't write standard output: No space left on device\n";
    for (std::vector<std::string> args :
         {std::vector<std::string>{"f"}, {"-i", "-s", "f", "gone", "f"}, {}, {"--help"}, {"--version"}}) {
        run_result r = tarvex_after("exec >/dev/full", args, dir.path);
        EXPECT_EQ(r.status, 1) << args.size();
        // A missing file makes 2, but the failed output wins.
        EXPECT_EQ(r.err, (args.size() == 5 ? "can't open gone.tok\n" + not_analysed(1, 3) : "") + full) << args.size();
    }

    // A file-size limit on the redirected report: the report stops where
    // the limit falls, and the run says so. (A soft limit, as
    // StagedOutput.FileSizeLimit sets it.)
    std::vector<std::string> many = {"-i", "-s", "-c"};
    for (int i = 0; i < 20; i++)
        many.push_back("f");
    run_result r = tarvex_after("ulimit -S -f 1; exec >report", many, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarvex: can't write standard output: File too large\n");
    std::string report = read_file(dir / "report");
    EXPECT_LE(report.size(), 1024u);
    EXPECT_EQ(tarvex(many).out.rfind(report, 0), 0u);

    // A reader that stops early ends the run quietly, as a closed pipe does.
    many.resize(3);
    for (int i = 0; i < 200; i++)
        many.push_back("f");
    r = tarvex_after("{ \"$0\" \"$@\" 2>err; echo $? >status; } | head -3; exit 0", many, dir.path);
    EXPECT_EQ(r.out, "patient name: Doe, Jane\near: Left\ncomment: synthetic TEOAE recording\n");
    EXPECT_EQ(read_file(dir / "err"), "");
    EXPECT_EQ(read_file(dir / "status"), std::to_string(128 + SIGPIPE) + "\n");
}

struct name_case {
    const char *arg;
    const char *name;  // what the argument becomes
    const char *decoy; // what cutting the file name at its first "." would give
};

// Only the last extension of the file name is replaced; a leading dot
// belongs to the name, and directory parts stay as they are.
const name_case name_cases[] = {
    {"data", "data.tok", ""},
    {"data.dat", "data.tok", ""},
    {"S01.tok", "S01.tok", ""},
    {"sub01.L.tok", "sub01.L.tok", "sub01.tok"},
    {"sub01.L.dat", "sub01.L.tok", "sub01.tok"},
    {"my.data.dat", "my.data.tok", "my.tok"},
    {"v1.2_sub02.tok", "v1.2_sub02.tok", "v1.tok"},
    {"2024.03.01_S01.tok", "2024.03.01_S01.tok", "2024.tok"},
    {"./data", "./data.tok", ".tok"},
    {"run.2/S01", "run.2/S01.tok", "run.tok"},
    {".hidden", ".hidden.tok", ".tok"},
    {"dir/.S01.tok", "dir/.S01.tok", "dir/.tok"},
    {"S01.", "S01.tok", ""},
    {"../w/x.y/data.a.b", "../w/x.y/data.a.tok", "../w/x.y/data.tok"},
};

TEST(Newext, ReplacesOnlyTheLastExtensionOfTheFileName)
{
    for (const name_case &nc : name_cases) {
        std::string p = nc.arg;
        newext(p, "tok");
        EXPECT_EQ(p, nc.name) << nc.arg;
    }
    struct {
        const char *in, *ext, *out;
    } more[] = {
        {"sub01.L.tok", "mat", "sub01.L.mat"},
        {"x.tok", "tok", "x.tok"},
        {"dir/.x", "tok", "dir/.x.tok"},
        {"a.b/c", "mat", "a.b/c.mat"},
        {"/abs/p.q/r.s", "mat", "/abs/p.q/r.mat"},
        {"", "tok", ".tok"},
        {"d.d/", "tok", "d.d/.tok"},
        {"S01.tok", "svg", "S01.svg"},
    };
    for (const auto &m : more) {
        std::string p = m.in;
        newext(p, m.ext);
        EXPECT_EQ(p, m.out) << m.in;
    }
}

void PrintTo(const name_case &c, std::ostream *os)
{
    *os << c.arg;
}

class FileNames : public Tarvex, public ::testing::WithParamInterface<name_case> {};

TEST_P(FileNames, ArgumentOpensTheFileWithItsNewExtension)
{
    const name_case &nc = GetParam();
    std::filesystem::create_directories(std::filesystem::path(dir.path) / "w");
    std::string base = nc.arg[0] == '.' && nc.arg[1] == '.' ? "w" : "";
    auto in_base = [&](const std::string &n) { return base.empty() ? n : base + "/" + n; };
    // The decoy is a good file: opening it instead would print a report.
    if (*nc.decoy)
        put(in_base(nc.decoy), teoae_recording(256));

    run_result absent = run(TARVEX_BIN, {nc.arg}, base.empty() ? dir.path : dir / base);
    EXPECT_EQ(absent.status, 2);
    EXPECT_EQ(absent.err, std::string("can't open ") + nc.name + "\n" + not_analysed(1, 1));
    EXPECT_EQ(absent.out, "\n");

    put(in_base(nc.name), teoae_recording(256));
    run_result present = run(TARVEX_BIN, {nc.arg}, base.empty() ? dir.path : dir / base);
    EXPECT_EQ(present.status, 0);
    EXPECT_EQ(present.err, "");
    EXPECT_EQ(present.out.rfind(std::string("\nData file: ") + nc.name + "\n" + DEFAULT_HEADER, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, FileNames, ::testing::ValuesIn(name_cases));

TEST_F(Tarvex, LongPathIsServed)
{
    std::string path;
    for (int d = 0; d < 6; d++)
        path += std::string(50, static_cast<char>('a' + d)) + ".d/";
    path += std::string(200, 'f');
    ASSERT_GT(path.size(), 500u);
    put(path + ".tok", teoae_recording(256));
    put("short.tok", teoae_recording(256));
    run_result r = tarvex({path + ".dat", "short"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    run_result s = tarvex({"short"});
    // The long file's report is that of an identical short one.
    const std::string head = "\nData file: short.tok\n";
    ASSERT_EQ(s.out.rfind(head, 0), 0u);
    std::string report = s.out.substr(head.size(), s.out.size() - head.size() - 1);
    EXPECT_EQ(r.out, "\nData file: " + path + ".tok\n" + report + head + report + "\n");

    run_result missing = tarvex({path + "x"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "can't open " + path + "x.tok\n" + not_analysed(1, 1));
}

TEST_F(Tarvex, CantOpenGoesOnWithTheNextArgument)
{
    put("good.tok", teoae_recording(256));
    put("data", teoae_recording(256)); // the argument itself exists, data.tok does not
    run_result r = tarvex({"data", "-c", "good", "gone.x", "good"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "can't open data.tok\ncan't open gone.tok\n" + not_analysed(2, 4));
    run_result c = tarvex({"-c", "good"});
    ASSERT_EQ(c.out.back(), '\n');
    EXPECT_EQ(r.out, c.out.substr(0, c.out.size() - 1) + c.out);
}

// Patient lines.

tok_layout info_recording()
{
    tok_layout s = teoae_recording(256);
    s.patient_last = "Doe";
    s.patient_first = "Jane";
    s.ear = 'L';
    s.comment = "left ear, second try";
    s.test_date = "2026-12-14";
    s.test_time = 60;
    s.accepted = "accepted";
    s.sets_sweeps = "2 x 260";
    s.target_level = 0.02f;
    s.noise_limit = 2.0f;
    s.stability = 95.5f;
    s.stim_mode = 1;
    s.cars[0].atten = 1250;
    s.cars[0].name = "stimulus";
    s.cars[1].atten = -300;
    s.cars[1].name = "response A";
    return s;
}

const std::string INFO = "patient name: Doe, Jane\n"
                         "ear: Left\n"
                         "comment: left ear, second try\n"
                         "date: 2026-12-14\n"
                         "Test Time: 60 sec\n"
                         "Accepted: accepted\n"
                         "Sets x Sweeps: 2 x 260\n"
                         "Target Level=60.0 dB   20.0 mPa\n"
                         "Noise:  Limit=2.0mPa    40.0 dB pSPL\n"
                         "Stimulus:  Stability=95.5%  Mode=1\n"
                         "Attenuation=12.500000 dB  Name=stimulus\n";

TEST_F(Tarvex, PatientLinesComeBeforeTheDataFileLine)
{
    put("p.tok", info_recording());
    run_result r = tarvex({"-i", "p"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(INFO + "\nData file: p.tok\n" + DEFAULT_HEADER, 0), 0u) << r.out;
    // Once per file, for every file after -i.
    run_result two = tarvex({"p", "-i", "p", "p"});
    size_t count = 0;
    for (size_t at = two.out.find(INFO); at != std::string::npos; at = two.out.find(INFO, at + 1))
        count++;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(two.out.rfind("\nData file: p.tok\n", 0), 0u);
}

struct number_case {
    float target, noise, stability;
    const char *line8, *line9, *line10;
};

void PrintTo(const number_case &c, std::ostream *os)
{
    *os << c.target << ' ' << c.noise << ' ' << c.stability;
}

class InfoNumbers : public Tarvex, public ::testing::WithParamInterface<number_case> {};

TEST_P(InfoNumbers, LevelsAndStability)
{
    const number_case &nc = GetParam();
    tok_layout s = info_recording();
    s.target_level = nc.target;
    s.noise_limit = nc.noise;
    s.stability = nc.stability;
    put("p.tok", s);
    std::vector<std::string> out = split_lines(tarvex({"-i", "p"}).out);
    ASSERT_GE(out.size(), 11u);
    EXPECT_EQ(out[7], nc.line8);
    EXPECT_EQ(out[8], nc.line9);
    EXPECT_EQ(out[9], nc.line10);
}

INSTANTIATE_TEST_SUITE_P(
    Values, InfoNumbers,
    ::testing::Values(number_case{0.02f, 2.0f, 95.5f, "Target Level=60.0 dB   20.0 mPa",
                                  "Noise:  Limit=2.0mPa    40.0 dB pSPL", "Stimulus:  Stability=95.5%  Mode=1"},
                      number_case{0.2f, 0.2f, 5.0f, "Target Level=80.0 dB   200.0 mPa",
                                  "Noise:  Limit=0.2mPa    20.0 dB pSPL", "Stimulus:  Stability= 5.0%  Mode=1"},
                      number_case{0.002f, 20.0f, 100.0f, "Target Level=40.0 dB   2.0 mPa",
                                  "Noise:  Limit=20.0mPa    60.0 dB pSPL", "Stimulus:  Stability=100.0%  Mode=1"},
                      number_case{0.0f, 0.0f, 0.0f, "Target Level=-inf dB   0.0 mPa",
                                  "Noise:  Limit=0.0mPa    -inf dB pSPL", "Stimulus:  Stability= 0.0%  Mode=1"}));

TEST_F(Tarvex, EarIsLeftOnlyForL)
{
    const std::pair<char, const char *> ears[] = {
        {'L', "ear: Left"}, {'R', "ear: Right"}, {'l', "ear: Right"}, {'\0', "ear: Right"}, {'X', "ear: Right"}};
    for (const auto &[ear, line] : ears) {
        tok_layout s = info_recording();
        s.ear = ear;
        put("p.tok", s);
        std::vector<std::string> out = split_lines(tarvex({"-i", "p"}).out);
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[1], line) << int(ear);
    }
}

TEST_F(Tarvex, FullTextFieldsStopAtTheirSpace)
{
    // Every text fills its space without a NUL; the bytes after each are
    // printable, so running past a field would show.
    tok_layout s = info_recording();
    s.comment = std::string(82, 'c');
    s.patient_last = std::string(13, 'L');
    s.patient_first = std::string(12, 'F');
    s.ear = 'L'; // right after the first name
    s.test_time = 0x4545;
    s.test_date = std::string(16, 'D');
    s.accepted = std::string(16, 'A');
    s.sets_sweeps = std::string(16, 'S');
    s.stim_mode = 0x4242; // "BB" right after sets_sweeps
    s.cars[0].name = std::string(124, 'N');
    s.cars[0].win_start = 0x5757; // "WW" right after the car name
    s.cars[0].win_end = 0x5757;
    put("p.tok", s);
    std::vector<std::string> out = split_lines(tarvex({"-i", "p"}).out);
    ASSERT_GE(out.size(), 11u);
    EXPECT_EQ(out[0], "patient name: " + std::string(13, 'L') + ", " + std::string(12, 'F'));
    EXPECT_EQ(out[1], "ear: Left");
    EXPECT_EQ(out[2], "comment: " + std::string(82, 'c'));
    EXPECT_EQ(out[3], "date: " + std::string(16, 'D'));
    EXPECT_EQ(out[4], "Test Time: 17733 sec");
    EXPECT_EQ(out[5], "Accepted: " + std::string(16, 'A'));
    EXPECT_EQ(out[6], "Sets x Sweeps: " + std::string(16, 'S'));
    EXPECT_EQ(out[9], "Stimulus:  Stability=95.5%  Mode=16962");
    EXPECT_EQ(out[10], "Attenuation=12.500000 dB  Name=" + std::string(124, 'N'));
}

TEST_F(Tarvex, AttenuationLineShowsThePreloadedCar)
{
    const std::pair<int16_t, const char *> cases[] = {
        {1, "Attenuation=12.500000 dB  Name=stimulus"},
        {2, "Attenuation=-3.000000 dB  Name=response A"},
        {0, "Attenuation=0.000000 dB  Name="},
        {-1, "Attenuation=0.000000 dB  Name="},
    };
    for (const auto &[preload, line] : cases) {
        tok_layout s = info_recording();
        s.preload_car = preload;
        put("p.tok", s);
        run_result r = tarvex({"-i", "p"});
        std::vector<std::string> out = split_lines(r.out);
        ASSERT_GE(out.size(), 11u);
        EXPECT_EQ(out[10], line) << preload;
        // The loads do not depend on the preload: the report is the same.
        EXPECT_EQ(r.out.substr(r.out.find("\nData file:")), tarvex({"p"}).out) << preload;
    }
}

// Rate: rate_mant * 10^rate_exp for a positive exponent, rate_mant alone
// otherwise, in 32-bit arithmetic that wraps; not positive is refused.

struct rate_case {
    int16_t mant, exp;
    int cls; // 0: refused; otherwise files of one class give one report
};

TEST(TarvexRate, SameRateSameReport)
{
    const rate_case cases[] = {
        {25, 3, 1},     {25000, 0, 1}, {2500, 1, 1},    {250, 2, 1},              // 25 kHz
        {25, 0, 2},     {25, -1, 2},   {25, -32768, 2},                           // 25 Hz
        {1, 10, 3},     {10, 9, 3},                                               // 10^10 wraps to 1410065408
        {0, 3, 0},      {-25, 3, 0},   {-25, 0, 0},     {-25, -1, 0}, {25, 9, 0}, // 25 * 10^9 wraps to -769803776
        {25, 32, 0},                                                              // 2^32 divides 10^32: wraps to 0
        {1, 31, 0},                                                               // wraps to -2^31
        {25, 32767, 0},
    };
    std::vector<std::string> out_of_class(4);
    for (const rate_case &rc : cases) {
        tok_layout s = teoae_recording(256);
        s.rate_mant = rc.mant;
        s.rate_exp = rc.exp;
        run_result r = report_of(tok_bytes(s));
        std::string what = std::to_string(rc.mant) + " x 10^" + std::to_string(rc.exp);
        if (rc.cls == 0) {
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_EQ(r.err, "can't analyse x.tok: bad sample rate\n" + not_analysed(1, 1)) << what;
            EXPECT_EQ(r.out, "\n") << what;
            continue;
        }
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(header_columns(r.out), std::vector<int>{4}) << what;
        std::string &seen = out_of_class[static_cast<size_t>(rc.cls)];
        if (seen.empty())
            seen = r.out;
        else
            EXPECT_EQ(r.out, seen) << what;
    }
    // Different rates put the bands on different bins.
    EXPECT_NE(out_of_class[1], out_of_class[2]);
    EXPECT_NE(out_of_class[1], out_of_class[3]);
    EXPECT_NE(out_of_class[2], out_of_class[3]);
}

// Zero padding: whatever the file holds after the npts-th sample of a run,
// the report sees zeros there.

std::vector<uint8_t> with_padding(const tok_layout &s, uint8_t fill)
{
    std::vector<uint8_t> bytes = tok_bytes(s);
    size_t npts = static_cast<size_t>(*s.npts);
    size_t run_bytes = tok_buffer_len(static_cast<int>(npts)) * 2;
    for (size_t c = 0; c < 3; c++) {
        size_t rec = (static_cast<size_t>(s.hitch_base) + 2 + c) * TOK_BLOCK;
        size_t at = static_cast<size_t>(le::get_i32(bytes, rec + car::data_block)) * TOK_BLOCK;
        for (size_t i = at + 2 * npts; i < at + run_bytes; i++)
            bytes[i] = fill;
    }
    return bytes;
}

TEST(TarvexPadding, ValuesAfterNptsAreZero)
{
    for (int npts : {100, 129, 257, 300, 1000}) {
        tok_layout s = teoae_recording(npts);
        run_result clean = report_of(tok_bytes(s));
        run_result noisy = report_of(with_padding(s, 0x5C));
        ASSERT_EQ(clean.status, 0) << npts;
        ASSERT_EQ(header_columns(clean.out), std::vector<int>{4}) << npts;
        EXPECT_EQ(noisy.out, clean.out) << npts;

        // Control: the last sample of each car does count.
        for (tok_car &c : s.cars)
            c.samples.back() = 20000;
        EXPECT_NE(report_of(tok_bytes(s)).out, clean.out) << npts;
    }
}

TEST(TarvexPadding, UnpaddedLastRunIsWhole)
{
    tok_layout s = teoae_recording(300);
    run_result padded = report_of(tok_bytes(s));
    s.pad_last = false;
    std::vector<uint8_t> bytes = tok_bytes(s);
    ASSERT_EQ(bytes.size() % TOK_BLOCK, 600u - 512u);
    run_result cut = report_of(bytes);
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err, "");
    EXPECT_EQ(cut.out, padded.out);
}

TEST(TarvexPadding, LargestFile)
{
    run_result r = report_of(tok_bytes(teoae_recording(4096)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("\nData file: x.tok\n" + DEFAULT_HEADER, 0), 0u);
    EXPECT_EQ(split_lines(r.out).size(), 11u); // empty, file, header, 7 rows, empty
}

// Refusals: one line on standard error, then the next argument.

struct refusal_case {
    const char *what;
    std::vector<uint8_t> (*bytes)();
    const char *reason;
    bool late; // decided after the loads: the "Data file:" line is printed
};

tok_layout base()
{
    return teoae_recording(256);
}

// The bytes of base() with f's changes.
template <class F>
std::vector<uint8_t> edited(F f)
{
    tok_layout s = base();
    f(s);
    return tok_bytes(s);
}

std::vector<uint8_t> cut(tok_layout s, size_t len)
{
    std::vector<uint8_t> b = tok_bytes(s);
    b.resize(len);
    return b;
}

const refusal_case refusals[] = {
    {"magic 0", [] { return edited([](tok_layout &s) { s.magic = 0; }); }, "not a TOKEN file", false},
    {"magic +32000", [] { return edited([](tok_layout &s) { s.magic = 32000; }); }, "not a TOKEN file", false},
    {"empty file", [] { return std::vector<uint8_t>{}; }, "not a TOKEN file", false},
    {"wrong magic, too many points, 2 cars, rate 0",
     [] {
         return edited([](tok_layout &s) {
             s.magic = 0;
             s.npts = 5000;
             s.ntok = 2;
             s.rate_mant = 0;
         });
     },
     "not a TOKEN file", false},
    {"header cut after the magic", [] { return cut(base(), 200); }, "truncated", false},
    {"header cut by one byte", [] { return cut(base(), 511); }, "truncated", false},
    {"hitch cut by one byte", [] { return cut(base(), 512 + 225); }, "truncated", false},
    {"hitch missing", [] { return cut(base(), 512); }, "truncated", false},
    {"hitch at a negative block",
     [] {
         std::vector<uint8_t> b = tok_bytes(base());
         le::put_i16(b, hdr::hitch_base, -2);
         return b;
     },
     "truncated", false},
    {"hitch beyond the end",
     [] {
         tok_layout s = base();
         s.hitch_base = 100;
         return cut(s, 3 * 512);
     },
     "truncated", false},
    {"hitch cut, too many points, 2 cars",
     [] {
         tok_layout s = base();
         s.npts = 5000;
         s.ntok = 2;
         return cut(s, 512 + 100);
     },
     "truncated", false},
    {"npts 4097", [] { return edited([](tok_layout &s) { s.npts = 4097; }); }, "too many points", false},
    {"npts 32767, 2 cars, rate 0",
     [] {
         return edited([](tok_layout &s) {
             s.npts = 32767;
             s.ntok = 2;
             s.rate_mant = 0;
         });
     },
     "too many points", false},
    {"npts 1", [] { return edited([](tok_layout &s) { s.npts = 1; }); }, "too few points", false},
    {"npts 0", [] { return edited([](tok_layout &s) { s.npts = 0; }); }, "too few points", false},
    {"npts -5", [] { return edited([](tok_layout &s) { s.npts = -5; }); }, "too few points", false},
    {"npts 1, 2 cars, rate 0",
     [] {
         return edited([](tok_layout &s) {
             s.npts = 1;
             s.ntok = 2;
             s.rate_mant = 0;
         });
     },
     "too few points", false},
    {"ntok 2", [] { return edited([](tok_layout &s) { s.ntok = 2; }); }, "fewer than 3 cars", false},
    {"ntok 0", [] { return edited([](tok_layout &s) { s.ntok = 0; }); }, "fewer than 3 cars", false},
    {"ntok -1", [] { return edited([](tok_layout &s) { s.ntok = -1; }); }, "fewer than 3 cars", false},
    {"two cars only", [] { return edited([](tok_layout &s) { s.cars.pop_back(); }); }, "fewer than 3 cars", false},
    {"ntok 2, rate 0",
     [] {
         return edited([](tok_layout &s) {
             s.ntok = 2;
             s.rate_mant = 0;
         });
     },
     "fewer than 3 cars", false},
    {"rate 0", [] { return edited([](tok_layout &s) { s.rate_mant = 0; }); }, "bad sample rate", false},
    {"rate -25 kHz", [] { return edited([](tok_layout &s) { s.rate_mant = -25; }); }, "bad sample rate", false},
    {"rate wraps negative", [] { return edited([](tok_layout &s) { s.rate_exp = 9; }); }, "bad sample rate", false},
    {"rate 0, cars cut off",
     [] {
         tok_layout s = base();
         s.rate_mant = 0;
         return cut(s, 2 * 512);
     },
     "bad sample rate", false},
    {"car 1's record missing", [] { return cut(base(), 2 * 512); }, "truncated", true},
    {"car 3's record cut", [] { return cut(base(), 4 * 512 + 201); }, "truncated", true},
    {"car 2's run cut", [] { return cut(base(), 6 * 512 + 10); }, "truncated", true},
    {"car 3's last sample cut by one byte", [] { return cut(base(), 7 * 512 + 511); }, "truncated", true},
    {"car 1's run last and cut",
     [] {
         tok_layout s = base();
         s.cars[0].data_block = 7;
         s.cars[1].data_block = 5;
         s.cars[2].data_block = 6;
         return cut(s, 7 * 512 + 300);
     },
     "truncated", true},
    {"car 3's run beyond the end",
     [] {
         return edited([](tok_layout &s) {
             s.cars[2].data_block = 100;
             s.cars[2].samples.clear();
         });
     },
     "truncated", true},
    {"car 2's run at a negative block",
     [] {
         return edited([](tok_layout &s) {
             s.cars[1].data_block = -1;
             s.cars[1].samples.clear();
         });
     },
     "truncated", true},
};

void PrintTo(const refusal_case &c, std::ostream *os)
{
    *os << c.what;
}

class Refusal : public Tarvex, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(Refusal, OneLineThenTheNextFile)
{
    const refusal_case &rc = GetParam();
    SCOPED_TRACE(rc.what);
    put("bad.tok", rc.bytes());
    put("good.tok", teoae_recording(256));
    run_result good = tarvex({"-i", "good"});
    run_result r = tarvex({"-i", "bad.dat", "good"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("can't analyse bad.tok: ") + rc.reason + "\n" + not_analysed(1, 2));
    ASSERT_GE(r.out.size(), good.out.size());
    size_t split = r.out.size() - good.out.size();
    EXPECT_EQ(r.out.substr(split), good.out);
    std::string bad_part = r.out.substr(0, split);
    if (!rc.late) {
        EXPECT_EQ(bad_part, "");
    } else {
        // Patient lines and the "Data file:" line, but no report.
        EXPECT_EQ(bad_part.rfind("patient name: ", 0), 0u);
        std::string tail = "\nData file: bad.tok\n";
        ASSERT_GE(bad_part.size(), tail.size());
        EXPECT_EQ(bad_part.substr(bad_part.size() - tail.size()), tail);
        EXPECT_EQ(split_lines(bad_part).size(), 13u);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Refusal, ::testing::ValuesIn(refusals));

TEST_F(Tarvex, DirectoryIsNotATokenFile)
{
    std::filesystem::create_directories(std::filesystem::path(dir.path) / "sub.tok");
    put("good.tok", teoae_recording(256));
    run_result r = tarvex({"sub", "good"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "can't analyse sub.tok: not a TOKEN file\n" + not_analysed(1, 2));
    EXPECT_EQ(r.out, tarvex({"good"}).out);
}

// A file too large to be read whole (a recording followed by 5 MiB of
// other bytes) is read where its parts lie: the report of the recording
// alone; and a car whose samples lie far on, cut by the end of such a file,
// refuses it after its "Data file:" line.
TEST(TarvexLargeFile, IsReadWhereItsPartsLie)
{
    const tok_layout s = teoae_recording(4096);
    const std::vector<uint8_t> whole = tok_bytes(s);
    std::vector<uint8_t> padded = whole;
    padded.resize(whole.size() + (size_t{5} << 20), 0x5a);
    const run_result small = report_of(whole, {"-i", "-s"});
    ASSERT_EQ(small.status, 0) << small.err;
    const run_result large = report_of(padded, {"-i", "-s"});
    EXPECT_EQ(large.status, 0);
    EXPECT_EQ(large.err, "");
    EXPECT_EQ(large.out, small.out);

    tok_layout far = s;
    far.cars[2].data_block = 12000;
    std::vector<uint8_t> cut = tok_bytes(far);
    ASSERT_GT(cut.size(), size_t{12000} * 512);
    cut.resize(cut.size() - 100);
    const run_result r = report_of(cut);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "\nData file: x.tok\n\n");
    EXPECT_EQ(r.err, "can't analyse x.tok: truncated\n" + not_analysed(1, 1));
}

// Exactly three cars in a longer list is no refusal. (The largest point
// count and a last run without padding: TarvexPadding.LargestFile and
// TarvexPadding.UnpaddedLastRunIsWhole.)
TEST_F(Tarvex, LimitsThatAreNotRefused)
{
    tok_layout four = teoae_recording(256);
    four.ntok = 4;
    put("four.tok", four);
    run_result r = tarvex({"four"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("\nData file: four.tok\n" + DEFAULT_HEADER, 0), 0u);
    EXPECT_EQ(split_lines(r.out).size(), 11u);
}

} // namespace
