// The review page's summary: for each group of recordings that compare
// directly (one band table, transform length and sample rate), a panel of
// S/N and one of REP, each band's figures of each ear as marks beside the
// median of that ear.
//
// A band of an ear with at most SUMMARY_DOT_LIMIT figures shows each as a
// dot; with more, a histogram of SUMMARY_BINS bars across the panel's
// height, so that the summary's size does not grow with the run. The page's script draws
// the same marks again for the recordings a filter shows, by the same
// rules; the geometry and both numbers ride on each panel (data-geo) for it.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "page/page.h"
#include "report/labels.h"
#include "report/markup.h"
#include "report/median.h"
#include "report/shortest.h"
#include "report/svg_text.h"

namespace {

constexpr int DOT_LIMIT = SUMMARY_DOT_LIMIT;
constexpr int BINS = SUMMARY_BINS;

// Where a band's marks stand in its column, as fractions of its width: the
// dots of the left and the right ear (each spread over `spread` by the
// recording's place, in steps of `step` modulo 1, the golden ratio's
// fraction), the bars of a histogram and the medians of each ear (from
// bar_left or bar_right, `length` long at the most; a bar at least `least`
// px). The page's script draws the marks again by these, which ride on each
// panel.
struct mark_layout {
    double dot_left, dot_right, spread, bar_left, bar_right, length, step, least;
};
constexpr mark_layout marks = {0.1, 0.55, 0.35, 0.06, 0.51, 0.43, 0.6180339887, 0.5};

// Where a panel draws: band k's column starts at x0 + col * (k - 1); the
// values lo .. hi fill the height h below y0.
struct geometry {
    double x0, col, y0, h, lo, hi;
    double y_of(double v) const { return y0 + h - (v - lo) / (hi - lo) * h; }
};

void put_px(std::string &out, double v)
{
    char buf[24];
    out.append(buf, tenths(buf, v));
}

// "Mx y" then a horizontal line of length len: "hlen".
void put_hline(std::string &out, double x, double y, double len)
{
    out += 'M';
    put_px(out, x);
    out += ' ';
    put_px(out, y);
    out += 'h';
    put_px(out, len);
}

// The recordings of one group of the study, in the order of the run: each
// one's ear and its bands' S/N and REP, as the study keeps them.
struct group_figures {
    const study &run;
    const band_table &tab;
    std::vector<size_t> members;

    int bands() const { return tab.n - 1; }
    size_t size() const { return members.size(); }
    bool left(size_t r) const { return run.members()[members[r]].id.left; }
    // The bands of recording r, ALL first.
    std::span<const band_figures> bands_of(size_t r) const { return run.bands(members[r]); }
};

// The marks of one ear in one panel: the path data of its dots, of its
// histogram bars and of its medians.
struct ear_marks {
    std::string dots, bars, medians;
};

ear_marks marks_of(const group_figures &group, bool rep, bool left, const geometry &g)
{
    ear_marks m;
    const int nb = group.bands();
    // The figures of the ear in each band, with the place of each recording
    // within its ear's half of the band, which is fixed by its place among
    // the group's recordings of that ear: gathered in one pass.
    std::vector<std::vector<float>> in_band(static_cast<size_t>(nb) + 1);
    std::vector<std::vector<size_t>> place_in_band(in_band.size()); // of each figure, among the ear's recordings
    size_t i = 0;
    for (size_t r = 0; r < group.size(); r++) {
        if (group.left(r) != left)
            continue;
        const std::span<const band_figures> b = group.bands_of(r);
        for (size_t k = 1; k < in_band.size(); k++) {
            const float x = rep ? b[k].rep : b[k].sn;
            if (std::isfinite(x)) {
                in_band[k].push_back(x);
                place_in_band[k].push_back(i);
            }
        }
        i++;
    }
    // Then one band at a time.
    for (int k = 1; k <= nb; k++) {
        std::vector<float> &v = in_band[static_cast<size_t>(k)];
        const std::vector<size_t> &place = place_in_band[static_cast<size_t>(k)];
        if (v.empty())
            continue;
        const double start = g.x0 + g.col * (k - 1);
        if (v.size() <= static_cast<size_t>(DOT_LIMIT)) {
            for (size_t j = 0; j < v.size(); j++) {
                const double jitter = std::fmod(static_cast<double>(place[j]) * marks.step, 1.0);
                put_hline(m.dots,
                          start + (left ? marks.dot_left : marks.dot_right) * g.col + jitter * marks.spread * g.col,
                          g.y_of(v[j]), 0);
            }
        } else {
            int count[BINS] = {};
            for (float x : v) {
                const double b = std::floor((x - g.lo) / (g.hi - g.lo) * BINS);
                count[static_cast<int>(std::clamp(b, 0.0, BINS - 1.0))]++;
            }
            const int most = *std::max_element(count, count + BINS);
            for (int b = 0; b < BINS; b++)
                if (count[b] > 0)
                    put_hline(m.bars, start + (left ? marks.bar_left : marks.bar_right) * g.col,
                              g.y0 + g.h - (b + 0.5) * (g.h / BINS),
                              std::max(marks.least, marks.length * g.col * count[b] / most));
        }
        put_hline(m.medians, start + (left ? marks.bar_left : marks.bar_right) * g.col, g.y_of(median_of(v)),
                  marks.length * g.col);
    }
    return m;
}

void put_path(std::string &out, const char *cls, const std::string &d)
{
    out += "<path class=\"";
    out += cls;
    out += "\" d=\"";
    out += d;
    out += "\"/>";
}

// One panel of a group: S/N or REP per band.
void put_panel(std::string &out, const group_figures &group, bool rep)
{
    const band_table &tab = group.tab;
    const int nb = group.bands();
    // A band's column: narrower for the many bands of a third-octave
    // table, wider for a single band, so that the axis title fits.
    const double col = nb > 6 ? 34.0 : std::max(56.0, 112.0 / nb);
    geometry g{46, col, 24, 150, rep ? 0.0 : -10.0, rep ? 100.0 : 30.0};
    for (size_t r = 0; r < group.size(); r++) {
        const std::span<const band_figures> b = group.bands_of(r);
        for (size_t k = 1; k <= static_cast<size_t>(nb); k++) {
            const float v = rep ? b[k].rep : b[k].sn;
            if (std::isfinite(v)) {
                g.lo = std::min(g.lo, static_cast<double>(v));
                g.hi = std::max(g.hi, static_cast<double>(v));
            }
        }
    }
    const double step = rep ? 20 : g.hi - g.lo > 80 ? 20 : 10;
    g.lo = std::floor(g.lo / step) * step;
    g.hi = std::ceil(g.hi / step) * step;
    const double w = g.col * nb;

    out += "<svg class=\"panel\" xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    put_px(out, g.x0 + w + 10);
    out += "\" height=\"";
    put_px(out, g.y0 + g.h + 36);
    out += "\" role=\"img\" data-k=\"";
    out += rep ? "rep" : "sn";
    out += "\" data-geo=\"";
    for (double v : {g.x0, g.col, g.y0, g.h, g.lo, g.hi}) {
        put_px(out, v);
        out += ' ';
    }
    out += std::to_string(DOT_LIMIT);
    out += ' ';
    out += std::to_string(BINS);
    for (double v : {marks.dot_left, marks.dot_right, marks.spread, marks.bar_left, marks.bar_right, marks.length,
                     marks.step, marks.least}) {
        out += ' ';
        put_shortest(out, v);
    }
    out += "\"><title>";
    out += rep ? "REP (%)" : "S/N (dB)";
    out += " per band and ear</title><text class=\"pt\" x=\"";
    put_px(out, g.x0);
    out += "\" y=\"14\">";
    out += rep ? "REP (%)" : "S/N (dB)";
    out += "</text>";

    // Grid lines and their values.
    for (double v = g.lo; v <= g.hi + step / 2; v += step) {
        out += "<path class=\"g\" d=\"";
        put_hline(out, g.x0, g.y_of(v), w);
        out += "\"/><text class=\"yl\" x=\"";
        put_px(out, g.x0 - 5);
        out += "\" y=\"";
        put_px(out, g.y_of(v) + 4);
        out += "\">";
        out += tick_text(v, 0);
        out += "</text>";
    }
    // The bands' names.
    for (int k = 1; k <= nb; k++) {
        out += "<text class=\"xl\" x=\"";
        put_px(out, g.x0 + g.col * (k - 0.5));
        out += "\" y=\"";
        put_px(out, g.y0 + g.h + 15);
        out += "\">";
        out += centre_text(tab.centres[k]);
        out += "</text>";
    }
    out += "<text class=\"xl\" x=\"";
    put_px(out, g.x0 + w / 2);
    out += "\" y=\"";
    put_px(out, g.y0 + g.h + 31);
    out += "\">band centre (kHz)</text>";

    for (bool left : {true, false}) {
        const ear_marks m = marks_of(group, rep, left, g);
        put_path(out, left ? "dl" : "dr", m.dots);
        put_path(out, left ? "hl" : "hr", m.bars);
        put_path(out, left ? "ml" : "mr", m.medians);
    }
    out += "<path class=\"fr\" d=\"M";
    put_px(out, g.x0);
    out += ' ';
    put_px(out, g.y0);
    out += 'h';
    put_px(out, w);
    out += 'v';
    put_px(out, g.h);
    out += 'h';
    put_px(out, -w);
    out += "z\"/></svg>";
}

} // namespace

void put_summary(std::string &out, const study &run, const study::grouping &grouping)
{
    const std::vector<study_group> &groups = grouping.groups;
    if (groups.empty()) {
        out += "<p>No recording was analysed.</p>\n";
        return;
    }
    std::vector<group_figures> figures;
    for (const study_group &g : groups)
        figures.push_back({run, *g.key.tab, {}});
    for (size_t m = 0; m < grouping.of.size(); m++)
        figures[grouping.of[m]].members.push_back(m);
    for (size_t i = 0; i < groups.size(); i++) {
        const study_group &g = groups[i];
        const band_table &tab = *g.key.tab;
        out += "<figure class=\"group\" data-g=\"";
        out += std::to_string(i);
        out += "\" data-table=\"";
        out += tab.name;
        out += "\"><figcaption>";
        put_markup(out, group_title(g));
        out += ": <span class=\"n\" data-n=\"";
        out += std::to_string(g.count);
        out += "\">";
        out += std::to_string(g.count);
        out += g.count == 1 ? " recording" : " recordings";
        out += "</span></figcaption>";
        put_panel(out, figures[i], false);
        put_panel(out, figures[i], true);
        out += "</figure>\n";
    }
}
