// tarvex --svg: the figure next to each recording, checked with the tools
// its readers have: libxml2's xmllint for well-formed XML, librsvg's
// rsvg-convert to render it, Python (its XML parser, and PIL for the
// rendered pixels) for what it shows, and headless Chromium
// (tests/html/figure_boxes.py) for where its texts and legends land. (How
// a figure is written, with the page and the MAT-file: test_outputs.cpp.)
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "browser.h"
#include "report/svg_text.h"
#include "run.h"
#include "tarvex.h"
#include "tokwrite.h"

namespace {

namespace fs = std::filesystem;

const std::string examples = EXAMPLES_DIR;

// Prints, for an SVG file: its width and height attributes, then one line
// per text of class rep or sn ("rep LABEL" / "sn LABEL"), the title's ALL
// figures ("all-rep ..." and so on), the number of bars of each row ("bars
// REP SN"), each line of the title ("title TEXT"), the <title>, and the most
// points any curve puts in one pixel column.
const char *inspect_py = R"PY(
import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
print('size', root.get('width'), root.get('height'))
for el in root.iter():
    cls = el.get('class')
    if cls in ('rep', 'sn', 'all-rep', 'all-sn', 'all-stim'):
        print(cls, el.text)
bars = [r.get('class') for r in root.iter(ns + 'rect') if (r.get('class') or '').startswith('bar ')]
print('bars', bars.count('bar rep'), bars.count('bar sn'))
for el in root.iter(ns + 'text'):
    if 'title' in (el.get('class') or '').split():
        print('title', ''.join(el.itertext()))
print('svgtitle', root.find(ns + 'title').text)
most = 0
for el in root.iter():
    if el.tag in (ns + 'polyline', ns + 'polygon'):
        cols = {}
        pts = el.get('points').split()
        if el.tag == ns + 'polygon':
            pts = pts[1:-1]  # the corners that close the area on its base line
        for p in pts:
            x = int(float(p.split(',')[0]))
            cols[x] = cols.get(x, 0) + 1
        most = max(most, max(cols.values()))
print('most', most)
)PY";

// Prints the rendered PNG's size and, for each panel's plot area (its
// frame in the SVG, argv[2], inset by three pixels), how many pixels hold
// something drawn: neither the white ground nor the light grid.
const char *pixels_py = R"PY(
import sys, xml.etree.ElementTree as ET
from PIL import Image
ns = '{http://www.w3.org/2000/svg}'
im = Image.open(sys.argv[1]).convert('RGB')
print('png', im.size[0], im.size[1])
frames = [r for r in ET.parse(sys.argv[2]).getroot().iter(ns + 'rect') if r.get('class') == 'frame']
print('frames', len(frames))
for r in frames:
    x, y, w, h = (int(round(float(r.get(k)))) for k in ('x', 'y', 'width', 'height'))
    n = 0
    for j in range(y + 3, y + h - 3):
        for i in range(x + 3, x + w - 3):
            r_, g, b = im.getpixel((i, j))
            if min(r_, g, b) < 200:
                n += 1
    print('drawn', n)
)PY";

class Svg : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override
    {
        ASSERT_TRUE(write_file(dir / "inspect.py", std::vector<uint8_t>(inspect_py, inspect_py + strlen(inspect_py))));
        ASSERT_TRUE(write_file(dir / "pixels.py", std::vector<uint8_t>(pixels_py, pixels_py + strlen(pixels_py))));
    }
    void put(const std::string &name, const tok_layout &s) { ASSERT_TRUE(write_file(dir / name, tok_bytes(s))); }
    run_result tarvex(const std::vector<std::string> &args) { return run(TARVEX_BIN, args, dir.path); }

    // What inspect.py finds in an SVG.
    struct seen {
        std::string size;
        std::vector<std::string> rep, sn, title;
        std::map<std::string, std::string> all;
        int rep_bars = 0, sn_bars = 0;
        std::string svg_title;
        int most = 0;
    };
    seen inspect(const std::string &svg)
    {
        run_result r = run("/usr/bin/python3", {dir / "inspect.py", svg});
        EXPECT_EQ(r.status, 0) << r.err;
        seen s;
        std::istringstream in(r.out);
        for (std::string key, rest; in >> key && std::getline(in, rest);) {
            rest.erase(0, 1);
            if (key == "size")
                s.size = rest;
            else if (key == "rep")
                s.rep.push_back(rest);
            else if (key == "sn")
                s.sn.push_back(rest);
            else if (key == "most")
                s.most = std::stoi(rest);
            else if (key == "bars")
                std::istringstream(rest) >> s.rep_bars >> s.sn_bars;
            else if (key == "title")
                s.title.push_back(rest);
            else if (key == "svgtitle")
                s.svg_title = rest;
            else
                s.all[key] = rest;
        }
        return s;
    }

    // Well-formed to libxml2, rendered by librsvg at its declared size, and
    // (unless the waveforms are not numbers) something drawn in every panel;
    // the PNG is kept at png, or next to the SVG.
    void expect_renders(const std::string &svg, bool drawn = true, std::string png = "")
    {
        run_result lint = run("/usr/bin/xmllint", {"--noout", svg});
        EXPECT_EQ(lint.status, 0) << svg << "\n" << lint.err;
        if (png.empty())
            png = svg + ".png";
        run_result r = run("/usr/bin/rsvg-convert", {svg, "-o", png});
        ASSERT_EQ(r.status, 0) << svg << "\n" << r.err;
        run_result p = run("/usr/bin/python3", {dir / "pixels.py", png, svg});
        ASSERT_EQ(p.status, 0) << p.err;
        std::istringstream in(p.out);
        std::string key;
        int w = 0, h = 0, frames = 0;
        in >> key >> w >> h >> key >> frames;
        EXPECT_EQ(w, 900) << svg;
        EXPECT_EQ(h, 600) << svg;
        EXPECT_EQ(frames, 5) << svg;
        for (int panel = 0; panel < frames; panel++) {
            int n = 0;
            in >> key >> n;
            if (drawn) {
                EXPECT_GT(n, 5) << svg << " panel " << panel;
            }
        }
    }
};

// What the figure shows where it has no number: an en dash.
const std::string dash = "\xe2\x80\x93";

// The figures of one row of the text report (ALL first, without the
// unit), a dash for a NaN.
std::vector<std::string> row_figures(const std::string &report, const std::string &label)
{
    for (const std::string &l : split_lines(report)) {
        if (l.size() > 8 && l.substr(2, 6) == label) {
            std::istringstream f(l.substr(8));
            std::vector<std::string> v;
            for (std::string tok; f >> tok;) {
                if (tok.find("nan") != std::string::npos)
                    v.push_back(dash);
                else if (std::isdigit(static_cast<unsigned char>(tok[0])) ||
                         (tok.size() > 1 && tok[0] == '-' && std::isdigit(static_cast<unsigned char>(tok[1]))))
                    v.push_back(tok);
            }
            return v;
        }
    }
    ADD_FAILURE() << "no row " << label;
    return {};
}

// What a figure shows of a report's rows REP, S/N and stim (ALL first): the
// printed figures, and a dash where the CSV table has no number: a NaN, the
// sentinel level -99.0 of a band without power, and S/N where A+B or A-B
// is at that level (the difference of two sentinels, or of a level and
// one, is no measurement).
struct shown_rows {
    std::vector<std::string> rep, sn, stim;
};
shown_rows shown(const std::string &report)
{
    shown_rows s;
    s.rep = row_figures(report, "  REP:");
    s.sn = row_figures(report, "  S/N:");
    s.stim = row_figures(report, " stim:");
    const std::vector<std::string> apb = row_figures(report, "  A+B:"), amb = row_figures(report, "  A-B:");
    EXPECT_EQ(s.sn.size(), apb.size());
    EXPECT_EQ(s.sn.size(), amb.size());
    for (size_t k = 0; k < s.sn.size() && k < apb.size() && k < amb.size(); k++)
        if (apb[k] == "-99.0" || amb[k] == "-99.0")
            s.sn[k] = dash;
    for (std::string &v : s.stim)
        if (v == "-99.0")
            v = dash;
    return s;
}

// The bars' labels of a row of figures: all but ALL.
std::vector<std::string> bands_of(const std::vector<std::string> &row)
{
    return row.empty() ? row : std::vector<std::string>(row.begin() + 1, row.end());
}

// Every example, a 512- and a 4096-point recording, one at 8 kHz and a
// silent one: well-formed, rendered, every panel drawn (the silent one has
// no bars), the bars and the title carrying the report's figures (a dash
// where the CSV table has none), no polyline with more than two points in
// a pixel column.
TEST_F(Svg, FiguresShowTheReportsFigures)
{
    for (const char *f : {"ear_left_512", "ear_right_512", "ear_left_4096", "ear_right_4096"})
        fs::copy_file(examples + "/" + f + ".tok", dir / (std::string(f) + ".tok"));
    put("p512.tok", teoae_recording(512));
    put("p4096.tok", teoae_recording(4096));
    put("low.tok", teoae_recording(1024, 8));
    tok_layout silent = teoae_recording(512);
    for (int c = 0; c < 3; c++)
        std::fill(silent.cars[static_cast<size_t>(c)].samples.begin(),
                  silent.cars[static_cast<size_t>(c)].samples.end(), int16_t{0});
    put("silent.tok", silent);

    struct fig_case {
        std::string file;
        std::vector<std::string> opts;
    };
    const std::vector<fig_case> cases = {
        {"ear_left_512", {}},   {"ear_right_512", {"-k", "-r"}}, {"ear_left_4096", {"-c"}}, {"ear_right_4096", {"-a"}},
        {"p512", {"-s", "-i"}}, {"p4096", {"-c", "-r"}},         {"low", {"-c"}},           {"silent", {}},
    };
    for (const fig_case &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"--svg"};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.push_back(c.file);
        run_result r = tarvex(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The report on standard output is the one without --svg.
        args.erase(args.begin());
        EXPECT_EQ(r.out, tarvex(args).out);

        std::string svg = dir / (c.file + ".svg");
        ASSERT_TRUE(fs::exists(svg));
        expect_renders(svg, c.file != "silent");
        seen s = inspect(svg);
        EXPECT_EQ(s.size, "900 600");
        const shown_rows want = shown(r.out);
        ASSERT_FALSE(want.rep.empty());
        EXPECT_EQ(s.all["all-rep"], want.rep[0]);
        EXPECT_EQ(s.all["all-sn"], want.sn[0]);
        EXPECT_EQ(s.all["all-stim"], want.stim[0]);
        EXPECT_EQ(s.rep, bands_of(want.rep));
        EXPECT_EQ(s.sn, bands_of(want.sn));
        EXPECT_LE(s.most, 2);

        std::string text = read_file(svg);
        for (const char *banned : {"<script", "href", "url(", "@import", "<image", "<foreignObject"})
            EXPECT_EQ(text.find(banned), std::string::npos) << banned;
        EXPECT_NE(text.find("font-family=\"sans-serif\""), std::string::npos);
        if (c.file == "p4096") {
            EXPECT_LT(text.size(), 153600u);
        }
    }
}

// The same input gives the same bytes; a band without a figure gets a dash
// and no bar.
TEST_F(Svg, SameBytesAndDashesForMissingFigures)
{
    put("short.tok", teoae_recording(128)); // third-octave row 1 has no bins
    ASSERT_EQ(tarvex({"--svg", "-c", "short"}).status, 0);
    std::string first = read_file(dir / "short.svg");
    ASSERT_EQ(tarvex({"-c", "short", "--svg"}).status, 0);
    EXPECT_EQ(read_file(dir / "short.svg"), first);
    seen s = inspect(dir / "short.svg");
    ASSERT_EQ(s.rep.size(), 12u);
    EXPECT_EQ(s.rep[0], dash);
    EXPECT_EQ(s.sn[0], dash);
    EXPECT_NE(s.rep[1], dash);
    EXPECT_EQ(s.rep_bars, 11);
    EXPECT_EQ(s.sn_bars, 11);
    expect_renders(dir / "short.svg");

    // Text from the file is escaped and made UTF-8 in the title.
    tok_layout odd = teoae_recording(256);
    odd.test_date = "<b>&\"\xe9\x01";
    put("odd.tok", odd);
    ASSERT_EQ(tarvex({"--svg", "odd"}).status, 0);
    EXPECT_EQ(run("/usr/bin/xmllint", {"--noout", dir / "odd.svg"}).status, 0);
    EXPECT_NE(read_file(dir / "odd.svg").find("&lt;b&gt;&amp;&quot;\xc3\xa9\xef\xbf\xbd"), std::string::npos);
}

// A recording whose cars hold only zeros.
tok_layout silent_recording(int npts)
{
    tok_layout s = teoae_recording(npts);
    for (tok_car &c : s.cars)
        std::fill(c.samples.begin(), c.samples.end(), int16_t{0});
    return s;
}

// Where the CSV table has no number the figure has none either: a dash, and
// no bar, in the bands and in the title. What each case has is worked out
// from how it was made: a silent recording (every car zero) has no power in
// A, B, A+B or A-B, so no REP and no S/N anywhere; one whose B is A has no
// power in A-B, so no S/N anywhere, and REP 100 % in every band (its
// stimulus row, measured as ever, is the report's); at 8 kHz the third-octave
// band at 5.04 kHz lies wholly above half the rate (its lower edge
// 5.04 / 2^(1/6) = 4.49 kHz), so it has neither.
TEST_F(Svg, NoMeasurementIsDrawnAsOne)
{
    put("silent.tok", silent_recording(512));
    tok_layout same = teoae_recording(512);
    same.cars[2].samples = same.cars[1].samples;
    same.cars[2].pa_per_unit = same.cars[1].pa_per_unit;
    put("same.tok", same);
    put("low.tok", teoae_recording(1024, 8));

    struct no_case {
        const char *file;
        const char *table;
        int bands;
        bool rep_anywhere, sn_anywhere;
    };
    for (const no_case &c : {no_case{"silent", "", 4, false, false}, no_case{"silent", "-c", 12, false, false},
                             no_case{"same", "-k", 5, true, false}, no_case{"low", "-c", 12, true, true}}) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        std::vector<std::string> args = {"--svg", c.file};
        if (*c.table != '\0')
            args.insert(args.begin(), c.table);
        run_result r = tarvex(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string svg = dir / (std::string(c.file) + ".svg");
        seen s = inspect(svg);
        ASSERT_EQ(s.rep.size(), static_cast<size_t>(c.bands));
        ASSERT_EQ(s.sn.size(), static_cast<size_t>(c.bands));
        const std::vector<std::string> stim = row_figures(r.out, " stim:");
        ASSERT_FALSE(stim.empty());
        EXPECT_EQ(s.all["all-stim"], stim[0]);
        if (std::string(c.file) == "low") {
            // Every band but the last has both; the last has neither.
            const shown_rows want = shown(r.out);
            EXPECT_EQ(s.rep.back(), dash);
            EXPECT_EQ(s.sn.back(), dash);
            for (int k = 0; k + 1 < c.bands; k++) {
                EXPECT_NE(s.rep[static_cast<size_t>(k)], dash) << k;
                EXPECT_NE(s.sn[static_cast<size_t>(k)], dash) << k;
            }
            EXPECT_EQ(s.rep, bands_of(want.rep));
            EXPECT_EQ(s.sn, bands_of(want.sn));
            EXPECT_EQ(s.rep_bars, c.bands - 1);
            EXPECT_EQ(s.sn_bars, c.bands - 1);
            EXPECT_NE(s.all["all-sn"], dash);
            continue;
        }
        EXPECT_EQ(s.sn, std::vector<std::string>(static_cast<size_t>(c.bands), dash));
        EXPECT_EQ(s.sn_bars, 0);
        EXPECT_EQ(s.all["all-sn"], dash);
        if (c.rep_anywhere) {
            EXPECT_EQ(s.rep, std::vector<std::string>(static_cast<size_t>(c.bands), "100.0"));
            EXPECT_EQ(s.rep_bars, c.bands);
            EXPECT_EQ(s.all["all-rep"], "100.0");
        } else {
            EXPECT_EQ(s.rep, std::vector<std::string>(static_cast<size_t>(c.bands), dash));
            EXPECT_EQ(s.rep_bars, 0);
            EXPECT_EQ(s.all["all-rep"], dash);
        }
        // The title says so in words a reader can't take for a figure: no
        // unit after a dash.
        ASSERT_FALSE(s.title.empty());
        const std::string all = s.title.back().substr(s.title.back().find("ALL:"));
        EXPECT_EQ(all.substr(0, all.find(", stim")),
                  c.rep_anywhere ? "ALL: REP 100.0 %, S/N " + dash : "ALL: REP " + dash + ", S/N " + dash);
        expect_renders(svg, false);
    }
}

// The name of a file of a long path: a folder of folders, `total`
// characters in all, ending in the file's own name.
std::string long_path(size_t total, const std::string &own)
{
    std::string path = "study/sub-10/ses-2/";
    const std::string filler = "site-with-a-long-name_";
    while (path.size() + own.size() < total) {
        path += filler.substr(0, std::min(filler.size() - 1, total - path.size() - own.size() - 1));
        path += '/';
    }
    return path + own;
}

// A file's own name of 100 characters: too wide for the title's line at
// its 15 px, narrow enough at 10.
std::string smaller_name()
{
    std::string own = "sub-10_ses-2_task-clicks_acq-nonlinear_run-3_";
    while (own.size() < 96)
        own += "ear-L_";
    own.resize(96);
    return own + ".tok";
}

// The title fits on one line where it can; a path of 120 characters puts
// the file on a line of its own, its folders shortened in the middle, its
// own name and the ALL figures whole, the whole path in the SVG's <title>.
TEST_F(Svg, LongPathKeepsItsNameAndTheAllFigures)
{
    put("short.tok", teoae_recording(512));
    ASSERT_EQ(tarvex({"--svg", "short"}).status, 0);
    seen one = inspect(dir / "short.svg");
    ASSERT_EQ(one.title.size(), 1u);
    EXPECT_EQ(one.title[0].rfind("short.tok ", 0), 0u) << one.title[0];
    EXPECT_NE(one.title[0].find("ALL: REP " + one.all["all-rep"] + " %"), std::string::npos);

    const std::string own = "sub-10 ses-2 R run 3.tok";
    const std::string path = long_path(120, own);
    ASSERT_EQ(path.size(), 120u);
    fs::create_directories(dir / fs::path(path).parent_path());
    put(path, teoae_recording(512));
    run_result r = tarvex({"--svg", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = dir / (path.substr(0, path.size() - 4) + ".svg");
    seen s = inspect(svg);
    EXPECT_EQ(s.svg_title, path);
    ASSERT_EQ(s.title.size(), 2u);
    const std::string &first = s.title[0];
    EXPECT_EQ(first.substr(first.size() - own.size() - 1), "/" + own) << first;
    EXPECT_EQ(first.rfind("study/sub-10/", 0), 0u) << first;
    EXPECT_NE(first.find("\xe2\x80\xa6"), std::string::npos) << first;
    const shown_rows want = shown(r.out);
    EXPECT_NE(
        s.title[1].find("ALL: REP " + want.rep[0] + " %, S/N " + want.sn[0] + " dB, stim " + want.stim[0] + " dB Lps"),
        std::string::npos)
        << s.title[1];
    expect_renders(svg);

    // An own name of 150 characters can't fit even at the smallest size:
    // it keeps its start and its end, the folders give way to the ellipsis.
    const std::string huge = std::string(73, 'a') + "-" + std::string(72, 'z') + ".tok";
    ASSERT_EQ(huge.size(), 150u);
    fs::create_directories(dir / "study");
    put("study/" + huge, teoae_recording(512));
    ASSERT_EQ(tarvex({"--svg", "study/" + huge}).status, 0);
    seen h = inspect(dir / ("study/" + huge.substr(0, 146) + ".svg"));
    EXPECT_EQ(h.svg_title, "study/" + huge);
    ASSERT_EQ(h.title.size(), 2u);
    EXPECT_EQ(h.title[0].rfind("\xe2\x80\xa6/aaaa", 0), 0u) << h.title[0];
    EXPECT_EQ(h.title[0].substr(h.title[0].size() - 8), "zzzz.tok") << h.title[0];
    EXPECT_LT(h.title[0].size(), huge.size());

    // An own name of 100 characters, too wide for the line at the title's
    // 15 px, is set whole at the largest size between that and 10 px at
    // which it fits (the line's 860 px; the width grows with the size).
    const std::string smaller = smaller_name();
    put("study/" + smaller, teoae_recording(512));
    ASSERT_EQ(tarvex({"--svg", "study/" + smaller}).status, 0);
    const std::string smaller_svg = dir / ("study/" + smaller.substr(0, smaller.size() - 4) + ".svg");
    seen m = inspect(smaller_svg);
    ASSERT_EQ(m.title.size(), 2u);
    EXPECT_EQ(m.title[0], "\xe2\x80\xa6/" + smaller);
    const std::string text = read_file(smaller_svg);
    const std::string at = "<text class=\"title name\"";
    const size_t line = text.find(at);
    ASSERT_NE(line, std::string::npos);
    const size_t size_at = text.find("font-size=\"", line) + 11;
    const int size = std::stoi(text.substr(size_at, text.find('"', size_at) - size_at));
    EXPECT_GT(size, 10);
    EXPECT_LT(size, 15);
    const double at_one = text_width(m.title[0], 1, true);
    EXPECT_LE(size * at_one, 860);
    EXPECT_GT((size + 1) * at_one, 860);
    expect_renders(smaller_svg);
}

// In headless Chromium, at 1366 x 768 and 1920 x 1080 (figure_boxes.py):
// every text of a figure inside it and clear of the others, no legend over
// a curve's point, every bar label inside its panel and clear of the bars;
// the file's own name and the ALL figures in the title as the browser reads
// it. The bundled examples (under each band table), a loud, a silent and a
// long-named recording, and a date as wide as its field allows. The
// figures' renderings by librsvg stay in the build folder for a person to
// look at (figure-*.png). Skipped where no browser runs.
TEST_F(Svg, LaidOutInTheBrowser)
{
    struct shown_case {
        std::string file; // without .tok
        const char *table;
        const char *kept; // the PNG's name, or nullptr
    };
    std::vector<shown_case> cases = {
        {"ear_left_512", "", "figure-normal.png"},
        {"ear_right_512", "-k", nullptr},
        {"ear_left_4096", "-c", nullptr},
        {"ear_right_4096", "-a", nullptr},
        {"loud", "", "figure-loud.png"},
        {"silent", "-c", "figure-silent.png"},
        {"wide", "-c", nullptr},
    };
    for (size_t k = 0; k < 4; k++)
        fs::copy_file(examples + "/" + cases[k].file + ".tok", dir / (cases[k].file + ".tok"));
    tok_layout loud = teoae_recording(512);
    for (tok_car &c : loud.cars)
        c.pa_per_unit *= 100;
    put("loud.tok", loud);
    put("silent.tok", silent_recording(512));
    tok_layout wide = teoae_recording(4096);
    wide.test_date = "WWWWWWWWWWWWWWWW";
    put("wide.tok", wide);
    const std::string own = "sub-10 ses-2 R run 3.tok";
    const std::string path = long_path(120, own);
    fs::create_directories(dir / fs::path(path).parent_path());
    put(path, teoae_recording(512));
    const std::string smaller = smaller_name();
    put(smaller, teoae_recording(512));
    cases.push_back({smaller.substr(0, smaller.size() - 4), "", nullptr});
    cases.push_back({path.substr(0, path.size() - 4), "-c", "figure-long-name.png"});
    const std::string huge = std::string(73, 'a') + "-" + std::string(72, 'z');
    put(huge + ".tok", teoae_recording(512));
    cases.push_back({huge, "", nullptr});

    const std::string kept = fs::current_path().string();
    std::vector<std::string> svgs;
    std::map<std::string, std::string> reports;
    for (const shown_case &c : cases) {
        std::vector<std::string> args = {"--svg", c.file};
        if (*c.table != '\0')
            args.insert(args.begin(), c.table);
        run_result r = tarvex(args);
        ASSERT_EQ(r.status, 0) << c.file << r.err;
        const std::string svg = dir / (c.file + ".svg");
        svgs.push_back(svg);
        reports[svg] = r.out;
        if (c.kept != nullptr)
            expect_renders(svg, c.file != "silent", kept + "/" + c.kept);
    }

    const std::string script = std::string(TESTDATA_DIR) + "/../html/figure_boxes.py";
    for (const char *size : {"1366x768", "1920x1080"}) {
        SCOPED_TRACE(size);
        std::vector<std::string> args = {script, size};
        args.insert(args.end(), svgs.begin(), svgs.end());
        run_result b = run("/usr/bin/python3", args);
        if (!browser_ran(b))
            return;
        EXPECT_EQ(b.status, 0) << b.err;
        // What the browser read of each title.
        std::map<std::string, std::vector<std::string>> titles;
        std::map<std::string, std::map<std::string, std::string>> all;
        std::string at;
        for (const std::string &l : split_lines(b.out)) {
            const size_t sp = l.find(' ');
            const std::string key = l.substr(0, sp), rest = sp == std::string::npos ? "" : l.substr(sp + 1);
            if (key == "figure")
                at = rest;
            else if (key == "title")
                titles[at].push_back(rest);
            else
                all[at][key] = rest;
        }
        ASSERT_EQ(titles.size(), svgs.size()) << b.out;
        for (const std::string &svg : svgs) {
            SCOPED_TRACE(svg);
            const shown_rows want = shown(reports[svg]);
            ASSERT_FALSE(want.rep.empty());
            EXPECT_EQ(all[svg]["all-rep"], want.rep[0]);
            EXPECT_EQ(all[svg]["all-sn"], want.sn[0]);
            EXPECT_EQ(all[svg]["all-stim"], want.stim[0]);
            ASSERT_FALSE(titles[svg].empty());
            if (svg == svgs.back())
                continue; // the one own name too long to keep
            const std::string file = fs::path(svg).stem().string() + ".tok";
            const std::string &first = titles[svg].front();
            EXPECT_EQ(first.substr(0, first.find(".tok") + 4).substr(first.find(".tok") + 4 - file.size()), file)
                << first;
        }
        EXPECT_EQ(titles[svgs[svgs.size() - 2]].size(), 2u);
    }
}

// A recording's figure as tarvex draws it, in this process: the recording,
// its spectra and its rows, held here.
struct held_figure {
    recording rec;
    spectra sp;
    report_rows rows;
};
std::unique_ptr<held_figure> hold(const std::string &path, const char *opt)
{
    auto h = std::make_unique<held_figure>();
    options o;
    if (*opt != '\0')
        option(o, opt);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(load(path, bytes, h->rec).loaded());
    auto ws = std::make_unique<workspace>();
    h->rows = measure(h->rec, o, *ws, &h->sp);
    return h;
}

// make_figure keeps nothing from one figure to the next: figures drawn on
// four threads at once, each thread taking them by turns, are the bytes
// each gives alone, which are those tarvex --svg writes.
TEST_F(Svg, FiguresDrawnOnSeveralThreadsAtOnce)
{
    struct fig_case {
        std::string file;
        const char *opt;
    };
    const std::vector<fig_case> cases = {
        {"ear_left_512", ""}, {"ear_right_4096", "-c"}, {"silent", "-k"}, {"loud", "-r"}};
    for (size_t k = 0; k < 2; k++)
        fs::copy_file(examples + "/" + cases[k].file + ".tok", dir / (cases[k].file + ".tok"));
    put("silent.tok", silent_recording(1024));
    tok_layout loud = teoae_recording(2048);
    for (tok_car &c : loud.cars)
        c.pa_per_unit *= 100;
    put("loud.tok", loud);

    std::vector<std::unique_ptr<held_figure>> held;
    std::vector<std::string> alone;
    for (const fig_case &c : cases) {
        const std::string path = dir / (c.file + ".tok");
        held.push_back(hold(path, c.opt));
        alone.push_back(make_figure(held.back()->rec, held.back()->sp, held.back()->rows));
        std::vector<std::string> args = {"--svg", path};
        if (*c.opt != '\0')
            args.insert(args.begin(), c.opt);
        ASSERT_EQ(tarvex(args).status, 0);
        EXPECT_EQ(read_file(dir / (c.file + ".svg")), alone.back()) << c.file;
    }

    constexpr int threads = 4, rounds = 60;
    std::vector<int> differ(threads, 0);
    std::vector<std::thread> drawing;
    for (int t = 0; t < threads; t++)
        drawing.emplace_back([&, t] {
            std::string out;
            for (int round = 0; round < rounds; round++) {
                const size_t k = static_cast<size_t>(t + round) % held.size();
                make_figure(held[k]->rec, held[k]->sp, held[k]->rows, out);
                differ[static_cast<size_t>(t)] += out != alone[k];
            }
        });
    for (std::thread &d : drawing)
        d.join();
    EXPECT_EQ(differ, std::vector<int>(threads, 0));
}

// Scales far from any real recording (pascals per unit of 1e-38 and 1e30,
// zero, and a NaN, whose waveforms have nothing to draw) still give a
// well-formed figure that renders.
TEST_F(Svg, ExtremeScalesStillMakeAFigure)
{
    const float scales[] = {1e-38f, 1e30f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    int k = 0;
    for (float scale : scales) {
        tok_layout s = teoae_recording(512);
        for (tok_car &c : s.cars)
            c.pa_per_unit = scale;
        std::string name = "x";
        name += std::to_string(k++);
        put(name + ".tok", s);
        run_result r = tarvex({"--svg", name});
        EXPECT_EQ(r.status, 0) << scale << r.err;
        expect_renders(dir / (name + ".svg"), !std::isnan(scale));
    }
}

// Prints, for an SVG file: the title's record text, then the level range of
// the spectrum panel (its plot area is the third frame), worked out from
// the positions of its first and last tick labels (each 4 px below its
// level), then its labels, then whether the -s window is shaded, named
// ("-s window"), and the note "bands: whole record" is there.
const char *axis_py = R"PY(
import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
for el in root.iter(ns + 'tspan'):
    if el.get('class') == 'record':
        print('record', el.text)
frame = [r for r in root.iter(ns + 'rect') if r.get('class') == 'frame'][2]
frame_top, frame_h = float(frame.get('y')), float(frame.get('height'))
for g in root.iter(ns + 'g'):
    if g.get('class') == 'level-ticks':
        ticks = [(float(t.text), float(t.get('y')) - 4) for t in g.iter(ns + 'text')]
        (v0, y0), (v1, y1) = ticks[0], ticks[-1]
        per_db = (y0 - y1) / (v1 - v0)
        bottom = v0 - (frame_top + frame_h - y0) / per_db
        top = bottom + frame_h / per_db
        print('range', round(bottom), round(top))
        print('labels', ' '.join(t.text for t in g.iter(ns + 'text')))
print('shaded', any(r.get('fill') == '#f0e442' and r.get('width') != '18' for r in root.iter(ns + 'rect')))
texts = [t.text for t in root.iter(ns + 'text')]
print('legend', '-s window' in texts, 'bands: whole record' in texts)
)PY";

class SvgAxis : public Svg {
protected:
    void SetUp() override
    {
        Svg::SetUp();
        ASSERT_TRUE(write_file(dir / "axis.py", std::vector<uint8_t>(axis_py, axis_py + strlen(axis_py))));
    }
    std::map<std::string, std::string> axis(const std::string &svg)
    {
        run_result r = run("/usr/bin/python3", {dir / "axis.py", svg});
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> m;
        std::istringstream in(r.out);
        for (std::string key, rest; in >> key && std::getline(in, rest);)
            m[key] = rest.substr(1);
        return m;
    }
};

// Recordings of different lengths and rates in one run: each title names
// its points, its transform length where that differs, and its rate; the
// spectra share one level axis, -80 to 40 dB SPL per bin.
TEST_F(SvgAxis, TitleAndOneLevelAxisForRecordsOfDifferentLengths)
{
    struct title_case {
        const char *name;
        int npts;
        int16_t rate_mant, rate_exp;
        const char *record;
    };
    const title_case cases[] = {
        {"p512", 512, 25, 3, "512 points, 25 kHz"},           {"p4096", 4096, 25, 3, "4096 points, 25 kHz"},
        {"p3000", 3000, 25, 3, "3000 points (4096), 25 kHz"}, // 2048 < 3000 <= 4096
        {"q1000", 1000, 8, 3, "1000 points (1024), 8 kHz"},   {"r256", 256, 5, 4, "256 points, 50 kHz"}, // 5 * 10^4 Hz
        {"s512", 512, 22050, 0, "512 points, 22.05 kHz"},                                                // 22050 Hz
    };
    std::vector<std::string> args = {"--svg"};
    for (const title_case &c : cases) {
        teoae_params p;
        p.npts = c.npts;
        p.rate_mant = c.rate_mant;
        p.rate_exp = c.rate_exp;
        put(std::string(c.name) + ".tok", teoae_recording(p));
        args.push_back(c.name);
    }
    run_result r = tarvex(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const title_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string svg = dir / (std::string(c.name) + ".svg");
        std::map<std::string, std::string> a = axis(svg);
        EXPECT_EQ(a["record"], c.record);
        EXPECT_EQ(a["range"], "-80 40");
        EXPECT_EQ(a["labels"], "-80 -60 -40 -20 0 20 40");
        expect_renders(svg);
    }
}

// The highest level of a per-bin spectrum of A+B and A-B, and the median
// A-B level, worked out here with a direct DFT in double of a recording's
// responses (both at the same pascals per unit): bins 1 up to 6 kHz or half
// the rate, each 10 log10(|X|^2 / 2) - 20 log10(0.02 n), X in mPa.
std::pair<double, double> peak_and_floor(const tok_layout &s, int n, double rate)
{
    const double mpa = 1000.0 * static_cast<double>(s.cars[1].pa_per_unit);
    const int bins = std::min(n / 2, static_cast<int>(std::floor(6.0 / (rate / 1000.0 / n))));
    double peak = -HUGE_VAL;
    std::vector<double> noise;
    for (int k = 1; k <= bins; k++) {
        double re[2] = {0, 0}, im[2] = {0, 0};
        for (int i = 0; i < n; i++) {
            double a = s.cars[1].samples[static_cast<size_t>(i)], b = s.cars[2].samples[static_cast<size_t>(i)];
            double w = 2.0 * M_PI * k * i / n;
            re[0] += (a + b) * mpa * std::cos(w);
            im[0] -= (a + b) * mpa * std::sin(w);
            re[1] += (a - b) * mpa * std::cos(w);
            im[1] -= (a - b) * mpa * std::sin(w);
        }
        double lv[2];
        for (int j = 0; j < 2; j++)
            lv[j] = 10.0 * std::log10((re[j] * re[j] + im[j] * im[j]) / 2.0) - 20.0 * std::log10(0.02 * n);
        peak = std::max({peak, lv[0], lv[1]});
        noise.push_back(lv[1]);
    }
    std::sort(noise.begin(), noise.end());
    return {peak, noise[noise.size() / 2]};
}

// A figure whose levels leave the fixed range gets a wider one, in whole
// 10 dB steps: above for a loud recording (its highest level), below for a
// quiet one (its noise floor, the median A-B level). The responses of an
// ordinary recording at 100 and at 1/1000 times their pascals per unit.
TEST_F(SvgAxis, LevelsOutsideTheRangeWidenItInTenDecibelSteps)
{
    struct loud_case {
        const char *name;
        float factor;
    };
    for (const loud_case &c : {loud_case{"loud", 100.0f}, loud_case{"quiet", 0.001f}}) {
        SCOPED_TRACE(c.name);
        tok_layout s = teoae_recording(512);
        s.cars[1].pa_per_unit *= c.factor;
        s.cars[2].pa_per_unit *= c.factor;
        put(std::string(c.name) + ".tok", s);
        ASSERT_EQ(tarvex({"--svg", c.name}).status, 0);
        auto [peak, floor] = peak_and_floor(s, 512, 25000);
        double top = peak > 40 ? 40 + 10 * std::ceil((peak - 40) / 10) : 40;
        double bottom = floor < -80 ? -80 - 10 * std::ceil((-80 - floor) / 10) : -80;
        // Away from a step, so that the rounding of the program's transform
        // can't decide it.
        EXPECT_GT(std::fabs(std::remainder(peak, 10.0)), 0.1) << peak;
        EXPECT_GT(std::fabs(std::remainder(floor, 10.0)), 0.1) << floor;
        EXPECT_TRUE(top > 40 || bottom < -80) << "peak " << peak << ", floor " << floor;
        std::map<std::string, std::string> a = axis(dir / (std::string(c.name) + ".svg"));
        char want[64];
        std::snprintf(want, sizeof want, "%.0f %.0f", bottom, top);
        EXPECT_EQ(a["range"], want) << "peak " << peak << ", floor " << floor;
        expect_renders(dir / (std::string(c.name) + ".svg"));
    }
}

// The responses panel shades car 2's window only with -s, named as the -s
// window in its legend; a note under its time axis says the bands use the
// whole record either way.
TEST_F(SvgAxis, WindowShadedOnlyWithS)
{
    put("f.tok", teoae_recording(512));
    ASSERT_EQ(tarvex({"--svg", "f"}).status, 0);
    std::map<std::string, std::string> plain = axis(dir / "f.svg");
    EXPECT_EQ(plain["shaded"], "False");
    EXPECT_EQ(plain["legend"], "False True");
    ASSERT_EQ(tarvex({"--svg", "-s", "f"}).status, 0);
    std::map<std::string, std::string> with_s = axis(dir / "f.svg");
    EXPECT_EQ(with_s["shaded"], "True");
    EXPECT_EQ(with_s["legend"], "True True");
}

} // namespace
