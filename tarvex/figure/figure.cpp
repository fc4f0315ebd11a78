// The figure of a recording (--svg): an SVG 1.1 file next to the TOKEN
// file, 900 x 600 px, with a title and four panels: the stimulus, the
// responses A and B (with -s, car 2's window, where the pressure lines are
// measured; the bands always use the whole record), the spectrum of A+B
// over the noise floor A-B with the band edges, on a level axis that is the
// same for every ordinary recording, and per band the bars of REP and S/N.
//
// Every number in it is the report's: the waveforms are the samples as the
// report scales them, the spectra are the transforms band_level made, each
// bin's level is formed by the same function as a band's, and the bars and
// the title carry the figures the report prints. Where the CSV table has
// no number (a sentinel level, S/N formed from one, a NaN) the figure has
// none either: a dash, and no bar. The same input gives the same bytes.
//
// Nothing is cut: the title takes one line where it fits and two where it
// does not, the path shortened in its middle where it must be (its whole
// text is the SVG's <title>); the legends stand above their plot areas,
// beside the panels' titles, where no curve runs; the bars leave room in
// their frames for their labels. The room a text takes is reckoned by
// text_width, for the widest common sans-serif face.
//
// make_figure and write_figure keep nothing from one call to the next but
// what the caller's figure_plan keeps (the columns of the curves of the
// last length and rate drawn), so figures may be drawn on several threads
// at once, each with its own plan.
#include "figure/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/levels.h"
#include "figure/plot.h"
#include "report/labels.h"
#include "report/markup.h"
#include "report/median.h"
#include "report/shown.h"
#include "report/svg_text.h"
#include "report/title_facts.h"
#include "staged.h"
#include "text.h"

namespace {

constexpr int WIDTH = 900, HEIGHT = 600;
// The room a figure's text is given at first: about that of a figure of a
// 4096-point recording.
constexpr size_t FIGURE_ROOM = 128 * 1024;

// Okabe and Ito's palette, told apart by colour-blind readers too.
constexpr const char *BLUE = "#0072B2";
constexpr const char *ORANGE = "#E69F00";
constexpr const char *VERMILLION = "#D55E00";
constexpr const char *GREEN = "#009E73";
constexpr const char *PURPLE = "#CC79A7";
constexpr const char *GREY = "#777777";
// Car 2's window (-s), the notes' text, the curves of the stimulus, the
// background.
constexpr const char *YELLOW = "#f0e442";
constexpr const char *NOTE_GREY = "#555555";
constexpr const char *BLACK = "#000000";
constexpr const char *WHITE = "#ffffff";

// The panels' frames (plot areas, px), before a title of two lines moves
// them down: two columns, 340 px wide each; the bands' panel is two frames,
// REP above S/N.
struct frame {
    double left, top, w, h;
};
constexpr frame STIMULUS_FRAME{70, 60, 340, 190}, RESPONSES_FRAME{520, 60, 340, 190},
    SPECTRUM_FRAME{70, 340, 340, 200}, REP_FRAME{520, 340, 340, 90}, SN_FRAME{520, 450, 340, 90};

// --- the title ----------------------------------------------------------------

// The title's room: the figure less 20 px each side; its font size, and the
// least the file's line shrinks to before its own name is shortened.
constexpr double TITLE_LEFT = 20, TITLE_ROOM = WIDTH - 2 * TITLE_LEFT;
constexpr double TITLE_FONT = 15, NAME_FONT_MIN = 10;
// The baselines of a title of one line, and of the two of a title of two;
// a title of two lines moves the panels down by DOWN.
constexpr double ONE_LINE_Y = 26, FIRST_LINE_Y = 24, SECOND_LINE_Y = 44, DOWN = 20;

constexpr const char *ELLIPSIS = "\xe2\x80\xa6";

// The code points of a UTF-8 text, each as the offset of its first byte.
std::vector<size_t> code_points(const std::string &s)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < s.size(); i++)
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80)
            at.push_back(i);
    return at;
}

// s with the middle of its part from..to (byte offsets at code points)
// replaced by an ellipsis, as much of that part kept as lets the whole fit
// in room px at the font size (bold): code points taken by turns from its
// start and its end.
std::string shorten_middle(const std::string &s, size_t from, size_t to, double size, bool bold, double room)
{
    const std::string part = s.substr(from, to - from);
    const std::vector<size_t> at = code_points(part);
    auto width_of = [&](size_t k) { // of code point k of part
        const size_t end = k + 1 < at.size() ? at[k + 1] : part.size();
        return text_width(std::string_view(part).substr(at[k], end - at[k]), size, bold);
    };
    double left = room - text_width(s.substr(0, from), size, bold) - text_width(ELLIPSIS, size, bold) -
                  text_width(s.substr(to), size, bold);
    size_t head = 0, tail = at.size(); // kept: code points [0, head) and [tail, end)
    for (bool from_start = true; head < tail; from_start = !from_start) {
        const size_t k = from_start ? head : tail - 1;
        const double w = width_of(k);
        if (w > left)
            break;
        left -= w;
        if (from_start)
            head++;
        else
            tail--;
    }
    if (head == tail)
        return s;
    const size_t cut0 = at[head], cut1 = tail < at.size() ? at[tail] : part.size();
    return s.substr(0, from) + part.substr(0, cut0) + ELLIPSIS + part.substr(cut1) + s.substr(to);
}

// The file's line of a title of two lines: its path in bold, at the title's
// size if it fits; else with its folders shortened in the middle; else at
// the size at which the last folder's slash and the file's own name fit,
// down to NAME_FONT_MIN; else that name too shortened in the middle.
struct name_line {
    std::string text;
    double size;
};
name_line fit_name(const std::string &path)
{
    auto width = [](const std::string &t, double size) { return text_width(t, size, true); };
    if (width(path, TITLE_FONT) <= TITLE_ROOM)
        return {path, TITLE_FONT};
    const size_t slash = path.rfind('/');
    const size_t own = slash == std::string::npos ? 0 : slash; // the own name, with the slash before it
    if (own > 0) {
        std::string s = shorten_middle(path, 0, own, TITLE_FONT, true, TITLE_ROOM);
        if (width(s, TITLE_FONT) <= TITLE_ROOM)
            return {s, TITLE_FONT};
    }
    const std::string last = (own > 0 ? ELLIPSIS : "") + path.substr(own);
    const double size = std::floor(TITLE_ROOM / width(last, 1));
    if (size >= NAME_FONT_MIN)
        return {last, size};
    const size_t start = own > 0 ? std::strlen(ELLIPSIS) + 1 : slash == 0 ? 1 : 0;
    return {shorten_middle(last, start, last.size(), NAME_FONT_MIN, true, TITLE_ROOM), NAME_FONT_MIN};
}

// The title: the file, the ear, the date, the record, and the ALL row's
// REP, S/N and stimulus level, on one line where they fit, else the file
// on the first line and the rest on the second. Returns how far it moves
// the panels down.
double title(svg_text &svg, const recording &rec, const report_rows &rows)
{
    const std::string path = as_utf8(rec.name);
    // The facts after the file's name, as plain text for its width and as
    // the figure's text, the named pieces marked.
    const std::vector<title_piece> pieces = title_facts(rec.info, rows);
    const std::string facts = plain_text(pieces);
    auto put_facts = [&] {
        for (const title_piece &p : pieces) {
            if (p.name != nullptr)
                svg << "<tspan class=\"" << p.name << "\">" << markup(p.text) << "</tspan>";
            else
                svg << markup(p.text);
        }
        svg << "</text>\n";
    };

    if (text_width(path, TITLE_FONT, true) + text_width("  " + facts, TITLE_FONT) <= TITLE_ROOM) {
        svg << "<text class=\"title\" x=\"" << px{TITLE_LEFT} << "\" y=\"" << px{ONE_LINE_Y}
            << "\" font-size=\"15\"><tspan class=\"name\" font-weight=\"bold\">" << markup(path) << "</tspan>  ";
        put_facts();
        return 0;
    }
    const name_line name = fit_name(path);
    svg << "<text class=\"title name\" x=\"" << px{TITLE_LEFT} << "\" y=\"" << px{FIRST_LINE_Y} << "\" font-size=\""
        << px{name.size} << "\" font-weight=\"bold\">" << markup(name.text) << "</text>\n";
    // The second line at the title's size, or smaller where it must be.
    const double size = std::min(TITLE_FONT, std::floor(10 * TITLE_ROOM / text_width(facts, 1)) / 10);
    svg << "<text class=\"title\" x=\"" << px{TITLE_LEFT} << "\" y=\"" << px{SECOND_LINE_Y} << "\" font-size=\""
        << px{size} << "\">";
    put_facts();
    return DOWN;
}

// --- the panels -----------------------------------------------------------------

// The symmetric range of a car's samples as the report scales them.
double samples_top(const std::vector<int16_t> &car, int n, float scale)
{
    if (scale_keeps_order(scale)) {
        // The largest magnitude is that of the sample of the largest
        // magnitude: |scaled_sample(s)| is the product |scale| * |s| rounded.
        const int16_t *s = car.data();
        int16_t lo = s[0], hi = s[0];
        for (int i = 0; i < n; i++) {
            lo = s[i] < lo ? s[i] : lo;
            hi = s[i] > hi ? s[i] : hi;
        }
        const float m = static_cast<float>(static_cast<double>(std::fabs(scale)) * std::max(-int{lo}, int{hi}));
        return symmetric_top(static_cast<double>(m));
    }
    const auto wave = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(n));
    for (size_t i = 0; i < static_cast<size_t>(n); i++)
        wave[i] = scaled_sample(car[i], scale);
    return symmetric_top(wave.get(), n);
}

void stimulus_panel(svg_text &svg, double down, const recording &rec, kept_runs &kept)
{
    // The click and what follows it: the first 5 ms, or the whole record.
    double ms_per = 1000.0 / rec.rate;
    int n = std::min(rec.npts, static_cast<int32_t>(std::ceil(5.0 / ms_per)) + 1);
    n = std::max(n, 2);
    double top = samples_top(rec.st, n, rec.st_scale);
    area a{STIMULUS_FRAME.left,
           STIMULUS_FRAME.top + down,
           STIMULUS_FRAME.w,
           STIMULUS_FRAME.h,
           0,
           (n - 1) * ms_per,
           -top,
           top};
    panel_title(svg, a, "Stimulus");
    axes(svg, a, nice_step(a.x1, 5), nice_step(2 * top, 4), "time (ms)", "pressure (mPa)");
    auto t = [&](int i) { return i * ms_per; };
    const column_runs none;
    const column_runs &runs = n > static_cast<int>(a.w) ? kept.of(a, n, 0, ms_per) : none;
    svg << "<polyline fill=\"none\" stroke=\"" << BLACK << "\" stroke-width=\"1.2\" points=\"";
    sample_curve(svg, a, runs, n, t, rec.st.data(), rec.st.size(), rec.st_scale);
    svg << "\"/>\n";
}

// What the responses panel says of the bands, under its time axis.
constexpr const char *WHOLE = "bands: whole record";

void responses_panel(svg_text &svg, double down, const recording &rec, bool with_window, kept_runs &kept)
{
    const int n = std::max(rec.npts, 2);
    const double ms_per = 1000.0 / rec.rate;
    double top = std::max(samples_top(rec.r1, n, rec.r1_scale), samples_top(rec.r2, n, rec.r2_scale));
    area a{RESPONSES_FRAME.left,
           RESPONSES_FRAME.top + down,
           RESPONSES_FRAME.w,
           RESPONSES_FRAME.h,
           0,
           (n - 1) * ms_per,
           -top,
           top};
    panel_title(svg, a, "Responses A and B");
    // With -s, car 2's window, where the pressure lines are measured, as far
    // as it lies in the record. The bands are measured over the whole record.
    double w0 = std::clamp(rec.itime1 * ms_per, a.x0, a.x1), w1 = std::clamp(rec.itime2 * ms_per, a.x0, a.x1);
    if (with_window && w1 > w0)
        svg << "<rect x=\"" << px{a.px(w0)} << "\" y=\"" << px{a.top} << "\" width=\"" << px{a.px(w1) - a.px(w0)}
            << "\" height=\"" << px{a.h} << "\" fill=\"" << YELLOW << "\" fill-opacity=\"0.35\"/>\n";
    axes(svg, a, nice_step(a.x1, 5), nice_step(2 * top, 4), "time (ms)", "pressure (mPa)");
    auto t = [&](int i) { return i * ms_per; };
    // A and B share their columns.
    const column_runs none;
    const column_runs &runs = n > static_cast<int>(a.w) ? kept.of(a, n, 0, ms_per) : none;
    svg << "<polyline fill=\"none\" stroke=\"" << BLUE << "\" stroke-width=\"1\" points=\"";
    sample_curve(svg, a, runs, n, t, rec.r1.data(), rec.r1.size(), rec.r1_scale);
    svg << "\"/>\n<polyline fill=\"none\" stroke=\"" << ORANGE
        << "\" stroke-width=\"1\" stroke-opacity=\"0.85\" points=\"";
    sample_curve(svg, a, runs, n, t, rec.r2.data(), rec.r2.size(), rec.r2_scale);
    svg << "\"/>\n";
    if (with_window)
        legend(svg, a.left + a.w, a.top - 8, {{LINE, BLUE, "A"}, {LINE, ORANGE, "B"}, {BOX, YELLOW, "-s window"}});
    else
        legend(svg, a.left + a.w, a.top - 8, {{LINE, BLUE, "A"}, {LINE, ORANGE, "B"}});
    svg << "<text class=\"note\" x=\"" << px{a.left + a.w} << "\" y=\"" << px{a.top + a.h + 32}
        << "\" font-size=\"11\" text-anchor=\"end\" fill=\"" << NOTE_GREY << "\">" << WHOLE << "</text>\n";
}

// The spectrum's level axis (dB SPL per bin) when nothing lies outside it:
// the A+B peaks and the A-B floor of recordings of 256 to 4096 points at 8
// to 50 kHz (the per-bin level of a click response moves by 20 log10 of the
// bin spacing, about 40 dB over that span) all fit, so that their figures
// compare side by side.
constexpr double LEVEL_TOP = 40.0, LEVEL_BOTTOM = -80.0;

// The highest of v[0 .. n-1], none a NaN, (minus infinity for none), by
// four maxima side by side (what the axis needs of it is its value,
// whichever zero it is). Not inline: within the panel the compiler keeps
// one of the four in memory.
__attribute__((noinline)) float highest(const float *v, size_t n)
{
    float h[4] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (size_t k = 0; k < 4; k++)
            h[k] = v[i + k] > h[k] ? v[i + k] : h[k];
    for (; i < n; i++)
        h[0] = v[i] > h[0] ? v[i] : h[0];
    return std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
}

void spectrum_panel(svg_text &svg, double down, const recording &rec, const spectra &spectrum, const band_table &tab,
                    kept_runs &kept)
{
    // Bins 1 .. up to half the sample rate or 6 kHz, whichever is lower,
    // each at its level per bin, as a one-bin band with -r. A bin without
    // power (the sentinel level) or without a level (NaN) lies off the
    // axis, below it.
    const int n = rec.nto2;
    const double khz_per = rec.rate / 1000.0 / n;
    const double top_khz = std::min(rec.rate / 2000.0, 6.0);
    const int bins = std::max(0, std::min(n / 2, static_cast<int>(std::floor(top_khz / khz_per))));
    const level_terms lt = level_terms_of(n, rec.rate);
    const size_t count = static_cast<size_t>(bins);
    // Each curve's levels, all bins at once (power_levels), from their
    // powers: A+B's first, then A-B's; then each as the axis takes it,
    // minus infinity where the bin has none.
    const auto powers = std::make_unique_for_overwrite<double[]>(2 * count);
    const auto levels = std::make_unique_for_overwrite<float[]>(2 * count);
    // (Bin k's parts are x[2k], x[2k + 1]: the loop of packed_power's steps
    // on each spectrum in turn, several bins at a time.)
    auto powers_of = [&](const float *x, double *pw) {
        for (size_t i = 0; i < count; i++) {
            const double re = x[2 * i + 2], im = x[2 * i + 3];
            pw[i] = re * re + im * im;
        }
    };
    powers_of(spectrum.apb, powers.get());
    powers_of(spectrum.amb, powers.get() + count);
    power_levels(powers.get(), bins, lt, levels.get());
    power_levels(powers.get() + count, bins, lt, levels.get() + count);
    float *const apb = levels.get(), *const amb = levels.get() + count;
    // Each level as the axis takes it (the same steps for every bin,
    // several at a time), the highest of either curve, and how many A-B
    // bins have a level and how many of those lie below the axis's usual
    // bottom.
    for (size_t i = 0; i < 2 * count; i++) {
        const float v = levels[i];
        levels[i] = ((v > NO_LEVEL) & (v < HUGE_VALF)) ? v : -HUGE_VALF;
    }
    const double hi = highest(levels.get(), 2 * count);
    size_t floor_bins = 0, below_bottom = 0;
    for (size_t i = 0; i < count; i++) {
        floor_bins += amb[i] > -HUGE_VALF;
        below_bottom += (static_cast<double>(amb[i]) < LEVEL_BOTTOM) & (amb[i] > -HUGE_VALF);
    }
    // The fixed range, widened in whole 10 dB steps only where the levels
    // leave it: above, the highest level of either curve; below, the noise
    // floor, the median A-B level (single bins dip far below any floor).
    double top = LEVEL_TOP, bottom = LEVEL_BOTTOM;
    if (hi > top)
        top += 10.0 * std::ceil((hi - top) / 10.0);
    // The median is below the bottom only where at least the lower of the
    // two middle levels is (the one middle level of an odd count): with
    // fewer below it, both middle levels are at or above it, and so is
    // their mean (their sum rounds to no less than twice the bottom, which
    // is a double). It is formed, from the levels as the floats they are,
    // only where it may move the bottom.
    if (floor_bins > 0 && below_bottom >= (floor_bins + 1) / 2) {
        std::vector<float> floor_lv;
        floor_lv.reserve(floor_bins);
        for (size_t i = 0; i < count; i++)
            if (amb[i] > -HUGE_VALF)
                floor_lv.push_back(amb[i]);
        const double median = median_of(floor_lv);
        if (median < bottom)
            bottom -= 10.0 * std::ceil((bottom - median) / 10.0);
    }
    area a{
        SPECTRUM_FRAME.left, SPECTRUM_FRAME.top + down, SPECTRUM_FRAME.w, SPECTRUM_FRAME.h, 0, top_khz, bottom, top};
    panel_title(svg, a, "Spectrum");
    const double span = top - bottom;
    axes(svg, a, nice_step(top_khz, 6), span <= LEVEL_TOP - LEVEL_BOTTOM ? 20.0 : nice_step(span, 6),
         "frequency (kHz)", "level (dB SPL per bin)", true, "level-ticks");
    if (hi > -HUGE_VAL) {
        auto f = [&](int i) { return (i + 1) * khz_per; };
        auto amb_at = [&](int i) { return static_cast<double>(amb[static_cast<size_t>(i)]); };
        auto apb_at = [&](int i) { return static_cast<double>(apb[static_cast<size_t>(i)]); };
        // The noise floor as an area down to the axis, the response as a
        // line; the two share their columns.
        const bool by_column = bins > static_cast<int>(a.w);
        const column_runs none;
        const column_runs &runs = by_column ? kept.of(a, bins, 1, khz_per) : none;
        svg << "<polygon fill=\"" << VERMILLION << "\" fill-opacity=\"0.35\" stroke=\"" << VERMILLION
            << "\" stroke-width=\"0.6\" points=\"" << px{a.px(f(0))} << ',' << px{a.top + a.h} << ' ';
        if (by_column)
            level_curve(svg, a, runs, amb);
        else
            curve(svg, a, bins, f, amb_at);
        svg << ' ' << px{a.px(f(bins - 1))} << ',' << px{a.top + a.h} << "\"/>\n";
        svg << "<polyline fill=\"none\" stroke=\"" << BLUE << "\" stroke-width=\"1.2\" points=\"";
        if (by_column)
            level_curve(svg, a, runs, apb);
        else
            curve(svg, a, bins, f, apb_at);
        svg << "\"/>\n";
    }
    // The edges of the bands in force.
    svg << "<g stroke=\"" << GREY << "\" stroke-width=\"1\" stroke-dasharray=\"4 3\">\n";
    for (int i = 0; i < tab.n; i++)
        if (tab.edges[i] > 0 && tab.edges[i] < top_khz)
            svg << "<line x1=\"" << px{a.px(tab.edges[i])} << "\" y1=\"" << px{a.top} << "\" x2=\""
                << px{a.px(tab.edges[i])} << "\" y2=\"" << px{a.top + a.h} << "\"/>\n";
    svg << "</g>\n";
    if (hi == -HUGE_VAL) {
        // No bin of A+B or A-B has power: no level to draw, as the panel
        // says (on white, over the band edges).
        constexpr const char *NONE = "no power in A+B or A-B";
        const double w = text_width(NONE, 12), cx = a.left + a.w / 2, y = a.top + a.h / 2;
        svg << "<rect x=\"" << px{cx - w / 2 - 4} << "\" y=\"" << px{y - 13} << "\" width=\"" << px{w + 8}
            << "\" height=\"18\" fill=\"" << WHITE << "\"/>\n<text class=\"note\" x=\"" << px{cx} << "\" y=\"" << px{y}
            << "\" font-size=\"12\" text-anchor=\"middle\" fill=\"" << NOTE_GREY << "\">" << NONE << "</text>\n";
    }
    legend(svg, a.left + a.w, a.top - 8,
           {{LINE, BLUE, "A+B"}, {BOX, VERMILLION, "A-B (noise)"}, {DASH, GREY, "band edges"}});
}

// One row of bars in the frame left, top, 340 x 90: the values' range in
// whole steps (at least lo0 .. hi0, at most -150 .. 150), with room for
// the labels above the bars and, where a value is negative, below them.
area bar_area(double left, double top, const band_table &tab, const float *v, double step, double lo0, double hi0,
              double font)
{
    double lo = lo0, hi = hi0;
    for (int i = 1; i < tab.n; i++) {
        if (std::isnan(v[i]))
            continue;
        lo = std::min(lo, std::floor(v[i] / step) * step);
        hi = std::max(hi, std::ceil(v[i] / step) * step);
    }
    lo = std::max(lo, -150.0);
    hi = std::min(hi, 150.0);
    const double room = font + 4;
    return area::with_room(left, top, REP_FRAME.w, REP_FRAME.h, 0, 1, lo, hi, room, lo < 0 ? room : 0);
}

void bands_panel(svg_text &svg, double down, const report_rows &rows)
{
    const band_table &tab = *rows.tab;
    const shown_rows shown_figures = shown(rows);
    const float *sn = shown_figures.sn;

    // One size for the labels of both rows.
    const double font = std::min(bar_font(tab, rows.rep, REP_FRAME.w), bar_font(tab, sn, SN_FRAME.w));
    const area rep = bar_area(REP_FRAME.left, REP_FRAME.top + down, tab, rows.rep, 20, 0, 100, font);
    panel_title(svg, rep, "Bands: reproducibility and S/N");
    axes(svg, rep, 1, nice_step(rep.t1 - rep.t0, 3), "", "REP (%)", false);
    bars(svg, rep, tab, rows.rep, GREEN, "rep", font);

    const area sn_area = bar_area(SN_FRAME.left, SN_FRAME.top + down, tab, sn, 10, 0, 10, font);
    axes(svg, sn_area, 1, nice_step(sn_area.t1 - sn_area.t0, 3), "band centre (kHz)", "S/N (dB)", false);
    bars(svg, sn_area, tab, sn, PURPLE, "sn", font);
    svg << "<g font-size=\"11\" text-anchor=\"middle\">\n";
    for (int i = 1; i < tab.n; i++)
        svg << "<text x=\"" << px{sn_area.left + (i - 0.5) * sn_area.w / (tab.n - 1)} << "\" y=\""
            << px{sn_area.top + sn_area.h + 16} << "\">" << centre_text(tab.centres[i]) << "</text>\n";
    svg << "</g>\n";
}

} // namespace

void make_figure(const recording &rec, const spectra &sp, const report_rows &rows, std::string &out, figure_plan &plan)
{
    out.clear();
    svg_text svg(out);
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << WIDTH << "\" height=\"" << HEIGHT
        << "\" viewBox=\"0 0 " << WIDTH << ' ' << HEIGHT << "\" font-family=\"sans-serif\">\n";
    svg << "<title>" << markup(rec.name) << "</title>\n";
    svg << "<rect width=\"" << WIDTH << "\" height=\"" << HEIGHT << "\" fill=\"" << WHITE << "\"/>\n";
    const double down = title(svg, rec, rows);
    stimulus_panel(svg, down, rec, plan.stimulus);
    responses_panel(svg, down, rec, rows.has_pressure, plan.responses);
    spectrum_panel(svg, down, rec, sp, *rows.tab, plan.spectrum);
    bands_panel(svg, down, rows);
    svg << "</svg>\n";
}

void make_figure(const recording &rec, const spectra &sp, const report_rows &rows, std::string &out)
{
    figure_plan plan;
    make_figure(rec, sp, rows, out, plan);
}

std::string make_figure(const recording &rec, const spectra &sp, const report_rows &rows)
{
    std::string out;
    out.reserve(FIGURE_ROOM);
    make_figure(rec, sp, rows, out);
    return out;
}

write_result write_figure(const std::string &dest, bool make_folders, const std::string &text,
                          const struct stat *spare)
{
    // The figure is for sharing: permissions as the umask gives them.
    staged_file f;
    f.spare(spare);
    if (write_result made = f.create(dest, ".tarvex-", shared_mode(), make_folders, staged_file::lookup::at_commit);
        !made.done())
        return made;
    return f.finish(text);
}
