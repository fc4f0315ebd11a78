// What the review page shows of a recording: its figures with the CSV
// table's empty fields as NaN, its band table for the pane, whether it has
// any response, and how it meets the criteria; the run's groups.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "analysis/levels.h"
#include "page/page.h"
#include "report/shortest.h"

namespace {

// A level, or NaN for its sentinel (a band without power).
float measured(float v, float sentinel)
{
    return v == sentinel ? NAN : v;
}

// The figures of one row of the band table, as the CSV table holds them.
struct pane_row {
    const char *label;
    float v[MAX_BANDS];
    const char *unit;
};

// A figure of the band table in the report's form ("%6.1f": width 6, one
// decimal), or a dash right-aligned in its field.
void put_field(std::string &out, int width, int decimals, float v)
{
    char buf[64];
    if (std::isnan(v)) {
        out.append(static_cast<size_t>(width) - 1, ' ');
        out += EN_DASH;
        return;
    }
    const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, static_cast<double>(v));
    if (n > 0 && static_cast<size_t>(n) < sizeof buf)
        out.append(buf, static_cast<size_t>(n));
}

void put_line(std::string &out, const pane_row &r, int n)
{
    out += "  ";
    out += r.label;
    for (int k = 0; k < n; k++) {
        out += ' ';
        put_field(out, 6, 1, r.v[k]);
    }
    out += "  ";
    out += r.unit;
    out += '\n';
}

// The -s pressure lines, as put_press prints them.
void put_pressure(std::string &out, const pressure &p)
{
    out += "1-2 pressure = ";
    put_field(out, 6, 3, p.win_mpa);
    out += " mPa (rms) = ";
    put_field(out, 4, 1, p.win_db);
    out += " dB SPL\ntot pressure = ";
    put_field(out, 6, 3, p.tot_mpa);
    out += " mPa (rms) = ";
    put_field(out, 4, 1, p.tot_db);
    out += " dB SPL\n";
}

// The band table as the report prints it (put_header, put_rows), with a
// dash wherever the CSV table's field is empty.
std::string pane_text(const report_rows &rows)
{
    const int n = rows.tab->n;
    const char *level = rows.per_band ? "dB SPL" : "dB Lps";
    pane_row rep{"  REP:", {}, "% "}, axb{"  AxB:", {}, level}, apb{"  A+B:", {}, level}, amb{"  A-B:", {}, level},
        sn{"  S/N:", {}, level}, dly{"delay:", {}, "ms"}, stim{" stim:", {}, level};
    for (int k = 0; k < n; k++) {
        rep.v[k] = rows.rep[k];
        axb.v[k] = measured(rows.axb[k], NO_CROSS);
        apb.v[k] = measured(rows.apb[k], NO_LEVEL);
        amb.v[k] = measured(rows.amb[k], NO_LEVEL);
        sn.v[k] = sn_measured(rows, k) ? rows.sn[k] : NAN;
        dly.v[k] = rows.dly[k];
        stim.v[k] = measured(rows.stim[k], NO_LEVEL);
    }
    std::string out;
    put_header(out, *rows.tab);
    put_line(out, rep, n);
    put_line(out, axb, n);
    if (rows.has_pressure)
        put_pressure(out, rows.apb_p);
    put_line(out, apb, n);
    if (rows.has_pressure)
        put_pressure(out, rows.amb_p);
    put_line(out, amb, n);
    put_line(out, sn, n);
    put_line(out, dly, n);
    if (rows.has_pressure)
        put_pressure(out, rows.stim_p);
    put_line(out, stim, n);
    return out;
}

// A level that is a measurement of some power.
bool has_power(float level)
{
    return !std::isnan(level) && level != NO_LEVEL;
}

} // namespace

page_entry make_entry(std::string_view name, const patient_info &info, const report_rows &rows)
{
    page_entry e;
    e.name = name;
    e.date = info.date;
    e.left = info.left;
    e.tab = rows.tab;
    e.npts = rows.npts;
    e.nfft = rows.nfft;
    e.rate = rows.rate;
    e.pane = pane_text(rows);
    e.no_response = true;
    for (int k = 0; k < rows.tab->n; k++) {
        e.rep[k] = rows.rep[k];
        e.sn[k] = sn_measured(rows, k) ? rows.sn[k] : NAN;
        if (k > 0 && (has_power(rows.apb[k]) || has_power(rows.amb[k])))
            e.no_response = false;
    }
    e.stim = measured(rows.stim[0], NO_LEVEL);
    return e;
}

// The comparisons are those of the page's script, which reads the figures
// as the CSV table writes them; for criteria that are floats (as the
// defaults are) comparing the floats themselves gives the same answers.
bool band_meets(const page_entry &e, int k, const page_criteria &c)
{
    return e.sn[k] >= c.sn && e.rep[k] >= c.rep;
}

int bands_meeting(const page_entry &e, const page_criteria &c)
{
    int met = 0;
    for (int k = 1; k < e.tab->n; k++)
        met += band_meets(e, k, c) ? 1 : 0;
    return met;
}

void put_rounded(std::string &out, float v)
{
    if (std::isnan(v)) {
        out += EN_DASH;
        return;
    }
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    if (n > 0 && static_cast<size_t>(n) < sizeof buf)
        out.append(buf, static_cast<size_t>(n));
}

void put_exact(std::string &out, float v)
{
    if (std::isnan(v))
        return;
    if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    put_shortest(out, v);
}

std::vector<const band_table *> tables_met(const std::vector<page_entry> &entries)
{
    std::vector<const band_table *> tabs;
    for (const page_entry &e : entries)
        if (std::find(tabs.begin(), tabs.end(), e.tab) == tabs.end())
            tabs.push_back(e.tab);
    std::sort(tabs.begin(), tabs.end(), [](const band_table *x, const band_table *y) { return x->n < y->n; });
    return tabs;
}

std::string group_title(const study_group &g)
{
    std::string s = g.key.tab->name;
    s += g.key.tab->n == 2 ? " band, " : " bands, ";
    s += std::to_string(g.key.nfft);
    // Records shorter than their transform are zero-filled to it: the
    // levels compare by the transform's length.
    s += g.same_npts ? " points, " : "-point transform, ";
    s += khz_text(g.key.rate);
    s += " kHz";
    return s;
}
