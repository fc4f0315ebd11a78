#include "report/title_facts.h"

#include <cmath>

#include "report/labels.h"
#include "report/shown.h"
#include "text.h"

std::string record_text(const report_rows &rows)
{
    std::string s = std::to_string(rows.npts) + " points";
    if (rows.nfft != rows.npts)
        s += " (" + std::to_string(rows.nfft) + ")";
    return s + ", " + khz_text(rows.rate) + " kHz";
}

std::vector<title_piece> title_facts(const patient_info &info, const report_rows &rows)
{
    // Index 0 is the ALL band, so the table must have at least one band.
    const shown_rows s = shown(rows);
    const float rep = s.rep[0], sn = s.sn[0], stim = s.stim[0];
    // A missing figure drops its unit too: S/N reads "12.3 dB" or just the dash.
    auto unit = [](float v, const char *u) { return std::isnan(v) ? "" : u; };
    return {
        {std::string(info.left ? "Left" : "Right") + " ear, " + as_utf8(info.date) + ", "},
        {record_text(rows), "record"},
        {"  |  ALL: REP "},
        {rounded_text(rep), "all-rep"},
        {std::string(unit(rep, " %")) + ", S/N "},
        {rounded_text(sn), "all-sn"},
        {std::string(unit(sn, " dB")) + ", stim "},
        {rounded_text(stim), "all-stim"},
        {unit(stim, rows.per_band ? " dB SPL" : " dB Lps")},
    };
}

std::string plain_text(const std::vector<title_piece> &pieces)
{
    std::string s;
    for (const title_piece &p : pieces)
        s += p.text;
    return s;
}
