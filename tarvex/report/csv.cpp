// The CSV table of a --csv run: one header row, then one row per recording
// and band, with every figure the text report prints for the file.
//
// RFC 4180: fields separated by commas, lines ended by "\n", a field quoted
// only when it holds a comma, a quote, a carriage return or a line feed, a
// quote inside doubled. Numbers are the values behind the printed figures,
// each in the shortest form that reads back to the same value: a float as
// float (so float(value) in any reader gives the program's bits), the two
// figures formed in double (target_mpa, atten_db) as double. A NaN is an
// empty field; infinities are inf and -inf. The table is always UTF-8: a
// text field's bytes that form valid UTF-8 pass through, any other byte is
// taken as Latin-1.
//
// The levels of a row are normalised by the transform length and the sample
// rate, so every row carries them (npts, nfft, rate_hz): levels of
// recordings that differ in either do not compare directly. A sentinel
// level (-99 for A+B, A-B and stim, -400 for AxB) is not a measurement: its
// field is empty, and so is S/N where A+B or A-B is one. The text report
// prints them as they are.
#include <string>
#include <string_view>

#include "report/csv.h"

#include "analysis/measured.h"
#include "report/columns.h"
#include "report/labels.h"
#include "tokname.h"

namespace {

// What one row of the table is formed from: the file, its patient figures
// (with_info: -i), its rows with the figures as shown, and the band (0:
// ALL).
struct csv_row {
    std::string_view name;
    const patient_info &info;
    bool with_info;
    const report_rows &rows;
    const shown_rows &shown;
    int band;
};

// The patient lines' columns hold values only with -i, the pressure lines'
// only with -s.
bool with_info(const csv_row &r)
{
    return r.with_info;
}
bool with_pressure(const csv_row &r)
{
    return r.rows.has_pressure;
}

// The columns, in order: the recording and its record (points per car,
// transform length, sample rate), the other patient lines (-i), the band
// and the seven measures (empty where the figure is no measurement), the
// pressure lines (-s).
constexpr column<csv_row> columns[] = {
    {"file", [](const csv_row &r) { return text_cell(r.name); }},
    {"ear", [](const csv_row &r) { return text_cell(ear_text(r.info.left)); }},
    {"date", [](const csv_row &r) { return text_cell(r.info.date); }},
    {"npts", [](const csv_row &r) { return int_cell(r.rows.npts); }},
    {"nfft", [](const csv_row &r) { return int_cell(r.rows.nfft); }},
    {"rate_hz", [](const csv_row &r) { return int_cell(r.rows.rate); }},
    {"patient", [](const csv_row &r) { return owned_text(patient_name(r.info.last, r.info.first)); }, with_info},
    {"comment", [](const csv_row &r) { return text_cell(r.info.comment); }, with_info},
    {"test_time_s", [](const csv_row &r) { return int_cell(r.info.test_time); }, with_info},
    {"accepted", [](const csv_row &r) { return text_cell(r.info.accepted); }, with_info},
    {"sets_sweeps", [](const csv_row &r) { return text_cell(r.info.sets_sweeps); }, with_info},
    {"target_db", [](const csv_row &r) { return float_cell(r.info.target_db); }, with_info},
    {"target_mpa", [](const csv_row &r) { return double_cell(r.info.target_mpa); }, with_info},
    {"noise_limit_mpa", [](const csv_row &r) { return float_cell(r.info.noise_mpa); }, with_info},
    {"noise_limit_db", [](const csv_row &r) { return float_cell(r.info.noise_db); }, with_info},
    {"stability_pct", [](const csv_row &r) { return float_cell(r.info.stability); }, with_info},
    {"stim_mode", [](const csv_row &r) { return int_cell(r.info.stim_mode); }, with_info},
    {"atten_db", [](const csv_row &r) { return double_cell(r.info.atten_db); }, with_info},
    {"stim_name", [](const csv_row &r) { return text_cell(r.info.car_name); }, with_info},
    {"table", [](const csv_row &r) { return text_cell(r.rows.tab->name); }},
    {"band", [](const csv_row &r) { return owned_text(band_text(*r.rows.tab, r.band)); }},
    {"lo_khz", [](const csv_row &r) { return r.band > 0 ? float_cell(r.rows.tab->edges[r.band - 1]) : cell{}; }},
    {"hi_khz", [](const csv_row &r) { return r.band > 0 ? float_cell(r.rows.tab->edges[r.band]) : cell{}; }},
    {"level", [](const csv_row &r) { return text_cell(r.rows.per_band ? "SPL per bin" : "Lps"); }},
    {"rep_pct", [](const csv_row &r) { return float_cell(r.shown.rep[r.band]); }},
    {"axb_db", [](const csv_row &r) { return float_cell(r.shown.axb[r.band]); }},
    {"apb_db", [](const csv_row &r) { return float_cell(r.shown.apb[r.band]); }},
    {"apb_se_db", [](const csv_row &r) { return float_cell(r.rows.apb_se[r.band]); }},
    {"amb_db", [](const csv_row &r) { return float_cell(r.shown.amb[r.band]); }},
    {"sn_db", [](const csv_row &r) { return float_cell(r.shown.sn[r.band]); }},
    {"delay_ms", [](const csv_row &r) { return float_cell(r.shown.dly[r.band]); }},
    {"stim_db", [](const csv_row &r) { return float_cell(r.shown.stim[r.band]); }},
    {"apb_win_mpa", [](const csv_row &r) { return float_cell(r.rows.apb_p.win_mpa); }, with_pressure},
    {"apb_win_db", [](const csv_row &r) { return float_cell(r.rows.apb_p.win_db); }, with_pressure},
    {"apb_tot_mpa", [](const csv_row &r) { return float_cell(r.rows.apb_p.tot_mpa); }, with_pressure},
    {"apb_tot_db", [](const csv_row &r) { return float_cell(r.rows.apb_p.tot_db); }, with_pressure},
    {"amb_win_mpa", [](const csv_row &r) { return float_cell(r.rows.amb_p.win_mpa); }, with_pressure},
    {"amb_win_db", [](const csv_row &r) { return float_cell(r.rows.amb_p.win_db); }, with_pressure},
    {"amb_tot_mpa", [](const csv_row &r) { return float_cell(r.rows.amb_p.tot_mpa); }, with_pressure},
    {"amb_tot_db", [](const csv_row &r) { return float_cell(r.rows.amb_p.tot_db); }, with_pressure},
    {"stim_win_mpa", [](const csv_row &r) { return float_cell(r.rows.stim_p.win_mpa); }, with_pressure},
    {"stim_win_db", [](const csv_row &r) { return float_cell(r.rows.stim_p.win_db); }, with_pressure},
    {"stim_tot_mpa", [](const csv_row &r) { return float_cell(r.rows.stim_p.tot_mpa); }, with_pressure},
    {"stim_tot_db", [](const csv_row &r) { return float_cell(r.rows.stim_p.tot_db); }, with_pressure},
};

} // namespace

void csv_header(std::string &out)
{
    put_csv_header<csv_row>(out, columns);
}

void csv_rows(std::string &out, std::string_view name, const patient_info &info, bool with_info,
              const report_rows &rows)
{
    const shown_rows s = shown(rows);
    for (int i = 0; i < rows.tab->n; i++)
        put_csv_row<csv_row>(out, columns, {name, info, with_info, rows, s, i});
}
