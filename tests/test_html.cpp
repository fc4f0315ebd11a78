// tarvex --html: the review page of a run, checked against the run's CSV
// table and text report by Python scripts of their own (tests/html): a
// strict HTML5 parse, the table's figures and marks and the summary's
// groups and medians (check_page.py), and the page in headless Chromium at
// a laptop's and a desktop's size, with and without JavaScript
// (browser.py). Then the one escaper the page shares with the figures.
// (How the page is written, with the figure and the MAT-file:
// test_outputs.cpp; its spill file: test_spill.cpp; the one median:
// test_median.cpp.)
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser.h"
#include "page/html.h"
#include "report/markup.h"
#include "report/svg_text.h"
#include "run.h"
#include "tokwrite.h"

namespace {

namespace fs = std::filesystem;

const std::string scripts = std::string(TESTDATA_DIR) + "/../html/";
const std::string python = "/usr/bin/python3";

// A recording of the run below: its name, how it is made, and the table
// options in force when it is met.
struct made {
    std::string name;
    int npts;
    int16_t rate_khz;
    char ear;
    bool silent;
};

// A dozen recordings: both ears, 256 to 4096 points, 8 to 25 kHz, each of
// the four band tables (the options before a file hold for it and every
// file after it), a silent one (no power in any band) and two at 8 kHz
// (no power in the bands above 4 kHz); a refused and a missing file among
// them.
const std::vector<made> recordings = {
    {"S01", 512, 25, 'L', false},  {"S02", 4096, 25, 'R', false}, {"S03", 4096, 20, 'L', false},
    {"S04", 512, 25, 'R', true},   {"S05", 512, 25, 'L', false},  {"S06", 4096, 25, 'R', false},
    {"S07", 512, 8, 'L', false},   {"S08", 4096, 25, 'L', false}, {"S09", 512, 8, 'R', false},
    {"S10", 1024, 25, 'R', false}, {"S11", 2048, 16, 'L', false}, {"S12", 256, 25, 'R', false},
};
const std::vector<std::string> run_args = {"S01", "S02",  "bad", "S03", "S04", "-a",  "S05", "-k", "S06",
                                           "S07", "gone", "-c",  "S08", "S09", "S10", "S11", "S12"};

// The name of a recording of a long run: S1000, S1001, ...
std::string stem(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "S%d", i);
    return buf;
}

class Html : public ::testing::Test {
protected:
    temp_dir dir;

    void put(const std::string &name, const tok_layout &s) { ASSERT_TRUE(write_file(dir / name, tok_bytes(s))); }
    run_result tarvex(const std::vector<std::string> &args) { return run(TARVEX_BIN, args, dir.path); }
    static std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string> &tail)
    {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }

    // The dozen recordings, the refused file; "gone" is missing.
    void make_run()
    {
        uint32_t seed = 1;
        for (const made &m : recordings) {
            teoae_params p;
            p.npts = m.npts;
            p.rate_mant = m.rate_khz;
            p.ear = m.ear;
            p.seed = seed++;
            if (m.silent)
                p.emission_mpa = p.noise_mpa = 0;
            put(m.name + ".tok", teoae_recording(p));
        }
        tok_layout bad = teoae_recording(512);
        bad.magic = 12345;
        put("bad.tok", bad);
    }

    // n recordings of 256 points, S1000 on, the left ear first and then
    // by turns; their names.
    std::vector<std::string> make_many(int n)
    {
        std::vector<std::string> names;
        for (int i = 0; i < n; i++) {
            names.push_back(stem(1000 + i));
            teoae_params p;
            p.npts = 256;
            p.seed = static_cast<uint32_t>(i + 1);
            p.ear = i % 2 == 0 ? 'L' : 'R';
            put(names.back() + ".tok", teoae_recording(p));
        }
        return names;
    }

    // A study as folders hold it: recordings of npts points at rate_khz,
    // both ears, in sub-NN/ses-1/ with names of spaces and of a long own
    // name; their paths.
    std::vector<std::string> make_study(int n, int npts, int16_t rate_khz = 25, uint32_t seed = 1)
    {
        std::vector<std::string> names;
        for (int i = 0; i < n; i++) {
            char ear = i % 2 == 0 ? 'L' : 'R';
            std::string folder = "study/sub-" + std::to_string(10 + i / 4) + "/ses-1";
            fs::create_directories(dir / folder);
            names.push_back(folder + "/sub-" + std::to_string(10 + i / 4) + " ses-1 " + ear + " run " +
                            std::to_string(i) + (i == 1 ? " of a recording with a name that goes on and on" : "") +
                            ".tok");
            teoae_params p;
            p.npts = npts;
            p.rate_mant = rate_khz;
            p.ear = ear;
            p.seed = seed + static_cast<uint32_t>(i);
            put(names.back(), teoae_recording(p));
        }
        return names;
    }

    // check_page.py on the run's page; its lines.
    std::vector<std::string> check_page()
    {
        run_result check =
            run(python, {scripts + "check_page.py", dir / "review/run.html", dir / "run.csv", dir / "report.txt"});
        EXPECT_EQ(check.status, 0) << check.err;
        return split_lines(check.out);
    }

    // browser.py in one of its modes on the run's page; false, with the test
    // recorded as skipped, where no browser runs here (browser.h).
    bool browser(const std::string &mode, const std::string &size, const std::vector<std::string> &more = {})
    {
        run_result r =
            run(python, with({scripts + "browser.py", mode, dir / "review/run.html", dir / "run.csv", size}, more));
        if (!browser_ran(r))
            return false;
        EXPECT_EQ(r.status, 0) << mode << " " << size << "\n" << r.out << r.err;
        return true;
    }

    // The run's page, CSV table and report; the page under review/, the
    // figures under figs/.
    void run_all(const std::vector<std::string> &args)
    {
        fs::create_directories(dir / "review");
        page_run = tarvex(with({"--html=review/run.html", "--outdir", "figs"}, args));
        run_result c = tarvex(with({"--csv"}, args));
        ASSERT_TRUE(write_file(dir / "run.csv", std::vector<uint8_t>(c.out.begin(), c.out.end())));
        report = tarvex(args).out;
        ASSERT_TRUE(write_file(dir / "report.txt", std::vector<uint8_t>(report.begin(), report.end())));
    }
    run_result page_run;
    std::string report;
};

// The page of the dozen: parsed strictly; its title line counts the
// recordings and names the refused and the missing file with their
// reasons; a row per recording in the CSV's order with the CSV's figures
// rounded as the report rounds them, the report's band table, the points
// and rate it was made with, and a link, relative to the page's folder, to
// the very figure --svg writes. A second run gives the same bytes.
TEST_F(Html, PageShowsTheRunsRecordings)
{
    make_run();
    run_all(run_args);
    EXPECT_EQ(page_run.status, 2) << page_run.err;
    EXPECT_EQ(page_run.out, report);
    EXPECT_EQ(page_run.err, "can't analyse bad.tok: not a TOKEN file\ncan't open gone.tok\n"
                            "tarvex: 2 of 14 files not analysed\n");

    run_result check =
        run(python, {scripts + "check_page.py", dir / "review/run.html", dir / "run.csv", dir / "report.txt"});
    ASSERT_EQ(check.status, 0) << check.err;
    std::vector<std::string> rows;
    std::set<std::string> skipped;
    for (const std::string &l : split_lines(check.out)) {
        if (l.rfind("title ", 0) == 0)
            EXPECT_EQ(l, "title 12 recordings analysed (1 with no response), 2 refused or missing");
        else if (l.rfind("skipped ", 0) == 0)
            skipped.insert(l.substr(8));
        else if (l.rfind("row ", 0) == 0)
            rows.push_back(l.substr(4));
    }
    EXPECT_EQ(skipped, (std::set<std::string>{"bad.tok\tnot a TOKEN file", "gone.tok\tcan't open"}));

    ASSERT_EQ(rows.size(), recordings.size());
    ASSERT_EQ(tarvex(with({"--svg", "--outdir", "svg-only"}, run_args)).status, 2);
    for (size_t i = 0; i < rows.size(); i++) {
        const made &m = recordings[i];
        std::istringstream f(rows[i]);
        std::string name, points, rate_hz, figure;
        std::getline(f, name, '\t');
        std::getline(f, points, '\t');
        std::getline(f, rate_hz, '\t');
        std::getline(f, figure);
        EXPECT_EQ(name, m.name + ".tok");
        EXPECT_EQ(points, std::to_string(m.npts)) << name;
        EXPECT_EQ(rate_hz, std::to_string(m.rate_khz * 1000)) << name;
        EXPECT_EQ(figure, fs::weakly_canonical(dir / ("figs/" + m.name + ".svg")).string()) << name;
        EXPECT_EQ(read_file(figure), read_file(dir / ("svg-only/" + m.name + ".svg"))) << name;
    }

    const std::string first = read_file(dir / "review/run.html");
    run_all(run_args);
    EXPECT_EQ(read_file(dir / "review/run.html"), first);
    // Nothing on the page reaches outside it but its own figures.
    for (const char *attr : {"href=\"", "src=\""})
        for (const char *outside : {"http:", "https:", "//", "ftp:"})
            EXPECT_EQ(first.find(std::string(attr) + outside), std::string::npos) << attr << outside;
    for (const char *outside : {"@import", "url(", "@font-face"})
        EXPECT_EQ(first.find(outside), std::string::npos) << outside;
    // Every slot of the skeleton is filled.
    EXPECT_EQ(first.find("{{"), std::string::npos);
}

// Without the script the page says where its table's figures are: in the
// run's CSV table, linked by its name when standard output is a file,
// else named as standard output, else as what tarvex --csv writes.
TEST_F(Html, WithoutTheScriptThePageNamesTheCsvTable)
{
    teoae_params p;
    p.npts = 256;
    put("S01.tok", teoae_recording(p));
    fs::create_directories(dir / "out");
    const run_result file =
        run("/bin/sh", {"-c", "\"$0\" --csv --html=review/p.html S01 > out/study.csv", TARVEX_BIN}, dir.path);
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_NE(read_file(dir / "review/p.html")
                  .find("<p id=\"no-script\">The table of the 1 recording is drawn by the page's script"),
              std::string::npos);
    EXPECT_NE(read_file(dir / "review/p.html")
                  .find("in this run's CSV table, <a href=\"../out/study.csv\">out/study.csv</a>.</p>"),
              std::string::npos);
    ASSERT_EQ(run("/bin/sh", {"-c", "\"$0\" --csv --html=review/p.html S01 | cat", TARVEX_BIN}, dir.path).status, 0);
    EXPECT_NE(read_file(dir / "review/p.html").find("in this run's CSV table, on its standard output.</p>"),
              std::string::npos);
    ASSERT_EQ(tarvex({"--html=review/p.html", "S01"}).status, 0);
    EXPECT_NE(read_file(dir / "review/p.html").find("in the CSV table that <code>tarvex --csv</code> writes.</p>"),
              std::string::npos);
}

// Names with markup, quotes, a byte that is not UTF-8, a carriage return,
// a C1 control and a noncharacter, and a date with markup, all escaped:
// the page still parses strictly and shows them as the CSV has them (the
// controls and the noncharacter as U+FFFD); the links reach the figures.
TEST_F(Html, NamesAndTextsAreEscaped)
{
    const std::vector<std::string> names = {"a<b>&\"q'", "caf\xe9",     "x]]>--><!--y",   "tab\tname",
                                            "cr\rname",  "c1\xc2\x85x", "nc\xef\xb7\x90x"};
    for (const std::string &n : names) {
        teoae_params p;
        p.npts = 256;
        tok_layout l = teoae_recording(p);
        l.test_date = "<b>\"1\"&'</b>";
        put(n + ".tok", l);
    }
    run_all(names);
    EXPECT_EQ(page_run.status, 0) << page_run.err;
    size_t rows = 0;
    for (const std::string &l : check_page())
        rows += l.rfind("row ", 0) == 0 ? 1u : 0u;
    EXPECT_EQ(rows, names.size());
}

// The page's escaper, which the figures use too: markup and quotes
// as references; UTF-8 kept and other bytes taken as Latin-1; tab and line
// feed kept; every other control (the carriage return and U+0080 ..
// U+009F among them) and every noncharacter as U+FFFD.
TEST(Markup, OneEscaperForThePageAndTheFigures)
{
    const std::string fffd = "\xef\xbf\xbd";
    const std::pair<std::string, std::string> cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;"},
        {"tab\tline\n", "tab\tline\n"},
        {"cr\r", "cr" + fffd},
        {std::string("nul\0x", 5), "nul" + fffd + "x"},
        {"\x1b[0m", fffd + "[0m"},
        {"\x7f", fffd},
        {"\xc2\x85", fffd},                 // U+0085, a C1 control
        {"\x85", fffd},                     // not UTF-8: Latin-1 U+0085, a control
        {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"}, // not UTF-8: Latin-1
        {"\xc3\xa9\xe2\x80\x93", "\xc3\xa9\xe2\x80\x93"},
        {"\xef\xb7\x90", fffd}, // U+FDD0
        {"\xef\xbf\xbe\xef\xbf\xbf", fffd + fffd},
        {"\xf0\x9f\xbf\xbe", fffd}, // U+1FFFE
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0" + fffd}, // a surrogate's bytes: Latin-1, U+0080 a control
    };
    for (const auto &[raw, want] : cases) {
        EXPECT_EQ(markup(raw), want) << raw;
    }
    std::string url;
    put_url_path(url, "a b/c:d%\xe9.svg");
    EXPECT_EQ(url, "a%20b/c%3Ad%25%E9.svg");
}

// The page's skeleton has no slot the page can't fill; a misspelled slot,
// or one left open, is caught (and left in the page, where the check of
// PageShowsTheRunsRecordings finds it).
TEST(PageSkeleton, EverySlotIsFilledAndAMisspelledOneIsCaught)
{
    const std::string_view skeleton = page_html;
    size_t slots = 0;
    for (size_t at = skeleton.find("{{"); at != std::string_view::npos; at = skeleton.find("{{", at + 2))
        slots++;
    EXPECT_GE(slots, 14u);
    EXPECT_EQ(unknown_slots(page_html), std::vector<std::string>{});

    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"<p>{{count}} of {{recordngs}}</p>{{table}}", {"{{recordngs}}"}},
        {"{{ title }}{{Title}}{{}}", {"{{ title }}", "{{Title}}", "{{}}"}},
        {"<p>{{count}}</p>{{table</p>", {"{{table</p>"}},
        {"{{script}}{{style}}{{summary}}", {}},
        {"no slot {here} }} at all", {}},
    };
    for (const auto &[text, unknown] : cases)
        EXPECT_EQ(unknown_slots(text), unknown) << text;
}

// The page in headless Chromium, with JavaScript at a laptop's and a
// desktop's size and without; the screenshots stay in the build folder for
// a person to look at (the one of the bundled examples is the README's).
// Skipped where no browser runs.
TEST_F(Html, ReviewInTheBrowser)
{
    make_run();
    run_all(run_args);
    const std::string kept = fs::current_path().string();
    if (!browser("js", "1366x768,1920x1080", {kept + "/html-review"}))
        return;
    browser("nojs", "1366x768");

    // The bundled examples, as the README shows them, the first recording
    // in review.
    fs::create_directories(dir / "examples");
    std::vector<std::string> stems = {"ear_left_512", "ear_left_4096", "ear_right_512", "ear_right_4096"};
    for (const std::string &e : stems)
        fs::copy_file(fs::path(EXAMPLES_DIR) / (e + ".tok"), dir / ("examples/" + e + ".tok"));
    ASSERT_EQ(run(TARVEX_BIN, with({"--html=examples.html"}, stems), dir / "examples").status, 0);
    run_result shot = run(python, {scripts + "browser.py", "shot", dir / "examples/examples.html", "", "1920x1080",
                                   kept + "/html-examples.png"});
    EXPECT_EQ(shot.status, 0) << shot.out << shot.err;
}

// The script rounds each figure it draws as the report does (C's "%.1f"
// of the float): thousands of figures, ties among them, against Python's
// printf.
TEST(HtmlScript, RoundsAFigureAsTheReport)
{
    const run_result r = run(python, {scripts + "browser.py", "rounding",
                                      std::string(TESTDATA_DIR) + "/../../tarvex/page/page.js", "-", "1366x768"});
    if (!browser_ran(r))
        return;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A run of 252, more than the table draws at once: check_page.py on its
// description; in the browser, at a laptop's and a desktop's size, its rows
// as the reader scrolls through them, sorting, the criteria, the filters
// and the keys past the rows drawn at first.
TEST_F(Html, LongRunInTheBrowser)
{
    const std::vector<std::string> names = make_many(252);
    run_all(names);
    EXPECT_EQ(page_run.status, 0) << page_run.err;
    check_page();
    if (browser("js", "1366x768,1920x1080", {dir / "long"}))
        browser("nojs", "1366x768");
}

// A study of one octave, 1-kHz or wide table: on a laptop's screen and on
// a desktop's the whole table is in view without sideways scrolling, a
// name too long for its column keeps its end and shows whole on hover, and
// an opened figure is 860 px wide at least.
TEST_F(Html, ATableOfOneOctaveOneKhzOrWideTableFitsTheWindow)
{
    const std::vector<std::string> names = make_study(16, 4096);
    for (const char *table : {"", "-k", "-a"}) {
        SCOPED_TRACE(table);
        run_all(*table == '\0' ? names : with({table}, names));
        EXPECT_EQ(page_run.status, 0) << page_run.err;
        check_page();
        if (!browser("fits", "1366x768,1920x1080"))
            return;
    }
}

// Long names of two-, three- and four-byte characters in a folder of
// such a name: each row shows the whole name, its head (the folders and the
// start of the own name) in the span the style shortens and its end kept
// whole, the cut between two code points, whichever character it falls
// on; in the browser the names too long for the column lose their middle
// and keep their end, and show whole on hover.
TEST_F(Html, ALongMultibyteNameIsShortenedOnThePage)
{
    const std::string folder = "исследование/субъект-01";
    fs::create_directories(dir / folder);
    std::vector<std::string> names;
    // Each character kind, with 0 to 3 bytes before it, so that the cut
    // falls on every byte of a character's sequence in one of them.
    for (const char *ch : {"Щ", "日", "😀"})
        for (int pad = 0; pad < 4; pad++) {
            std::string own = std::string(static_cast<size_t>(pad), 'x') + "запись уха ";
            for (int i = 0; i < 24; i++)
                own += ch;
            names.push_back(folder + "/" + own + std::to_string(pad) + ".tok");
        }
    uint32_t seed = 1;
    for (const std::string &n : names) {
        teoae_params p;
        p.npts = 256;
        p.seed = seed++;
        p.ear = seed % 2 == 0 ? 'L' : 'R';
        put(n, teoae_recording(p));
    }
    run_all(names);
    EXPECT_EQ(page_run.status, 0) << page_run.err;

    std::vector<std::pair<std::string, std::string>> kept;
    for (const std::string &l : check_page())
        if (l.rfind("kept ", 0) == 0)
            kept.emplace_back(l.substr(5, l.find('\t') - 5), l.substr(l.find('\t') + 1));
    ASSERT_EQ(kept.size(), names.size());
    for (size_t i = 0; i < names.size(); i++) {
        const std::string &n = names[i];
        SCOPED_TRACE(n);
        const auto &[h, t] = kept[i];
        EXPECT_EQ(h + t, n);
        // The kept end is part of the own name, and not all of it.
        EXPECT_EQ(t.find('/'), std::string::npos);
        EXPECT_GT(h.size(), folder.size() + 1);
        EXPECT_TRUE(t.size() >= 4 && t.size() < n.size() - folder.size() - 1) << t;
        // The cut lies between two code points: the end begins with a
        // character's first byte.
        EXPECT_NE(static_cast<unsigned char>(t[0]) & 0xc0u, 0x80u) << t;
    }

    run_result r = run(python, {scripts + "browser.py", "fits", dir / "review/run.html", dir / "run.csv", "1366x768"});
    if (!browser_ran(r))
        return;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("shortened " + std::to_string(names.size()) + " of " + std::to_string(names.size())),
              std::string::npos)
        << r.out;
}

// A third-octave table is wider than a laptop's window: scrolled sideways,
// its file column stays in view.
TEST_F(Html, AThirdOctaveTableKeepsItsFileColumnInView)
{
    run_all(with({"-c"}, make_study(6, 2048)));
    EXPECT_EQ(page_run.status, 0) << page_run.err;
    check_page();
    browser("sticky", "1366x768");
}

// A run of two lengths at two rates: a pair of panels per group, titled
// with it and its count, in the order of length and rate; the panels follow
// the ear and name filters and come back to the page's own.
TEST_F(Html, ASummaryPerLengthAndRate)
{
    std::vector<std::string> names;
    uint32_t seed = 1;
    for (int npts : {512, 4096})
        for (int rate : {25, 20}) {
            std::vector<std::string> more = make_study(5, npts, static_cast<int16_t>(rate), seed);
            seed += 5;
            for (std::string &m : more) {
                std::string moved = "s";
                moved += std::to_string(npts) + "-" + std::to_string(rate) + "-" + fs::path(m).filename().string();
                fs::rename(dir / m, dir / moved);
                names.push_back(moved);
            }
        }
    run_all(names);
    EXPECT_EQ(page_run.status, 0) << page_run.err;
    std::vector<std::string> groups;
    for (const std::string &l : check_page())
        if (l.rfind("group ", 0) == 0)
            groups.push_back(l.substr(6));
    EXPECT_EQ(groups, (std::vector<std::string>{"octave bands, 512 points, 20 kHz: 5 recordings",
                                                "octave bands, 512 points, 25 kHz: 5 recordings",
                                                "octave bands, 4096 points, 20 kHz: 5 recordings",
                                                "octave bands, 4096 points, 25 kHz: 5 recordings"}));
    browser("groups", "1366x768,1920x1080");
}

// A group of 700 recordings, 350 of each ear: every band of each ear is
// drawn as a histogram, whose bars the CSV's figures give, so that the
// summary stays small; the script draws them again by the same rules.
TEST_F(Html, LargeGroupsAreDrawnAsHistograms)
{
    run_all(make_many(700));
    EXPECT_EQ(page_run.status, 0) << page_run.err;
    std::string marks;
    for (const std::string &l : check_page())
        if (l.rfind("marks ", 0) == 0)
            marks = l;
    int dots = -1, bars = -1;
    ASSERT_EQ(std::sscanf(marks.c_str(), "marks %d %d", &dots, &bars), 2) << marks;
    EXPECT_EQ(dots, 0);
    // At most 50 bars per band and ear, in 2 panels of 4 bands.
    EXPECT_GT(bars, 0);
    EXPECT_LE(bars, 2 * 2 * 4 * 50);
    const std::string page = read_file(dir / "review/run.html");
    const size_t from = page.find("<details id=\"summary\""), to = page.find("</details>", from);
    ASSERT_NE(to, std::string::npos);
    EXPECT_LT(to - from, 32u * 1024);
    browser("groups", "1366x768");
}

// An archive as a clinic keeps it: 2,000 subjects, five visits, both ears
// (20,000 recordings: a few made, linked under the archive's names), every
// 50th subject's left ear losing emission from its third visit; the page
// alone (--no-figures) with the section of changes. Its description checks
// against the CSV table and the report; in the browser, at a laptop's and a
// desktop's size, the table holds the rows in view only, and what the
// reader sees at its top and end, sorted both ways and filtered, a row in
// the pane match the CSV table; the section holds the lines read only
// (its first ones, more as its list scrolls, every one for a print), and
// "only ears that changed" and an ear's trend match the table of changes.
TEST_F(Html, AnArchiveOfTwentyThousandInTheBrowser)
{
    const char *dates[] = {"2026-01-05", "2026-02-02", "2026-03-02", "2026-03-30", "2026-04-27"};
    const double falling[] = {0.2, 0.2, 0.09, 0.05, 0.03};
    fs::create_directories(dir / "made");
    auto made = [&](char ear, int v, bool declining) {
        return "made/" + std::string(1, ear) + std::to_string(v) + (declining ? "d" : "") + ".tok";
    };
    for (int v = 0; v < 5; v++)
        for (char ear : {'L', 'R'})
            for (bool declining : {false, true}) {
                teoae_params p;
                p.npts = 256;
                p.ear = ear;
                p.seed = ear == 'L' ? 1 : 2;
                p.test_date = dates[v];
                p.emission_mpa = declining ? falling[v] : 0.2;
                put(made(ear, v, declining), teoae_recording(p));
            }
    std::string list;
    for (int s = 0; s < 2000; s++)
        for (int v = 0; v < 5; v++) {
            char folder[32];
            std::snprintf(folder, sizeof folder, "archive/P%04d/v%d", s, v + 1);
            fs::create_directories(dir / folder);
            for (char ear : {'L', 'R'}) {
                const std::string name = std::string(folder) + "/" + ear + ".tok";
                fs::create_hard_link(dir / made(ear, v, ear == 'L' && s % 50 == 7), dir / name);
                list += name + "\n";
            }
        }
    ASSERT_TRUE(write_file(dir / "list", std::vector<uint8_t>(list.begin(), list.end())));
    fs::create_directories(dir / "review");
    page_run = tarvex({"--html=review/run.html", "--no-figures", "--changes=review/changes.csv",
                       "--subject=^archive/([^/]+)/", "--files-from=list"});
    ASSERT_EQ(page_run.status, 0) << page_run.err;
    EXPECT_FALSE(fs::exists(dir / "archive/P0000/v1/L.svg"));
    run_result c = tarvex({"--csv", "--files-from=list"});
    ASSERT_TRUE(write_file(dir / "run.csv", std::vector<uint8_t>(c.out.begin(), c.out.end())));
    report = tarvex({"--files-from=list"}).out;
    ASSERT_TRUE(write_file(dir / "report.txt", std::vector<uint8_t>(report.begin(), report.end())));
    run_result check = run(python, {scripts + "check_page.py", dir / "review/run.html", dir / "run.csv",
                                    dir / "report.txt", "no-figures"});
    EXPECT_EQ(check.status, 0) << check.err.substr(0, 2000);
    // The page's bytes: a few hundred per recording.
    EXPECT_LT(fs::file_size(dir / "review/run.html"), 20000u * 600);
    browser("archive", "1366x768,1920x1080", {dir / "review/changes.csv", fs::current_path().string() + "/html"});
}

// x.tok and x.TOK name one figure: the second row has no link, and its
// pane says why, with its band table.
TEST_F(Html, ARowWithoutAFigureSaysWhy)
{
    teoae_params p;
    p.npts = 256;
    put("x.tok", teoae_recording(p));
    p.seed = 2;
    p.ear = 'R';
    put("x.TOK", teoae_recording(p));
    run_all({"x.tok", "x.TOK"});
    EXPECT_EQ(page_run.status, 1);
    std::vector<std::string> rows;
    for (const std::string &l : check_page())
        if (l.rfind("row ", 0) == 0)
            rows.push_back(l);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "row x.TOK\t256\t25000\t");
    browser("nofig", "1366x768");
}

} // namespace
