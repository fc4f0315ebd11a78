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
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "report/csv.h"

#include "analysis/levels.h"
#include "report/shortest.h"
#include "report/shown.h"
#include "report/text.h"
#include "tokname.h"

namespace {

void comma(std::string &line)
{
    line += ',';
}

} // namespace

void csv_text(std::string &line, std::string_view s)
{
    bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote)
        line += '"';
    for (char c : as_utf8(s)) {
        if (c == '"')
            line += '"';
        line += c;
    }
    if (quote)
        line += '"';
}

const char *ear_text(bool left)
{
    return left ? "Left" : "Right";
}

std::string band_text(const band_table &tab, int k)
{
    return k == 0 ? std::string("ALL") : centre_text(tab.centres[k]);
}

namespace {

// A number as its shortest text; NaN an empty field.
template <class T>
void put_number(std::string &line, T v)
{
    if (!std::isnan(v))
        put_shortest(line, v);
}

void put_int(std::string &line, int v)
{
    line += std::to_string(v);
}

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

// A column: its name (part of the interface) and what it holds in a row.
struct csv_column {
    const char *name;
    void (*put)(std::string &line, const csv_row &r);
};

// A column of the patient lines of -i: empty without it.
#define INFO(name, expr)                                                                                              \
    {                                                                                                                 \
        name, [](std::string &line, const csv_row &r) {                                                               \
            if (r.with_info)                                                                                          \
                expr;                                                                                                 \
        }                                                                                                             \
    }
// A column of the -s pressure lines: empty without them.
#define PRESSURE(name, member, field)                                                                                 \
    {                                                                                                                 \
        name, [](std::string &line, const csv_row &r) {                                                               \
            if (r.rows.has_pressure)                                                                                  \
                put_number(line, r.rows.member.field);                                                                \
        }                                                                                                             \
    }

// The columns, in order: the recording and its record (points per car,
// transform length, sample rate), the other patient lines (-i), the band
// and the seven measures (empty where the figure is no measurement), the
// pressure lines (-s).
constexpr csv_column columns[] = {
    {"file", [](std::string &line, const csv_row &r) { csv_text(line, r.name); }},
    {"ear", [](std::string &line, const csv_row &r) { line += ear_text(r.info.left); }},
    {"date", [](std::string &line, const csv_row &r) { csv_text(line, r.info.date); }},
    {"npts", [](std::string &line, const csv_row &r) { put_int(line, r.rows.npts); }},
    {"nfft", [](std::string &line, const csv_row &r) { put_int(line, r.rows.nfft); }},
    {"rate_hz", [](std::string &line, const csv_row &r) { put_int(line, r.rows.rate); }},
    INFO("patient", csv_text(line, patient_name(r.info.last, r.info.first))),
    INFO("comment", csv_text(line, r.info.comment)),
    INFO("test_time_s", put_int(line, r.info.test_time)),
    INFO("accepted", csv_text(line, r.info.accepted)),
    INFO("sets_sweeps", csv_text(line, r.info.sets_sweeps)),
    INFO("target_db", put_number(line, r.info.target_db)),
    INFO("target_mpa", put_number(line, r.info.target_mpa)),
    INFO("noise_limit_mpa", put_number(line, r.info.noise_mpa)),
    INFO("noise_limit_db", put_number(line, r.info.noise_db)),
    INFO("stability_pct", put_number(line, r.info.stability)),
    INFO("stim_mode", put_int(line, r.info.stim_mode)),
    INFO("atten_db", put_number(line, r.info.atten_db)),
    INFO("stim_name", csv_text(line, r.info.car_name)),
    {"table", [](std::string &line, const csv_row &r) { line += r.rows.tab->name; }},
    {"band",
     [](std::string &line, const csv_row &r) {
         line += band_text(*r.rows.tab, r.band);
     }},
    {"lo_khz",
     [](std::string &line, const csv_row &r) {
         if (r.band > 0)
             put_number(line, r.rows.tab->edges[r.band - 1]);
     }},
    {"hi_khz",
     [](std::string &line, const csv_row &r) {
         if (r.band > 0)
             put_number(line, r.rows.tab->edges[r.band]);
     }},
    {"level", [](std::string &line, const csv_row &r) { line += r.rows.per_band ? "SPL per bin" : "Lps"; }},
    {"rep_pct", [](std::string &line, const csv_row &r) { put_number(line, r.shown.rep[r.band]); }},
    {"axb_db", [](std::string &line, const csv_row &r) { put_number(line, r.shown.axb[r.band]); }},
    {"apb_db", [](std::string &line, const csv_row &r) { put_number(line, r.shown.apb[r.band]); }},
    {"apb_se_db", [](std::string &line, const csv_row &r) { put_number(line, r.rows.apb_se[r.band]); }},
    {"amb_db", [](std::string &line, const csv_row &r) { put_number(line, r.shown.amb[r.band]); }},
    {"sn_db", [](std::string &line, const csv_row &r) { put_number(line, r.shown.sn[r.band]); }},
    {"delay_ms", [](std::string &line, const csv_row &r) { put_number(line, r.shown.dly[r.band]); }},
    {"stim_db", [](std::string &line, const csv_row &r) { put_number(line, r.shown.stim[r.band]); }},
    PRESSURE("apb_win_mpa", apb_p, win_mpa),
    PRESSURE("apb_win_db", apb_p, win_db),
    PRESSURE("apb_tot_mpa", apb_p, tot_mpa),
    PRESSURE("apb_tot_db", apb_p, tot_db),
    PRESSURE("amb_win_mpa", amb_p, win_mpa),
    PRESSURE("amb_win_db", amb_p, win_db),
    PRESSURE("amb_tot_mpa", amb_p, tot_mpa),
    PRESSURE("amb_tot_db", amb_p, tot_db),
    PRESSURE("stim_win_mpa", stim_p, win_mpa),
    PRESSURE("stim_win_db", stim_p, win_db),
    PRESSURE("stim_tot_mpa", stim_p, tot_mpa),
    PRESSURE("stim_tot_db", stim_p, tot_db),
};
#undef INFO
#undef PRESSURE

} // namespace

void csv_number(std::string &line, float v)
{
    put_number(line, v);
}

void csv_header(std::string &line)
{
    for (const csv_column &c : columns) {
        if (&c != columns)
            comma(line);
        line += c.name;
    }
    line += '\n';
}

void csv_rows(std::string &line, std::string_view name, const patient_info &info, bool with_info,
              const report_rows &rows)
{
    const shown_rows s = shown(rows);
    for (int i = 0; i < rows.tab->n; i++) {
        const csv_row r{name, info, with_info, rows, s, i};
        for (const csv_column &c : columns) {
            if (&c != columns)
                comma(line);
            c.put(line, r);
        }
        line += '\n';
    }
}
