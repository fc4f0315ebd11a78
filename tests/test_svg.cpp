// tarvex --svg: the figure next to each recording, checked with the tools
// its readers have: libxml2's xmllint for well-formed XML, librsvg's
// rsvg-convert to render it, Python (its XML parser, and PIL for the
// rendered pixels) for what it shows.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "tokwrite.h"

namespace {

namespace fs = std::filesystem;

const std::string examples = EXAMPLES_DIR;

// Prints, for an SVG file: its width and height attributes, then one line
// per text of class rep or sn ("rep LABEL" / "sn LABEL"), the title's ALL
// figures ("all-rep ..." and so on), and the most points any curve puts in
// one pixel column.
const char *inspect_py = R"PY(
import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
print('size', root.get('width'), root.get('height'))
for el in root.iter():
    cls = el.get('class')
    if cls in ('rep', 'sn', 'all-rep', 'all-sn', 'all-stim'):
        print(cls, el.text)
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

// Prints the rendered PNG's size and, for each panel's plot area (inset by
// three pixels, inside the frame), how many pixels hold something drawn:
// neither the white ground nor the light grid.
const char *pixels_py = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
print('png', im.size[0], im.size[1])
for (x, y, w, h) in [(70, 60, 340, 190), (520, 60, 340, 190), (70, 340, 340, 200), (520, 340, 340, 90),
                     (520, 450, 340, 90)]:
    n = 0
    for j in range(y + 3, y + h - 3):
        for i in range(x + 3, x + w - 3):
            r, g, b = im.getpixel((i, j))
            if min(r, g, b) < 200:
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
    run_result tarvex_after(const std::string &script, const std::vector<std::string> &args)
    {
        std::vector<std::string> a = {"-c", "exec 3<&- 4<&- 5<&-; " + script + "; exec \"$0\" \"$@\"", TARVEX_BIN};
        a.insert(a.end(), args.begin(), args.end());
        return run("/bin/sh", a, dir.path);
    }

    // What inspect.py finds in an SVG.
    struct seen {
        std::string size;
        std::vector<std::string> rep, sn;
        std::map<std::string, std::string> all;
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
            else
                s.all[key] = rest;
        }
        return s;
    }

    // Well-formed to libxml2, rendered by librsvg at its declared size, and
    // (unless the waveforms are not numbers) something drawn in every panel.
    void expect_renders(const std::string &svg, bool drawn = true)
    {
        run_result lint = run("/usr/bin/xmllint", {"--noout", svg});
        EXPECT_EQ(lint.status, 0) << svg << "\n" << lint.err;
        std::string png = svg + ".png";
        run_result r = run("/usr/bin/rsvg-convert", {svg, "-o", png});
        ASSERT_EQ(r.status, 0) << svg << "\n" << r.err;
        run_result p = run("/usr/bin/python3", {dir / "pixels.py", png});
        ASSERT_EQ(p.status, 0) << p.err;
        std::istringstream in(p.out);
        std::string key;
        int w = 0, h = 0;
        in >> key >> w >> h;
        EXPECT_EQ(w, 900) << svg;
        EXPECT_EQ(h, 600) << svg;
        for (int panel = 0; panel < 5; panel++) {
            int n = 0;
            in >> key >> n;
            if (drawn) {
                EXPECT_GT(n, 5) << svg << " panel " << panel;
            }
        }
    }
};

// The figures of one row of the text report, trimmed, "-" for a NaN.
std::vector<std::string> row_figures(const std::string &report, const std::string &label)
{
    for (const std::string &l : split_lines(report)) {
        if (l.size() > 8 && l.substr(2, 6) == label) {
            std::istringstream f(l.substr(8));
            std::vector<std::string> v;
            for (std::string tok; f >> tok;)
                v.push_back(tok.find("nan") != std::string::npos ? "-" : tok);
            return v;
        }
    }
    ADD_FAILURE() << "no row " << label;
    return {};
}

// Every example, a 512- and a 4096-point recording, one at 8 kHz and a
// silent one: well-formed, rendered, every panel drawn, the bars and the
// title carrying the report's figures, no polyline with more than two
// points in a pixel column.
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
        expect_renders(svg);
        seen s = inspect(svg);
        EXPECT_EQ(s.size, "900 600");
        std::vector<std::string> rep = row_figures(r.out, "  REP:"), sn = row_figures(r.out, "  S/N:");
        std::vector<std::string> stim = row_figures(r.out, " stim:");
        ASSERT_FALSE(rep.empty());
        EXPECT_EQ(s.all["all-rep"], rep[0]);
        EXPECT_EQ(s.all["all-sn"], sn[0]);
        EXPECT_EQ(s.all["all-stim"], stim[0]);
        EXPECT_EQ(s.rep, std::vector<std::string>(rep.begin() + 1, rep.end() - 1)); // without "% "
        EXPECT_EQ(s.sn, std::vector<std::string>(sn.begin() + 1, sn.end() - 2));    // without "dB Lps"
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
    EXPECT_EQ(s.rep[0], "-");
    EXPECT_EQ(s.sn[0], "-");
    EXPECT_NE(s.rep[1], "-");
    expect_renders(dir / "short.svg");

    // Text from the file is escaped and made UTF-8 in the title.
    tok_layout odd = teoae_recording(256);
    odd.test_date = "<b>&\"\xe9\x01";
    put("odd.tok", odd);
    ASSERT_EQ(tarvex({"--svg", "odd"}).status, 0);
    EXPECT_EQ(run("/usr/bin/xmllint", {"--noout", dir / "odd.svg"}).status, 0);
    EXPECT_NE(read_file(dir / "odd.svg").find("&lt;b&gt;&amp;&quot;\xc3\xa9\xef\xbf\xbd"), std::string::npos);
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
        std::string name = "x" + std::to_string(k++);
        put(name + ".tok", s);
        run_result r = tarvex({"--svg", name});
        EXPECT_EQ(r.status, 0) << scale << r.err;
        expect_renders(dir / (name + ".svg"), !std::isnan(scale));
    }
}

// A figure is shared: a new one's permissions are those the umask gives.
// (One that replaces an existing figure keeps that file's mode, so each run
// starts without the figure.)
TEST_F(Svg, PermissionsFollowTheUmask)
{
    put("f.tok", teoae_recording(256));
    for (auto [mask, mode] :
         {std::pair{"umask 022", 0644u}, std::pair{"umask 077", 0600u}, std::pair{"umask 0", 0666u}}) {
        fs::remove(dir / "f.svg");
        run_result r = tarvex_after(std::string(mask) + "; exec >/dev/null", {"--svg", "f"});
        EXPECT_EQ(r.status, 0) << mask;
        struct stat st;
        ASSERT_EQ(::stat((dir / "f.svg").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode) << mask;
    }
}

// A folder the user may not write to: one line, status 1, the report and
// the next file's figure as usual.
TEST_F(Svg, ReadOnlyFolder)
{
    fs::create_directories(dir / "ro");
    fs::create_directories(dir / "rw");
    put("ro/a.tok", teoae_recording(256));
    put("rw/b.tok", teoae_recording(256));
    fs::permissions(dir.path, fs::perms(0755));
    fs::permissions(dir / "ro", fs::perms(0555));
    fs::permissions(dir / "rw", fs::perms(0777));
    for (const char *f : {"ro/a.tok", "rw/b.tok"})
        fs::permissions(dir / f, fs::perms(0644));
    if (std::string why = unprivileged_blocker(dir.path); !why.empty()) {
        fs::permissions(dir / "ro", fs::perms(0755));
        GTEST_SKIP() << why;
    }
    run_result r = run_unprivileged(TARVEX_BIN, {"--svg", "ro/a", "rw/b"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "can't write ro/a.svg: Permission denied\n");
    EXPECT_EQ(r.out, run(TARVEX_BIN, {"ro/a", "rw/b"}, dir.path).out);
    EXPECT_TRUE(fs::exists(dir / "rw/b.svg"));
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir / "ro"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.tok"});
    fs::permissions(dir / "ro", fs::perms(0755));
}

// A write that fails (a file-size limit) leaves no partial figure and no
// temporary file, and an older figure stays as it was; the next file
// follows.
TEST_F(Svg, FailedWriteLeavesNothingPartial)
{
    put("a.tok", teoae_recording(4096));
    put("b.tok", teoae_recording(256));
    // A limit between the sizes of the two figures (in the shell's blocks
    // of 512 bytes).
    ASSERT_EQ(tarvex({"--svg", "a", "b"}).status, 0);
    const uintmax_t big = fs::file_size(dir / "a.svg"), small = fs::file_size(dir / "b.svg");
    ASSERT_GT(big, small + 2048);
    fs::remove(dir / "b.svg");
    ASSERT_TRUE(write_file(dir / "a.svg", {'o', 'l', 'd'}));
    const std::string limit = "ulimit -f " + std::to_string((big + small) / 2 / 512);
    run_result r = tarvex_after(limit + "; exec >/dev/null", {"--svg", "a", "b"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "can't write a.svg: File too large\n");
    EXPECT_EQ(read_file(dir / "a.svg"), "old");
    EXPECT_TRUE(fs::exists(dir / "b.svg"));
    for (const auto &e : fs::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string().rfind(".tarvex", 0), 0u) << e.path();
}

// The name of the i-th file of a folder: S1000, S1001, ...
std::string stem(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "S%d", 1000 + i);
    return buf;
}

// tarvex --svg stopped by a signal in the middle of a folder: no temporary
// file is left, and every figure there is whole.
TEST_F(Svg, StoppedRunLeavesNoPartialFigure)
{
    constexpr int files = 150;
    std::vector<std::string> args = {"--svg"};
    for (int i = 0; i < files; i++) {
        std::string name = stem(i);
        put(name + ".tok", teoae_recording(1024));
        args.push_back(name);
    }
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(spawn(TARVEX_BIN, args, dir.path, "/dev/null", dir / "err")), 0);
    const auto whole_run = std::chrono::steady_clock::now() - started;
    std::map<std::string, std::string> whole;
    for (int i = 0; i < files; i++) {
        std::string name = stem(i) + ".svg";
        whole[name] = read_file(dir / name);
        ASSERT_GT(whole[name].size(), 1000u);
    }

    int midway = 0;
    constexpr int rounds = 10;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (int round = 0; round < rounds; round++) {
            for (int i = 0; i < files; i++)
                fs::remove(dir / (stem(i) + ".svg"));
            pid_t pid = spawn(TARVEX_BIN, args, dir.path, "/dev/null", dir / "err");
            std::this_thread::sleep_for(whole_run * (round + 0.5) / rounds);
            ::kill(pid, sig);
            int status = wait_for(pid);
            if (status == 0)
                continue;
            EXPECT_EQ(status, 128 + sig);
            int made = 0;
            for (const auto &e : fs::directory_iterator(dir.path)) {
                std::string name = e.path().filename().string();
                EXPECT_NE(name.rfind(".tarvex", 0), 0u) << name << " after signal " << sig;
                if (name.size() > 4 && name.substr(name.size() - 4) == ".svg") {
                    made++;
                    EXPECT_EQ(read_file(e.path().string()), whole[name]) << name;
                }
            }
            midway += made > 0 && made < files;
        }
    }
    EXPECT_GE(midway, rounds);
}

} // namespace
