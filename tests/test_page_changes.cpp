// The review page of a monitoring study (--html with --changes): its
// section "Changes since baseline" checked against the run's table of
// changes and CSV table by Python's csv module and a strict HTML parse
// (check_changes.py), then in headless Chromium at a laptop's and a
// desktop's size (changes.py: the ears that changed named and first, the
// filter, a trend drawn, a visit's figure in the pane, Escape and the
// keyboard; screenshots kept in the build folder); the table of
// recordings' subject column and its date column's sort by the day a date
// names; and the page without --changes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser.h"
#include "program_folder.h"
#include "run.h"
#include "visits.h"

namespace fs = std::filesystem;

namespace {

const std::string scripts = std::string(TESTDATA_DIR) + "/../html/";
const std::string python = "/usr/bin/python3";

// Ames's left ear loses emission (8 dB down at the third visit, then
// lost), and has a longer recording at its second visit (a group of its
// own, named on its line); Cole's right ear drops by about 7 dB at its last
// visit only; Bell's left ear drops at its second visit and recovers at its
// third (his name in capitals there); Eads's left ear rises by about 10 dB;
// the other ears stay. The visits are
// given out of date order; Ames's right ear has a retest on its baseline's
// day; Bell's name and a date hold markup and quotes; a nameless recording
// of Ames's left ear (her noise, the emission down) and an undated one are
// not followed, and named. Zoë's right ear stays; her name holds a
// character beyond the BMP (two UTF-16 code units: the places of the lines
// after hers in the section's text count them) and the end tag of the
// <noscript> the lines stand in.
const visit study_files[] = {
    {"study/zoe/v1/R.tok", "Zo\xc3\xab \xf0\x9d\x84\x9e", "</noscript>", 'R', "2026-01-06", 0.2, 91},
    {"study/zoe/v2/R.tok", "Zo\xc3\xab \xf0\x9d\x84\x9e", "</noscript>", 'R', "2026-02-03", 0.2, 91},
    {"study/ames/v3/L.tok", "Ames", "Ann", 'L', "2026-03-02", 0.08, 11},
    {"study/bell/v1/L.tok", "Bell <&>", "Bo \"B\"", 'L', "2026-01-07 <b>&'\"", 0.2, 21},
    {"study/ames/v1/R.tok", "Ames", "Ann", 'R', "2026-01-05", 0.2, 12},
    {"study/cole/v2/R.tok", "Cole", "Cy", 'R', "2026-02-09", 0.09, 42},
    {"study/ames/v4/L.tok", "Ames", "Ann", 'L', "2026-04-06", 0.005, 11},
    {"study/anon/v1/L.tok", " ", "", 'L', "2026-02-03", 0.1, 11},
    {"study/ames/v1/L.tok", "Ames", "Ann", 'L', "2026-01-05", 0.2, 11},
    {"study/cole/v1/R.tok", "Cole", "Cy", 'R', "2026-01-12", 0.2, 42},
    {"study/cole/v1/L.tok", "Cole", "Cy", 'L', "2026-01-12", 0.2, 43},
    {"study/ames/v2/R.tok", "Ames", "Ann", 'R', "2026-02-02", 0.2, 12},
    {"study/ames/v1/R-retest.tok", "Ames", "Ann", 'R', "2026-01-05", 0.2, 13},
    {"study/dunn/v1/L.tok", "Dunn", "Di", 'L', "", 0.2, 51},
    {"study/bell/v2/L.tok", "Bell <&>", "Bo \"B\"", 'L', "2026-02-04", 0.08, 21},
    {"study/ames/v2/L.tok", "Ames", "Ann", 'L', "2026-02-02", 0.2, 11},
    {"study/cole/v2/L.tok", "Cole", "Cy", 'L', "2026-02-09", 0.2, 43},
    {"study/bell/v1/R.tok", "Bell <&>", "Bo \"B\"", 'R', "2026-01-07", 0.2, 22},
    {"study/ames/v2/L-long.tok", "Ames", "Ann", 'L', "2026-02-02", 0.2, 11, 1024},
    {"study/bell/v3/L.tok", "BELL <&>", "Bo \"B\"", 'L', "2026-03-04", 0.2, 21},
    {"study/eads/v1/L.tok", "Eads", "Ed", 'L', "2026-01-06", 0.06, 61},
    {"study/eads/v2/L.tok", "Eads", "Ed", 'L', "2026-02-03", 0.2, 61},
};
// Tess's left ear in third-octave bands (-c): its emission halves by the
// second visit and is mostly gone at the third, its lowest bands never
// met the criteria.
const visit third_octave_files[] = {
    {"study/tess/v1/L.tok", "Tess", "Ty", 'L', "2026-01-05", 0.2, 31},
    {"study/tess/v2/L.tok", "Tess", "Ty", 'L', "2026-02-16", 0.15, 31},
    {"study/tess/v3/L.tok", "Tess", "Ty", 'L', "2026-03-30", 0.05, 31},
};

class PageChanges : public program_folder {
protected:
    void make(const visit &v) { put(v.file, visit_bytes(v)); }
    void make_study()
    {
        for (const visit &v : study_files)
            make(v);
        for (const visit &v : third_octave_files)
            make(v);
    }

    // The page and the table of changes of one run over files with
    // options, its CSV table (with the patient's names, -i) and its text
    // report beside them.
    void run_study(const std::vector<std::string> &options, const std::vector<std::string> &files, bool changes = true)
    {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--html=review/page.html", "--svg", "--outdir", "figs"});
        if (changes)
            args.push_back("--changes=out/changes.csv");
        args.insert(args.end(), files.begin(), files.end());
        run_result r = tarvex(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> csv = options;
        csv.insert(csv.end(), {"--csv", "-i"});
        csv.insert(csv.end(), files.begin(), files.end());
        run_result c = tarvex(csv);
        EXPECT_EQ(c.status, 0) << c.err;
        put_text("run.csv", c.out);
        std::vector<std::string> text = options;
        text.insert(text.end(), files.begin(), files.end());
        put_text("report.txt", tarvex(text).out);
    }

    // check_changes.py on the run's page; its lines.
    std::vector<std::string> check_changes()
    {
        run_result r = run(python, {scripts + "check_changes.py", dir / "review/page.html", dir / "out/changes.csv",
                                    dir / "run.csv"});
        EXPECT_EQ(r.status, 0) << r.err;
        return split_lines(r.out);
    }

    // changes.py in one of its modes; false, with the test recorded as
    // skipped, where no browser runs here (browser.h).
    bool browser(const std::string &mode, const std::string &sizes, const std::vector<std::string> &more = {})
    {
        std::vector<std::string> args = {mode, dir / "review/page.html", dir / "out/changes.csv", dir / "run.csv",
                                         sizes};
        args.insert(args.end(), more.begin(), more.end());
        return browser_script("changes.py", args);
    }

    // A browser script with its arguments, as browser() runs changes.py.
    bool browser_script(const std::string &script, const std::vector<std::string> &more)
    {
        std::vector<std::string> args = {scripts + script};
        args.insert(args.end(), more.begin(), more.end());
        run_result r = run(python, args);
        if (!browser_ran(r))
            return false;
        std::string said;
        for (const std::string &a : more)
            said += a + " ";
        EXPECT_EQ(r.status, 0) << script << " " << said << "\n" << r.out << r.err;
        return true;
    }
};

// The study's files, the third-octave ones after -c.
std::vector<std::string> study_args()
{
    std::vector<std::string> args = visit_files(study_files);
    args.push_back("-c");
    for (const std::string &f : visit_files(third_octave_files))
        args.push_back(f);
    return args;
}

// The section lists the eight ears of more than one visit, Ames's left ear
// (lost in every band) and Tess's third-octave one first, then Cole's right
// ear (dropped), then Bell's left ear (dropped, then recovered), then
// Eads's (rose), then the others in the order of their first file, as the
// table of changes has them, each band with its change and its limit; it
// states the rules and names the recordings not followed. Three jobs write
// the same page. Then the page in the browser.
TEST_F(PageChanges, TheEarsThatChangedComeFirstAndOpenTheirTrend)
{
    make_study();
    run_study({}, study_args());
    const std::vector<std::string> lines = check_changes();
    std::string said;
    for (const std::string &l : lines)
        said += l + "\n";
    ASSERT_EQ(lines.size(), 8u) << said;
    EXPECT_EQ(lines[0], "series Ames, Ann\tLeft\tlost ALL 0.50 1.00 2.00 4.00\tdropped at visit 3, day 56; lost at "
                        "visit 4, day 91");
    // The third-octave ear: its lowest bands, which never met the
    // criteria, are not flagged.
    EXPECT_EQ(lines[1],
              "series Tess, Ty\tLeft\tlost 4.00 5.04; drop ALL 0.63 0.79 1.00 1.26 1.59 2.00 2.52 3.17\tlost "
              "at visit 3, day 84");
    EXPECT_EQ(lines[2].rfind("series Cole, Cy\tRight\tdrop ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("\tdropped at visit 2, day 28"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "series Bell <&>, Bo \"B\"\tLeft\t\tdropped at visit 2, day 28; recovered at visit 3");
    // A rise, apart from the losses.
    EXPECT_EQ(lines[4], "series Eads, Ed\tLeft\trise ALL 0.50 1.00 2.00 4.00\trose at visit 2, day 28");
    EXPECT_EQ(lines[5], "series Zo\xc3\xab \xf0\x9d\x84\x9e, </noscript>\tRight\t\t");
    EXPECT_EQ(lines[6], "series Ames, Ann\tRight\t\t");
    EXPECT_EQ(lines[7], "series Cole, Cy\tLeft\t\t");
    const std::string page = read_file(dir / "review/page.html");
    EXPECT_NE(page.find("Not followed: 1 recording without a subject, 1 recording without a date."),
              std::string::npos);
    EXPECT_NE(page.find("<li><span class=\"f\">study/anon/v1/L.tok</span>: no subject (the file holds no patient "
                        "name)</li>"),
              std::string::npos);
    EXPECT_NE(page.find("also 1 recording in another group: <span class=\"f\">study/ames/v2/L-long.tok</span> "
                        "(octave bands, 1024 points, 25 kHz)"),
              std::string::npos);
    // The table of recordings still checks against the CSV table and the
    // report, its subject column by the patient's names.
    run_result r =
        run(python, {scripts + "check_page.py", dir / "review/page.html", dir / "run.csv", dir / "report.txt"});
    EXPECT_EQ(r.status, 0) << r.err;

    // Three jobs write the page of one.
    const std::string one = read_file(dir / "review/page.html");
    std::vector<std::string> args = {"--jobs=3", "--html=review/page3.html",  "--svg", "--outdir",
                                     "figs",     "--changes=out/changes3.csv"};
    for (const std::string &f : study_args())
        args.push_back(f);
    ASSERT_EQ(tarvex(args).status, 0);
    EXPECT_EQ(read_file(dir / "review/page3.html"), one);

    const std::string kept = fs::current_path().string() + "/html-changes";
    if (!browser("js", "1366x768,1920x1080", {kept}))
        return;
    browser("nojs", "1366x768");
}

// The page printed (print.py, Chromium's print to PDF on A4 and Letter,
// read back by pdftotext and drawn by pdftoppm): with no ear open the
// section and the table of recordings whole, more lines and rows than
// their scroll boxes show and more lines than the script draws at first
// (110 more ears, of two visits each); with an ear
// open (Ames's left, and Tess's third-octave one) its record alone,
// nothing cut at the right. The PDFs and their pages are kept in the build
// folder.
TEST_F(PageChanges, AnOpenEarPrintsItsRecordAndThePagePrintsWhole)
{
    make_study();
    std::vector<std::string> names;
    std::vector<std::string> args = study_args();
    for (int i = 0; i < 110; i++) {
        char subject[16];
        std::snprintf(subject, sizeof subject, "More %03d", i);
        for (int v = 1; v <= 2; v++) {
            const std::string file = "more/s" + std::to_string(i) + "/v" + std::to_string(v) + "/R.tok";
            const visit more = {file.c_str(),
                                subject,
                                "M",
                                'R',
                                v == 1 ? "2026-01-08" : "2026-02-05",
                                0.2,
                                static_cast<uint32_t>(100 + i)};
            make(more);
            args.insert(args.end() - 4, file); // before -c and the third-octave files
        }
    }
    run_study({}, args);
    check_changes();
    const std::string kept = fs::current_path().string() + "/html-print";
    browser_script("print.py", {dir / "review/page.html", dir / "out/changes.csv", dir / "run.csv", "1366x768", kept});
}

// With --retest-sd=study the section states each band's retest SD as the
// study found it, from its pairs of same-day recordings of one ear, and
// the SD used: Fay's five recordings on her baseline's day (their
// emissions a little apart, as a probe refitted gives) are ten pairs, the
// SD found is used; Gus's two third-octave ones are one pair, the default
// is used. The rules' other numbers as given (--shift, --alpha). Each
// ear's record prints its own table's retest SDs (print.py).
TEST_F(PageChanges, TheStudysRetestSdIsStatedPerBand)
{
    const visit files[] = {
        {"fay/v1/L-1.tok", "Fay", "Flo", 'L', "2026-01-05", 0.2, 71},
        {"fay/v1/L-2.tok", "Fay", "Flo", 'L', "2026-01-05", 0.22, 72},
        {"fay/v1/L-3.tok", "Fay", "Flo", 'L', "2026-01-05", 0.19, 73},
        {"fay/v1/L-4.tok", "Fay", "Flo", 'L', "2026-01-05", 0.21, 74},
        {"fay/v1/L-5.tok", "Fay", "Flo", 'L', "2026-01-05", 0.18, 75},
        {"fay/v2/L.tok", "Fay", "Flo", 'L', "2026-02-02", 0.1, 71},
        {"gus/v1/R-1.tok", "Gus", "Gil", 'R', "2026-01-06", 0.2, 81},
        {"gus/v1/R-2.tok", "Gus", "Gil", 'R', "2026-01-06", 0.2, 82},
        {"gus/v2/R.tok", "Gus", "Gil", 'R', "2026-02-03", 0.2, 81},
    };
    std::vector<std::string> names;
    for (const visit &v : files) {
        make(v);
        if (v.file[0] == 'g' && names.back().rfind("g", 0) != 0)
            names.push_back("-c");
        names.push_back(v.file);
    }
    run_study({"--retest-sd=study", "--shift=4", "--alpha=0.01"}, names);
    const std::vector<std::string> lines = check_changes();
    std::string said;
    for (const std::string &l : lines)
        said += l + "\n";
    // A line per band of each table met (5 octave, 13 third-octave), then
    // one per ear.
    ASSERT_EQ(lines.size(), 5u + 13u + 2u) << said;
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(lines[static_cast<size_t>(k)].rfind("retest octave\t", 0), 0u) << lines[static_cast<size_t>(k)];
    EXPECT_EQ(lines[0].rfind("retest octave\tALL\t10\t", 0), 0u) << said;
    EXPECT_EQ(lines[5], "retest third-octave\tALL\t1\t1.0") << said;
    const std::string page = read_file(dir / "review/page.html");
    EXPECT_NE(page.find("the larger of the shift, 4 dB, and 2.58 times the change&#39;s standard error (alpha 0.01, "
                        "two-sided)"),
              std::string::npos);
    EXPECT_NE(page.find("where it has 10 pairs or more, else 1 dB (below)"), std::string::npos);
    EXPECT_NE(page.find(" data-retest=\"study\""), std::string::npos);
    // Each ear's record prints the retest SDs of its own band table.
    const std::string kept = fs::current_path().string() + "/html-print-retest";
    browser_script("print.py", {dir / "review/page.html", dir / "out/changes.csv", dir / "run.csv", "1366x768", kept});
}

// Dates written 09.03.2026 and read by --date-format, beside an ISO one
// (read first, whatever the formats): the section's days and the table's
// date sort follow the days they name (not their text: 01.12.2025,
// 10.02.2026, 2026-02-11, 09.03.2026), an undated recording last; the
// subjects come from the folders (--subject), the nameless one too.
TEST_F(PageChanges, DatesInAnotherFormSortByTheirDay)
{
    const visit files[] = {
        {"p/S7/a/L.tok", " ", "", 'L', "09.03.2026", 0.2, 1}, {"p/S7/b/L.tok", " ", "", 'L', "", 0.2, 1},
        {"p/S7/c/L.tok", " ", "", 'L', "01.12.2025", 0.2, 1}, {"p/S7/d/L.tok", " ", "", 'L', "10.02.2026", 0.2, 1},
        {"p/S7/e/L.tok", " ", "", 'L', "2026-02-11", 0.2, 1},
    };
    std::vector<std::string> names;
    for (const visit &v : files) {
        make(v);
        names.push_back(v.file);
    }
    run_study({"--date-format=%d.%m.%Y", "--subject=p/([^/]+)/"}, names);
    const std::vector<std::string> lines = check_changes();
    EXPECT_EQ(lines, std::vector<std::string>{"series S7\tLeft\t\t"});
    const std::string table = read_file(dir / "out/changes.csv");
    // The baseline is the earliest day; the last visit 98 days on.
    EXPECT_NE(table.find("S7,Left,octave,512,25000,4,98,p/S7/a/L.tok,09.03.2026,p/S7/c/L.tok,ALL,"),
              std::string::npos);
    browser("dates", "1366x768");
}

// Without --changes the page has no section, but its table keeps the
// subject column (the patient's names) and the date sort.
TEST_F(PageChanges, WithoutChangesThePageHasNoSection)
{
    make_study();
    run_study({}, study_args(), false);
    const std::string page = read_file(dir / "review/page.html");
    EXPECT_EQ(page.find("<section id=\"changes\""), std::string::npos);
    EXPECT_NE(page.find("data-kind=\"subject\""), std::string::npos);
    run_result r =
        run(python, {scripts + "check_page.py", dir / "review/page.html", dir / "run.csv", dir / "report.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A last visit that lost some bands and dropped others is listed with both
// ("lost ... ; drop ..."), one whose bands have no measurement as lost in
// each with a dash for each change; an ear whose baseline has no
// measurement is not flagged.
TEST_F(PageChanges, ALastVisitLostSomeBandsAndDroppedOthers)
{
    for (const visit &v : silent_and_mixed_study)
        make(v);
    run_study({"--criteria=20,70"}, visit_files(silent_and_mixed_study));
    EXPECT_EQ(check_changes(),
              (std::vector<std::string>{
                  "series Fox, Fay\tLeft\tlost ALL 2.00 4.00; drop 0.50 1.00\tlost at visit 2, day 28",
                  "series Fox, Fay\tRight\tlost ALL 0.50 1.00 2.00 4.00\tlost at visit 2, day 28",
                  "series Gil, Gus\tLeft\t\t",
              }));
}

// An archive whose recordings are mostly undated: the section names the
// first UNFOLLOWED_LISTED (1,000) recordings not followed and counts the
// rest (the table of changes names them all), so that the list does not
// grow with the archive; its ears followed are listed as ever.
TEST_F(PageChanges, ThousandsNotFollowedAreNamedUpToAThousand)
{
    std::vector<std::string> files;
    for (const visit &v : silent_and_mixed_study) {
        make(v);
        files.push_back(v.file);
    }
    const visit undated = {"u/0.tok", "Ure", "Una", 'L', "", 0.2, 7};
    const std::vector<uint8_t> bytes = visit_bytes(undated);
    for (int i = 0; i < 1003; i++) {
        files.push_back("u/" + std::to_string(i) + ".tok");
        put(files.back(), bytes);
    }
    run_study({}, files);
    EXPECT_EQ(check_changes().size(), 3u);
    const std::string page = read_file(dir / "review/page.html");
    EXPECT_NE(page.find("<summary>The recordings not followed (1003)</summary>"), std::string::npos);
    EXPECT_NE(page.find("<li><span class=\"f\">u/999.tok</span>: no date (the file holds none)</li>\n<li "
                        "class=\"more\">and 3 more; the table of changes names them</li>\n</ul>"),
              std::string::npos);
    EXPECT_EQ(page.find("u/1000.tok"), std::string::npos);
}

// A run in which no ear has a second visit: the section says so, counts no
// ear and has no lines, no filter and nothing for the script to draw.
TEST_F(PageChanges, NoEarWithASecondVisit)
{
    std::vector<std::string> files;
    for (const visit &v : silent_and_mixed_study)
        if (std::string(v.file).find("/v1/") != std::string::npos) {
            make(v);
            files.push_back(v.file);
        }
    run_study({}, files);
    EXPECT_EQ(check_changes(), std::vector<std::string>{});
    const std::string page = read_file(dir / "review/page.html");
    EXPECT_NE(page.find("<strong id=\"ch-count\">0 of 0 ears changed</strong>.</p>\n<p id=\"ch-none\">No ear has more "
                        "than one visit.</p>\n</section>"),
              std::string::npos);
    EXPECT_EQ(page.find("id=\"ch-controls\""), std::string::npos);
    EXPECT_EQ(page.find("id=\"ch\""), std::string::npos);
}

// The section's words for what is counted more than once: an ear that rose
// and came back ("back at visit 3"); an ear with two recordings in other
// groups (longer ones: their transforms differ), and a second ear with one;
// two recordings without a subject and two without a date, one of them
// with a date that reads by no format, each named with its reason. With
// --subject, a path it finds no subject in is named so.
TEST_F(PageChanges, WhatIsCountedMoreThanOnceIsCountedInWords)
{
    const visit files[] = {
        {"ivy/v1/L.tok", "Ivy", "Ida", 'L', "2026-01-05", 0.06, 61},
        {"ivy/v2/L.tok", "Ivy", "Ida", 'L', "2026-02-02", 0.2, 61},
        {"ivy/v3/L.tok", "Ivy", "Ida", 'L', "2026-03-02", 0.06, 61},
        {"ivy/v2/L-long.tok", "Ivy", "Ida", 'L', "2026-02-02", 0.2, 61, 1024},
        {"ivy/v3/L-longer.tok", "Ivy", "Ida", 'L', "2026-03-02", 0.2, 61, 2048},
        {"jon/v1/R.tok", "Jon", "Jo", 'R', "2026-01-06", 0.2, 62},
        {"jon/v2/R.tok", "Jon", "Jo", 'R', "2026-02-03", 0.2, 62},
        {"jon/v2/R-long.tok", "Jon", "Jo", 'R', "2026-02-03", 0.2, 62, 1024},
        {"anon/1.tok", " ", "", 'L', "2026-01-05", 0.2, 63},
        {"anon/2.tok", " ", "", 'R', "2026-01-05", 0.2, 64},
        {"kim/undated.tok", "Kim", "Ky", 'L', "", 0.2, 65},
        {"kim/spring.tok", "Kim", "Ky", 'L', "spring 2026", 0.2, 66},
    };
    for (const visit &v : files)
        make(v);
    run_study({}, visit_files(files));
    EXPECT_EQ(check_changes(), (std::vector<std::string>{
                                   "series Ivy, Ida\tLeft\t\trose at visit 2, day 28; back at visit 3",
                                   "series Jon, Jo\tRight\t\t",
                               }));
    const std::string page = read_file(dir / "review/page.html");
    for (const char *said : {
             "Not followed: 2 recordings without a subject, 2 recordings without a date.",
             "<li><span class=\"f\">anon/2.tok</span>: no subject (the file holds no patient name)</li>",
             "<li><span class=\"f\">kim/undated.tok</span>: no date (the file holds none)</li>",
             "<li><span class=\"f\">kim/spring.tok</span>: no date (its date, spring 2026, reads by no format)</li>",
             "also 2 recordings in other groups: <span class=\"f\">ivy/v2/L-long.tok</span>",
             "also 1 recording in another group: <span class=\"f\">jon/v2/R-long.tok</span>",
         })
        EXPECT_NE(page.find(said), std::string::npos) << said;

    // --subject: a path outside its pattern has no subject, whatever name
    // the file holds.
    make({"zed/1.tok", "Zed", "Zo", 'L', "2026-01-05", 0.2, 67});
    run_study({"--subject=^(anon|ivy)/"}, {"anon/1.tok", "ivy/v1/L.tok", "zed/1.tok"});
    EXPECT_NE(read_file(dir / "review/page.html")
                  .find("<li><span class=\"f\">zed/1.tok</span>: no subject (--subject finds none in its path)</li>"),
              std::string::npos);
}

// A retest SD past a float's range (--retest-sd=1e39, the float of the
// change's limit infinite): no change is called, and the section's data
// stays JSON that a browser's JSON.parse takes (Python's json here, without
// its Infinity and NaN, which JSON does not have), the SD a number too large
// to be finite. Its table of changes says inf.
TEST_F(PageChanges, ARetestSdPastAFloatsRangeKeepsTheDataJson)
{
    const visit files[] = {
        {"hal/v1/L.tok", "Hal", "Hu", 'L', "2026-01-05", 0.2, 91},
        {"hal/v2/L.tok", "Hal", "Hu", 'L', "2026-02-02", 0.02, 91},
    };
    for (const visit &v : files)
        make(v);
    run_study({"--retest-sd=1e39"}, visit_files(files));
    EXPECT_EQ(check_changes(), std::vector<std::string>{"series Hal, Hu\tLeft\t\t"});
    const char *strict = R"(
import json, sys
page = open(sys.argv[1], encoding='utf-8').read()
tag = '<script type="application/json" id="ch-data">'
start = page.index(tag) + len(tag)
def refuse(name):
    raise ValueError('not JSON: ' + name)
d = json.loads(page[start:page.index('</script>', start)], parse_constant=refuse)
print(' '.join(repr(v) for t in d['tables'] for v in t['rsd']))
)";
    run_result r = run(python, {"-c", strict, dir / "review/page.html"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "inf inf inf inf inf\n");
    EXPECT_NE(read_file(dir / "out/changes.csv").find(",inf,"), std::string::npos);
}

} // namespace
