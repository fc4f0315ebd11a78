// The figure of a recording (--svg): an SVG 1.1 file next to the TOKEN
// file, 900 x 600 px, with a title line and four panels: the stimulus, the
// responses A and B (with -s, car 2's window, where the pressure lines are
// measured; the bands always use the whole record), the spectrum of A+B
// over the noise floor A-B with the band edges, on a level axis that is the
// same for every ordinary recording, and per band the bars of REP and S/N.
//
// Every number in it is the report's: the waveforms are the samples as the
// report scales them, the spectra are the transforms band_level made, each
// bin's level is formed by the same function as a band's, and the bars and
// the title carry the figures the report prints. The same input gives the
// same bytes. The file is staged: written under a temporary name next to
// its place and renamed into it only once complete.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "newext.h"
#include "staged.h"
#include "tarvex.h"

bool svg_out = false;

namespace {

constexpr int WIDTH = 900, HEIGHT = 600;

// Okabe and Ito's palette, told apart by colour-blind readers too.
constexpr const char *BLUE = "#0072B2";
constexpr const char *ORANGE = "#E69F00";
constexpr const char *VERMILLION = "#D55E00";
constexpr const char *GREEN = "#009E73";
constexpr const char *PURPLE = "#CC79A7";
constexpr const char *GREY = "#777777";

// A figure went wrong in this run: the status is 1 at the end.
bool failed = false;

// The figure in hand; its room is kept from file to file.
std::string svg;

// Appends to the figure: fmt with each %s replaced by a string and each %d
// by an int (the only conversions the figure needs; numbers come already
// formatted, see px_), and %% by a percent sign.
[[gnu::format(printf, 1, 2)]] void out(const char *fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    for (const char *p = fmt; *p != '\0'; p++) {
        if (*p != '%') {
            const char *q = std::strchr(p, '%');
            if (q == nullptr) {
                svg += p;
                break;
            }
            svg.append(p, q);
            p = q - 1;
        } else if (p[1] == 's') {
            svg += va_arg(ap, const char *);
            p++;
        } else if (p[1] == 'd') {
            char buf[16];
            svg.append(buf, std::to_chars(buf, buf + sizeof buf, va_arg(ap, int)).ptr);
            p++;
        } else if (p[1] == '%') {
            svg += '%';
            p++;
        }
    }
    va_end(ap);
}

// Text as XML character data: UTF-8, the markup characters escaped, and
// the characters XML 1.0 does not allow replaced by U+FFFD.
std::string xml(std::string_view raw)
{
    std::string s = as_utf8(raw), x;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '&')
            x += "&amp;";
        else if (c == '<')
            x += "&lt;";
        else if (c == '>')
            x += "&gt;";
        else if (c == '"')
            x += "&quot;";
        else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            x += "\xef\xbf\xbd";
        else if (c == 0xef && i + 2 < s.size() && s[i + 1] == '\xbf' && (s[i + 2] == '\xbe' || s[i + 2] == '\xbf')) {
            x += "\xef\xbf\xbd"; // U+FFFE and U+FFFF
            i += 2;
        } else
            x += static_cast<char>(c);
    }
    return x;
}

// A figure as the report prints it (" %6.1f", without the leading spaces);
// a dash where the report has none (NaN).
std::string figure_text(float v)
{
    if (std::isnan(v))
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}

// A plot area: data x0 .. x1 and y0 .. y1 onto pixels left .. left + w and
// top + h .. top.
struct area {
    double left, top, w, h;
    double x0, x1, y0, y1;
    double sx, sy; // pixels per unit of x and of y

    area(double left_, double top_, double w_, double h_, double x0_, double x1_, double y0_, double y1_)
        : left(left_), top(top_), w(w_), h(h_), x0(x0_), x1(x1_), y0(y0_), y1(y1_), sx(w_ / (x1_ - x0_)),
          sy(h_ / (y1_ - y0_))
    {
    }
    double px(double x) const { return left + (x - x0) * sx; }
    double py(double y) const { return std::clamp(top + h - (y - y0) * sy, top, top + h); }
};

// The integers 0 .. 999 as text, for tenths(): every pixel coordinate has
// fewer than four digits before its point.
struct digit_table {
    char text[1000][4];
    unsigned char len[1000];
    constexpr digit_table() : text(), len()
    {
        for (int i = 0; i < 1000; i++) {
            int n = i >= 100 ? 3 : i >= 10 ? 2 : 1;
            for (int k = n - 1, v = i; k >= 0; k--, v /= 10)
                text[i][k] = static_cast<char>('0' + v % 10);
            len[i] = static_cast<unsigned char>(n);
        }
    }
};
constexpr digit_table small_ints;

// A pixel coordinate in tenths ("123.4") at p, written without printf (the
// curves hold thousands of them per figure); returns the end.
char *tenths(char *p, double v)
{
    if (!(v > -1e6 && v < 1e6))
        v = v > 0 ? 1e6 : -1e6; // and a NaN
    // Nearest tenth, halves away from zero (the conversion truncates a
    // value that is not negative, which is its floor).
    auto q = static_cast<uint32_t>((v < 0 ? -v : v) * 10.0 + 0.5);
    if (v < 0 && q > 0)
        *p++ = '-';
    uint32_t whole = q / 10, tenth = q % 10;
    if (whole < 1000) {
        std::memcpy(p, small_ints.text[whole], 4);
        p += small_ints.len[whole];
    } else {
        p = std::to_chars(p, p + 8, whole).ptr;
    }
    *p++ = '.';
    *p++ = static_cast<char>('0' + tenth);
    return p;
}

// A tick value with d decimals ("0.25", "-40"): the values are multiples
// of a step of one significant digit, so the nearest integer count of
// 10^-d holds them exactly.
std::string tick_text(double v, int d)
{
    char buf[64];
    double scaled = d <= 9 ? v * std::pow(10.0, d) : HUGE_VAL;
    if (!(std::fabs(scaled) < 1e15)) {
        // Far beyond any ordinary figure, either way (a recording whose
        // scale gives values like 1e-30 or 1e30 mPa): printf's own digits.
        std::snprintf(buf, sizeof buf, "%.*g", 6, v);
        return buf;
    }
    long q = std::lround(scaled);
    char *p = buf;
    if (q < 0) {
        *p++ = '-';
        q = -q;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q > 0);
    while (n <= d)
        digits[n++] = '0'; // a digit before the point
    while (n > 0) {
        if (n == d)
            *p++ = '.';
        *p++ = digits[--n];
    }
    return std::string(buf, p);
}

// A coordinate as text, for out(): px_(x).s lives to the end of the call.
struct px_ {
    char s[24];
    explicit px_(double v) { *tenths(s, v) = '\0'; }
};

// Appends a coordinate in tenths to the figure.
void num(double v)
{
    char buf[24];
    svg.append(buf, tenths(buf, v));
}

// A step of 1, 2 or 5 times a power of ten that cuts span into about n.
double nice_step(double span, int n)
{
    double raw = span / n;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double f = raw / mag;
    return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * mag;
}

int decimals(double step)
{
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

// The frame of an area, its ticks with their labels and grid lines, and
// the axis titles; the y labels' group gets the class ycls, if any.
void axes(const area &a, double xstep, double ystep, const char *xtitle, const char *ytitle, bool xticks = true,
          const char *ycls = nullptr)
{
    const double y_first = std::ceil(a.y0 / ystep - 1e-9) * ystep, x_first = std::ceil(a.x0 / xstep - 1e-9) * xstep;
    auto each_y = [&](auto f) {
        for (double y = y_first; y <= a.y1 + 1e-9 * ystep; y += ystep)
            f(y);
    };
    auto each_x = [&](auto f) {
        for (double x = x_first; xticks && x <= a.x1 + 1e-9 * xstep; x += xstep)
            f(x);
    };
    // The grid, the frame and the tick marks, each one path.
    svg += "<path stroke=\"#e4e4e4\" d=\"";
    each_y([&](double y) {
        svg += 'M';
        num(a.left);
        svg += ' ';
        num(a.py(y));
        svg += 'H';
        num(a.left + a.w);
    });
    svg += "\"/>\n";
    out("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" stroke=\"#000000\"/>\n", px_(a.left).s,
        px_(a.top).s, px_(a.w).s, px_(a.h).s);
    svg += "<path stroke=\"#000000\" d=\"";
    each_y([&](double y) {
        svg += 'M';
        num(a.left - 4);
        svg += ' ';
        num(a.py(y));
        svg += 'H';
        num(a.left);
    });
    each_x([&](double x) {
        svg += 'M';
        num(a.px(x));
        svg += ' ';
        num(a.top + a.h);
        svg += 'V';
        num(a.top + a.h + 4);
    });
    svg += "\"/>\n";
    // The tick labels.
    if (ycls != nullptr)
        out("<g class=\"%s\" font-size=\"11\" text-anchor=\"end\">\n", ycls);
    else
        out("<g font-size=\"11\" text-anchor=\"end\">\n");
    each_y([&](double y) {
        out("<text x=\"%s\" y=\"%s\">%s</text>\n", px_(a.left - 7).s, px_(a.py(y) + 4).s,
            tick_text(y, decimals(ystep)).c_str());
    });
    out("</g>\n");
    if (xticks) {
        out("<g font-size=\"11\" text-anchor=\"middle\">\n");
        each_x([&](double x) {
            out("<text x=\"%s\" y=\"%s\">%s</text>\n", px_(a.px(x)).s, px_(a.top + a.h + 16).s,
                tick_text(x, decimals(xstep)).c_str());
        });
        out("</g>\n");
    }
    out("<text x=\"%s\" y=\"%s\" font-size=\"12\" text-anchor=\"middle\">%s</text>\n", px_(a.left + a.w / 2).s,
        px_(a.top + a.h + 32).s, xtitle);
    out("<text transform=\"translate(%s %s) rotate(-90)\" font-size=\"12\" text-anchor=\"middle\">%s</text>\n",
        px_(a.left - 46).s, px_(a.top + a.h / 2).s, ytitle);
}

// A legend in the top right corner of an area: a line, a filled box or a
// dashed line in its colour before each text, or the text alone.
enum mark { LINE, BOX, DASH, NOTE };
struct legend_entry {
    mark kind;
    const char *colour;
    const char *text;
};

void legend(const area &a, double width, std::initializer_list<legend_entry> entries)
{
    double lx = a.left + a.w - width - 6, ly = a.top + 8;
    out("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"#ffffff\" fill-opacity=\"0.85\" "
        "stroke=\"#bbbbbb\"/>\n",
        px_(lx).s, px_(ly).s, px_(width).s, px_(7.0 + 15.0 * static_cast<double>(entries.size())).s);
    double y = ly + 12;
    for (const legend_entry &e : entries) {
        if (e.kind == BOX)
            out("<rect x=\"%s\" y=\"%s\" width=\"18\" height=\"9\" fill=\"%s\" fill-opacity=\"0.6\"/>\n",
                px_(lx + 6).s, px_(y - 5).s, e.colour);
        else if (e.kind != NOTE)
            out("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"2\"%s/>\n", px_(lx + 6).s,
                px_(y).s, px_(lx + 24).s, px_(y).s, e.colour, e.kind == DASH ? " stroke-dasharray=\"4 3\"" : "");
        out("<text x=\"%s\" y=\"%s\" font-size=\"11\">%s</text>\n", px_(lx + (e.kind == NOTE ? 6 : 30)).s,
            px_(y + 4).s, e.text);
        y += 15;
    }
}

void panel_title(const area &a, const char *title)
{
    out("<text x=\"%s\" y=\"%s\" font-size=\"13\" font-weight=\"bold\">%s</text>\n", px_(a.left).s, px_(a.top - 8).s,
        title);
}

// The points of a curve through (x(i), y(i)), i = 0 .. n-1, x rising: every
// point where they are fewer than the area's pixel columns, else each
// column's lowest and highest value, so that no peak is lost and no column
// gets more than two points.
template <class X, class Y>
void curve(const area &a, int n, X x, Y y)
{
    // The points go into a buffer of their own and join the figure at once:
    // at most two points per column of a plot, each at most 2 * 11 + 2
    // characters.
    static char points[2 * 1000 * 24];
    char *p = points;
    auto add = [&](double px, double py) {
        if (p != points)
            *p++ = ' ';
        p = tenths(p, px);
        *p++ = ',';
        p = tenths(p, py);
    };
    struct flush {
        char *&p;
        ~flush() { svg.append(points, p); }
    } at_end{p};
    if (n <= static_cast<int>(a.w)) {
        for (int i = 0; i < n; i++)
            add(a.px(x(i)), a.py(y(i)));
        return;
    }
    // Every x lies at or right of the area's left edge, so truncation gives
    // the pixel column.
    int i = 0;
    int col = static_cast<int>(a.px(x(0)));
    while (i < n) {
        double lo = y(i), hi = lo;
        int first_lo = i, first_hi = i;
        int j = i + 1, next = col;
        for (; j < n; j++) {
            next = static_cast<int>(a.px(x(j)));
            if (next != col)
                break;
            double v = y(j);
            if (v < lo) {
                lo = v;
                first_lo = j;
            }
            if (v > hi) {
                hi = v;
                first_hi = j;
            }
        }
        // In the order they come, so the line runs through the column.
        double cx = col + 0.5;
        if (first_lo <= first_hi) {
            add(cx, a.py(lo));
            if (hi != lo)
                add(cx, a.py(hi));
        } else {
            add(cx, a.py(hi));
            add(cx, a.py(lo));
        }
        i = j;
        col = next;
    }
}

// A symmetric range that holds every value of v[0 .. n-1].
double symmetric_top(const float *v, int n)
{
    double m = 0;
    for (int i = 0; i < n; i++)
        if (std::isfinite(v[i]))
            m = std::max(m, std::fabs(static_cast<double>(v[i])));
    if (m == 0)
        return 1;
    double step = nice_step(2 * m, 4);
    return std::ceil(m / step) * step;
}

// Samples as the report scales them: a single product rounded to float.
float scaled(int16_t s, float scale)
{
    return static_cast<float>(static_cast<double>(scale) * s);
}

float wave_a[MAX_NPTS], wave_b[MAX_NPTS], wave_st[MAX_NPTS];

// What the responses panel's legend says of the bands.
constexpr const char *WHOLE = "bands: whole record";

// The spectrum's level axis (dB SPL per bin) when nothing lies outside it:
// the A+B peaks and the A-B floor of recordings of 256 to 4096 points at 8
// to 50 kHz (the per-bin level of a click response moves by 20 log10 of the
// bin spacing, about 40 dB over that span) all fit, so that their figures
// compare side by side.
constexpr double LEVEL_TOP = 40.0, LEVEL_BOTTOM = -80.0;
float bin_apb[WORK_LEN / 2], bin_amb[WORK_LEN / 2], floor_lv[WORK_LEN / 2];

// A sample rate in kHz, as few digits as it takes: 25000 Hz is "25",
// 22050 Hz "22.05".
std::string khz_text(int32_t hz)
{
    std::string s = std::to_string(hz / 1000);
    int frac = hz % 1000;
    if (frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", frac);
        std::string f = buf;
        while (f.back() == '0')
            f.pop_back();
        s += f;
    }
    return s;
}

// The record the levels are normalised by: "4096 points, 25 kHz", with the
// transform length where it differs ("3000 points (4096), 25 kHz").
std::string record_text(const report_rows &rows)
{
    std::string s = std::to_string(rows.npts) + " points";
    if (rows.nfft != rows.npts)
        s += " (" + std::to_string(rows.nfft) + ")";
    return s + ", " + khz_text(rows.rate) + " kHz";
}

void title(const file_in_hand &hand, const report_rows &rows)
{
    // A long path keeps its end, where the file's own name is.
    std::string name = as_utf8(hand.name);
    if (name.size() > 60) {
        size_t cut = name.size() - 57;
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
            cut++;
        name = "..." + name.substr(cut);
    }
    out("<text x=\"20\" y=\"26\" font-size=\"15\"><tspan font-weight=\"bold\">%s</tspan>", xml(name).c_str());
    out("  %s ear, %s, <tspan class=\"record\">%s</tspan>  |  ALL: REP <tspan class=\"all-rep\">%s</tspan> %%, "
        "S/N <tspan class=\"all-sn\">%s</tspan> dB, stim <tspan class=\"all-stim\">%s</tspan> %s</text>\n",
        hand.info.left ? "Left" : "Right", xml(hand.info.date).c_str(), record_text(rows).c_str(),
        figure_text(rows.rep[0]).c_str(),
        figure_text(rows.sn[0]).c_str(), figure_text(rows.stim[0]).c_str(), rows.per_band ? "dB SPL" : "dB Lps");
}

void stimulus_panel(const figure_data &fig)
{
    // The click and what follows it: the first 5 ms, or the whole record.
    double ms_per = 1000.0 / rate;
    int n = std::min(npts, static_cast<int32_t>(std::ceil(5.0 / ms_per)) + 1);
    n = std::max(n, 2);
    for (int i = 0; i < n; i++)
        wave_st[i] = scaled(fig.st[i], st_scale);
    double top = symmetric_top(wave_st, n);
    area a{70, 60, 340, 190, 0, (n - 1) * ms_per, -top, top};
    panel_title(a, "Stimulus");
    axes(a, nice_step(a.x1, 5), nice_step(2 * top, 4), "time (ms)", "pressure (mPa)");
    svg += "<polyline fill=\"none\" stroke=\"#000000\" stroke-width=\"1.2\" points=\"";
    curve(
        a, n, [&](int i) { return i * ms_per; }, [&](int i) { return static_cast<double>(wave_st[i]); });
    svg += "\"/>\n";
}

void responses_panel(bool with_window)
{
    const int n = std::max(npts, 2);
    const double ms_per = 1000.0 / rate;
    for (int i = 0; i < n; i++) {
        wave_a[i] = scaled(r1[i], r1_scale);
        wave_b[i] = scaled(r2[i], r2_scale);
    }
    double top = std::max(symmetric_top(wave_a, n), symmetric_top(wave_b, n));
    area a{520, 60, 340, 190, 0, (n - 1) * ms_per, -top, top};
    panel_title(a, "Responses A and B");
    // With -s, car 2's window, where the pressure lines are measured, as far
    // as it lies in the record. The bands are measured over the whole record.
    double w0 = std::clamp(itime1 * ms_per, a.x0, a.x1), w1 = std::clamp(itime2 * ms_per, a.x0, a.x1);
    if (with_window && w1 > w0)
        out("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"#f0e442\" fill-opacity=\"0.35\"/>\n",
            px_(a.px(w0)).s, px_(a.top).s, px_(a.px(w1) - a.px(w0)).s, px_(a.h).s);
    axes(a, nice_step(a.x1, 5), nice_step(2 * top, 4), "time (ms)", "pressure (mPa)");
    auto t = [&](int i) { return i * ms_per; };
    out("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1\" points=\"", BLUE);
    curve(a, n, t, [&](int i) { return static_cast<double>(wave_a[i]); });
    out("\"/>\n<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1\" stroke-opacity=\"0.85\" points=\"", ORANGE);
    curve(a, n, t, [&](int i) { return static_cast<double>(wave_b[i]); });
    svg += "\"/>\n";
    if (with_window)
        legend(a, 130, {{LINE, BLUE, "A"}, {LINE, ORANGE, "B"}, {BOX, "#f0e442", "-s window"}, {NOTE, "", WHOLE}});
    else
        legend(a, 130, {{LINE, BLUE, "A"}, {LINE, ORANGE, "B"}, {NOTE, "", WHOLE}});
}

void spectrum_panel(const figure_data &fig, const band_table &tab)
{
    // Bins 1 .. up to half the sample rate or 6 kHz, whichever is lower,
    // each at its level per bin, as a one-bin band with -r.
    const int n = nto2;
    const double khz_per = rate / 1000.0 / n;
    const double top_khz = std::min(rate / 2000.0, 6.0);
    int bins = std::min(n / 2, static_cast<int>(std::floor(top_khz / khz_per)));
    double hi = -HUGE_VAL;
    const level_terms lt = level_terms_of(n, rate);
    int floor_n = 0;
    for (int k = 1; k <= bins; k++) {
        bin_apb[k] = sum_level(packed_power(fig.apb, k), lt, true);
        bin_amb[k] = sum_level(packed_power(fig.amb, k), lt, true);
        for (float v : {bin_apb[k], bin_amb[k]})
            if (std::isfinite(v) && v > -99.0f)
                hi = std::max(hi, static_cast<double>(v));
        if (std::isfinite(bin_amb[k]) && bin_amb[k] > -99.0f)
            floor_lv[floor_n++] = bin_amb[k];
    }
    // The fixed range, widened in whole 10 dB steps only where the levels
    // leave it: above, the highest level of either curve; below, the noise
    // floor, the median A-B level (single bins dip far below any floor).
    double top = LEVEL_TOP, bottom = LEVEL_BOTTOM;
    if (hi > top)
        top += 10.0 * std::ceil((hi - top) / 10.0);
    if (floor_n > 0) {
        std::nth_element(floor_lv, floor_lv + floor_n / 2, floor_lv + floor_n);
        double median = floor_lv[floor_n / 2];
        if (median < bottom)
            bottom -= 10.0 * std::ceil((bottom - median) / 10.0);
    }
    area a{70, 340, 340, 200, 0, top_khz, bottom, top};
    panel_title(a, "Spectrum");
    const double span = top - bottom;
    axes(a, nice_step(top_khz, 6), span <= LEVEL_TOP - LEVEL_BOTTOM ? 20.0 : nice_step(span, 6), "frequency (kHz)",
         "level (dB SPL per bin)", true, "level-ticks");
    if (bins >= 1) {
        auto f = [&](int i) { return (i + 1) * khz_per; };
        // The noise floor as an area down to the axis, the response as a line.
        out("<polygon fill=\"%s\" fill-opacity=\"0.35\" stroke=\"%s\" stroke-width=\"0.6\" points=\"%s,%s ",
            VERMILLION, VERMILLION, px_(a.px(f(0))).s, px_(a.top + a.h).s);
        curve(a, bins, f, [&](int i) {
            double v = bin_amb[i + 1];
            return std::isfinite(v) ? v : a.y0;
        });
        out(" %s,%s\"/>\n", px_(a.px(f(bins - 1))).s, px_(a.top + a.h).s);
        out("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" points=\"", BLUE);
        curve(a, bins, f, [&](int i) {
            double v = bin_apb[i + 1];
            return std::isfinite(v) ? v : a.y0;
        });
        svg += "\"/>\n";
    }
    // The edges of the bands in force.
    out("<g stroke=\"%s\" stroke-width=\"1\" stroke-dasharray=\"4 3\">\n", GREY);
    for (int i = 0; i < tab.n; i++)
        if (tab.edges[i] > 0 && tab.edges[i] < top_khz)
            out("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\"/>\n", px_(a.px(tab.edges[i])).s, px_(a.top).s,
                px_(a.px(tab.edges[i])).s, px_(a.top + a.h).s);
    out("</g>\n");
    legend(a, 112, {{LINE, BLUE, "A+B"}, {BOX, VERMILLION, "A-B (noise)"}, {DASH, GREY, "band edges"}});
}

// Bars of one row of figures over the bands, labelled with the report's
// figures; a band without a figure gets no bar and a dash.
void bars(const area &a, const band_table &tab, const float *v, const char *colour, const char *cls)
{
    const int cats = tab.n - 1;
    const double slot = a.w / cats;
    const double zero = a.py(0);
    const int font = cats > 6 ? 9 : 11;
    for (int i = 1; i < tab.n; i++) {
        double cx = a.left + (i - 0.5) * slot;
        std::string label = figure_text(v[i]);
        double ly = zero - 4;
        if (!std::isnan(v[i])) {
            double y = a.py(v[i]);
            double top = std::min(y, zero), h = std::fabs(y - zero);
            out("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"%s\"/>\n", px_(cx - slot * 0.3).s,
                px_(top).s, px_(slot * 0.6).s, px_(h).s, colour);
            ly = v[i] >= 0 ? std::max(top - 3, a.top + font) : std::min(top + h + font + 1, a.top + a.h - 2);
        }
        out("<text class=\"%s\" x=\"%s\" y=\"%s\" font-size=\"%d\" text-anchor=\"middle\">%s</text>\n", cls, px_(cx).s,
            px_(ly).s, font, label.c_str());
    }
}

void bands_panel(const report_rows &rows)
{
    const band_table &tab = *rows.tab;
    auto range = [&](const float *v, double step, double lo, double hi) {
        for (int i = 1; i < tab.n; i++) {
            if (std::isnan(v[i]))
                continue;
            lo = std::min(lo, std::floor(v[i] / step) * step);
            hi = std::max(hi, std::ceil(v[i] / step) * step);
        }
        return std::pair{std::max(lo, -150.0), std::min(hi, 150.0)};
    };
    auto [rep_lo, rep_hi] = range(rows.rep, 20, 0, 100);
    area rep{520, 340, 340, 90, 0, 1, rep_lo, rep_hi};
    panel_title(rep, "Bands: reproducibility and S/N");
    axes(rep, 1, nice_step(rep_hi - rep_lo, 3), "", "REP (%)", false);
    bars(rep, tab, rows.rep, GREEN, "rep");

    auto [sn_lo, sn_hi] = range(rows.sn, 10, 0, 10);
    area sn{520, 450, 340, 90, 0, 1, sn_lo, sn_hi};
    axes(sn, 1, nice_step(sn_hi - sn_lo, 3), "band centre (kHz)", "S/N (dB)", false);
    bars(sn, tab, rows.sn, PURPLE, "sn");
    out("<g font-size=\"11\" text-anchor=\"middle\">\n");
    for (int i = 1; i < tab.n; i++)
        out("<text x=\"%s\" y=\"%s\">%s</text>\n", px_(sn.left + (i - 0.5) * sn.w / (tab.n - 1)).s,
            px_(sn.top + sn.h + 16).s, centre_text(tab.centres[i]).c_str());
    out("</g>\n");
}

} // namespace

const std::string &make_figure(const file_in_hand &hand, const report_rows &rows, const figure_data &fig)
{
    svg.clear();
    out("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    out("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
        "font-family=\"sans-serif\">\n",
        WIDTH, HEIGHT, WIDTH, HEIGHT);
    out("<title>%s</title>\n", xml(hand.name).c_str());
    out("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", WIDTH, HEIGHT);
    title(hand, rows);
    stimulus_panel(fig);
    responses_panel(rows.has_pressure);
    spectrum_panel(fig, *rows.tab);
    bands_panel(rows);
    out("</svg>\n");
    return svg;
}

void write_figure(const file_in_hand &hand, const report_rows &rows, const figure_data &fig)
{
    make_figure(hand, rows, fig);
    std::string dest = output_name(out_dir, hand.name, "svg");
    // The figure is for sharing: permissions as the umask gives them.
    staged_file f;
    if (f.create(dest, ".tarvex-", static_cast<mode_t>(0666 & ~current_umask()), !out_dir.empty()) &&
        f.write(svg.data(), svg.size()) && f.commit())
        return;
    failed = true;
    complain("can't write %s: %s\n", dest.c_str(), std::strerror(f.error()));
}

bool figure_failed()
{
    return failed;
}
