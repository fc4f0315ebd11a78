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
#include "figure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "levels.h"
#include "plot.h"
#include "staged.h"
#include "svg_text.h"
#include "text.h"

namespace {

constexpr int WIDTH = 900, HEIGHT = 600;

// Okabe and Ito's palette, told apart by colour-blind readers too.
constexpr const char *BLUE = "#0072B2";
constexpr const char *ORANGE = "#E69F00";
constexpr const char *VERMILLION = "#D55E00";
constexpr const char *GREEN = "#009E73";
constexpr const char *PURPLE = "#CC79A7";
constexpr const char *GREY = "#777777";

// The figure in hand; its room is kept from file to file.
svg_text svg;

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

void title(const figure_data &fig, const report_rows &rows)
{
    // A long path keeps its end, where the file's own name is.
    std::string name = as_utf8(fig.name);
    if (name.size() > 60) {
        size_t cut = name.size() - 57;
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
            cut++;
        name = "..." + name.substr(cut);
    }
    svg << "<text x=\"20\" y=\"26\" font-size=\"15\"><tspan font-weight=\"bold\">" << xml(name) << "</tspan>";
    svg << "  " << (fig.left ? "Left" : "Right") << " ear, " << xml(fig.date) << ", <tspan class=\"record\">"
        << record_text(rows) << "</tspan>  |  ALL: REP <tspan class=\"all-rep\">" << figure_text(rows.rep[0])
        << "</tspan> %, S/N <tspan class=\"all-sn\">" << figure_text(rows.sn[0])
        << "</tspan> dB, stim <tspan class=\"all-stim\">" << figure_text(rows.stim[0]) << "</tspan> "
        << (rows.per_band ? "dB SPL" : "dB Lps") << "</text>\n";
}

void stimulus_panel(const figure_data &fig)
{
    // The click and what follows it: the first 5 ms, or the whole record.
    double ms_per = 1000.0 / fig.rate;
    int n = std::min(fig.npts, static_cast<int32_t>(std::ceil(5.0 / ms_per)) + 1);
    n = std::max(n, 2);
    for (int i = 0; i < n; i++)
        wave_st[i] = scaled(fig.st[static_cast<size_t>(i)], fig.st_scale);
    double top = symmetric_top(wave_st, n);
    area a{70, 60, 340, 190, 0, (n - 1) * ms_per, -top, top};
    panel_title(svg, a, "Stimulus");
    axes(svg, a, nice_step(a.x1, 5), nice_step(2 * top, 4), "time (ms)", "pressure (mPa)");
    svg << "<polyline fill=\"none\" stroke=\"#000000\" stroke-width=\"1.2\" points=\"";
    curve(
        svg, a, n, [&](int i) { return i * ms_per; }, [&](int i) { return static_cast<double>(wave_st[i]); });
    svg << "\"/>\n";
}

void responses_panel(const figure_data &fig, bool with_window)
{
    const int n = std::max(fig.npts, 2);
    const double ms_per = 1000.0 / fig.rate;
    for (int i = 0; i < n; i++) {
        wave_a[i] = scaled(fig.r1[static_cast<size_t>(i)], fig.r1_scale);
        wave_b[i] = scaled(fig.r2[static_cast<size_t>(i)], fig.r2_scale);
    }
    double top = std::max(symmetric_top(wave_a, n), symmetric_top(wave_b, n));
    area a{520, 60, 340, 190, 0, (n - 1) * ms_per, -top, top};
    panel_title(svg, a, "Responses A and B");
    // With -s, car 2's window, where the pressure lines are measured, as far
    // as it lies in the record. The bands are measured over the whole record.
    double w0 = std::clamp(fig.itime1 * ms_per, a.x0, a.x1), w1 = std::clamp(fig.itime2 * ms_per, a.x0, a.x1);
    if (with_window && w1 > w0)
        svg << "<rect x=\"" << px{a.px(w0)} << "\" y=\"" << px{a.top} << "\" width=\"" << px{a.px(w1) - a.px(w0)}
            << "\" height=\"" << px{a.h} << "\" fill=\"#f0e442\" fill-opacity=\"0.35\"/>\n";
    axes(svg, a, nice_step(a.x1, 5), nice_step(2 * top, 4), "time (ms)", "pressure (mPa)");
    auto t = [&](int i) { return i * ms_per; };
    svg << "<polyline fill=\"none\" stroke=\"" << BLUE << "\" stroke-width=\"1\" points=\"";
    curve(svg, a, n, t, [&](int i) { return static_cast<double>(wave_a[i]); });
    svg << "\"/>\n<polyline fill=\"none\" stroke=\"" << ORANGE
        << "\" stroke-width=\"1\" stroke-opacity=\"0.85\" points=\"";
    curve(svg, a, n, t, [&](int i) { return static_cast<double>(wave_b[i]); });
    svg << "\"/>\n";
    if (with_window)
        legend(svg, a, 130,
               {{LINE, BLUE, "A"}, {LINE, ORANGE, "B"}, {BOX, "#f0e442", "-s window"}, {NOTE, "", WHOLE}});
    else
        legend(svg, a, 130, {{LINE, BLUE, "A"}, {LINE, ORANGE, "B"}, {NOTE, "", WHOLE}});
}

void spectrum_panel(const figure_data &fig, const band_table &tab)
{
    // Bins 1 .. up to half the sample rate or 6 kHz, whichever is lower,
    // each at its level per bin, as a one-bin band with -r.
    const int n = fig.nto2;
    const double khz_per = fig.rate / 1000.0 / n;
    const double top_khz = std::min(fig.rate / 2000.0, 6.0);
    int bins = std::min(n / 2, static_cast<int>(std::floor(top_khz / khz_per)));
    double hi = -HUGE_VAL;
    const level_terms lt = level_terms_of(n, fig.rate);
    int floor_n = 0;
    for (int k = 1; k <= bins; k++) {
        bin_apb[k] = sum_level(packed_power(fig.sp.apb, k), lt, true);
        bin_amb[k] = sum_level(packed_power(fig.sp.amb, k), lt, true);
        for (float v : {bin_apb[k], bin_amb[k]})
            if (std::isfinite(v) && v > NO_LEVEL)
                hi = std::max(hi, static_cast<double>(v));
        if (std::isfinite(bin_amb[k]) && bin_amb[k] > NO_LEVEL)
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
    panel_title(svg, a, "Spectrum");
    const double span = top - bottom;
    axes(svg, a, nice_step(top_khz, 6), span <= LEVEL_TOP - LEVEL_BOTTOM ? 20.0 : nice_step(span, 6),
         "frequency (kHz)", "level (dB SPL per bin)", true, "level-ticks");
    if (bins >= 1) {
        auto f = [&](int i) { return (i + 1) * khz_per; };
        // The noise floor as an area down to the axis, the response as a line.
        svg << "<polygon fill=\"" << VERMILLION << "\" fill-opacity=\"0.35\" stroke=\"" << VERMILLION
            << "\" stroke-width=\"0.6\" points=\"" << px{a.px(f(0))} << ',' << px{a.top + a.h} << ' ';
        curve(svg, a, bins, f, [&](int i) {
            double v = bin_amb[i + 1];
            return std::isfinite(v) ? v : a.y0;
        });
        svg << ' ' << px{a.px(f(bins - 1))} << ',' << px{a.top + a.h} << "\"/>\n";
        svg << "<polyline fill=\"none\" stroke=\"" << BLUE << "\" stroke-width=\"1.2\" points=\"";
        curve(svg, a, bins, f, [&](int i) {
            double v = bin_apb[i + 1];
            return std::isfinite(v) ? v : a.y0;
        });
        svg << "\"/>\n";
    }
    // The edges of the bands in force.
    svg << "<g stroke=\"" << GREY << "\" stroke-width=\"1\" stroke-dasharray=\"4 3\">\n";
    for (int i = 0; i < tab.n; i++)
        if (tab.edges[i] > 0 && tab.edges[i] < top_khz)
            svg << "<line x1=\"" << px{a.px(tab.edges[i])} << "\" y1=\"" << px{a.top} << "\" x2=\""
                << px{a.px(tab.edges[i])} << "\" y2=\"" << px{a.top + a.h} << "\"/>\n";
    svg << "</g>\n";
    legend(svg, a, 112, {{LINE, BLUE, "A+B"}, {BOX, VERMILLION, "A-B (noise)"}, {DASH, GREY, "band edges"}});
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
    panel_title(svg, rep, "Bands: reproducibility and S/N");
    axes(svg, rep, 1, nice_step(rep_hi - rep_lo, 3), "", "REP (%)", false);
    bars(svg, rep, tab, rows.rep, GREEN, "rep");

    auto [sn_lo, sn_hi] = range(rows.sn, 10, 0, 10);
    area sn{520, 450, 340, 90, 0, 1, sn_lo, sn_hi};
    axes(svg, sn, 1, nice_step(sn_hi - sn_lo, 3), "band centre (kHz)", "S/N (dB)", false);
    bars(svg, sn, tab, rows.sn, PURPLE, "sn");
    svg << "<g font-size=\"11\" text-anchor=\"middle\">\n";
    for (int i = 1; i < tab.n; i++)
        svg << "<text x=\"" << px{sn.left + (i - 0.5) * sn.w / (tab.n - 1)} << "\" y=\"" << px{sn.top + sn.h + 16}
            << "\">" << centre_text(tab.centres[i]) << "</text>\n";
    svg << "</g>\n";
}

} // namespace

void figure_facts(const recording &rec, figure_data &fig)
{
    fig.name = rec.name;
    fig.left = rec.info.left;
    fig.date = rec.info.date;
    fig.rate = rec.rate;
    fig.npts = rec.npts;
    fig.nto2 = rec.nto2;
    fig.itime1 = rec.itime1;
    fig.itime2 = rec.itime2;
    fig.st = rec.st;
    fig.r1 = rec.r1;
    fig.r2 = rec.r2;
    fig.st_scale = rec.st_scale;
    fig.r1_scale = rec.r1_scale;
    fig.r2_scale = rec.r2_scale;
}

const std::string &make_figure(const figure_data &fig, const report_rows &rows)
{
    svg.s.clear();
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << WIDTH << "\" height=\"" << HEIGHT
        << "\" viewBox=\"0 0 " << WIDTH << ' ' << HEIGHT << "\" font-family=\"sans-serif\">\n";
    svg << "<title>" << xml(fig.name) << "</title>\n";
    svg << "<rect width=\"" << WIDTH << "\" height=\"" << HEIGHT << "\" fill=\"#ffffff\"/>\n";
    title(fig, rows);
    stimulus_panel(fig);
    responses_panel(fig, rows.has_pressure);
    spectrum_panel(fig, *rows.tab);
    bands_panel(rows);
    svg << "</svg>\n";
    return svg.s;
}

int write_figure(const std::string &dest, bool make_folders, const figure_data &fig, const report_rows &rows)
{
    // TEMPORARY: one figure at a time until the figure keeps no buffer of its own.
    static std::mutex one_at_a_time;
    std::lock_guard<std::mutex> lock(one_at_a_time);
    make_figure(fig, rows);
    // The figure is for sharing: permissions as the umask gives them.
    staged_file f;
    if (f.create(dest, ".tarvex-", static_cast<mode_t>(0666 & ~current_umask()), make_folders) &&
        f.write(svg.s.data(), svg.s.size()) && f.commit())
        return 0;
    return f.error();
}
