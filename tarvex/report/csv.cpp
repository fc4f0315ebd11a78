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
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "report/csv.h"

#include "analysis/levels.h"
#include "report/shortest.h"
#include "report/text.h"
#include "tokname.h"

namespace {

// The columns, in order and in groups; the names are part of the interface.
// The recording, and its record: points per car, transform length, sample
// rate (Hz).
constexpr const char *recording_columns[] = {"file", "ear", "date", "npts", "nfft", "rate_hz"};
// With -i: the other patient lines (else empty fields).
constexpr const char *info_columns[] = {
    "patient",         "comment",        "test_time_s",   "accepted",  "sets_sweeps", "target_db", "target_mpa",
    "noise_limit_mpa", "noise_limit_db", "stability_pct", "stim_mode", "atten_db",    "stim_name"};
// The band, and the seven measures.
constexpr const char *band_columns[] = {"table",  "band",   "lo_khz", "hi_khz", "level",    "rep_pct",
                                        "axb_db", "apb_db", "amb_db", "sn_db",  "delay_ms", "stim_db"};
// With -s: the pressure lines of A+B, A-B and stim (else empty fields).
constexpr const char *pressure_columns[] = {"apb_win_mpa",  "apb_win_db",  "apb_tot_mpa",  "apb_tot_db",
                                            "amb_win_mpa",  "amb_win_db",  "amb_tot_mpa",  "amb_tot_db",
                                            "stim_win_mpa", "stim_win_db", "stim_tot_mpa", "stim_tot_db"};

void comma(std::string &line)
{
    line += ',';
}

void put_text(std::string &line, std::string_view s)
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

// A level, or an empty field for its sentinel.
void put_level(std::string &line, float v, float sentinel)
{
    if (v != sentinel)
        put_number(line, v);
}

void put_pressure(std::string &line, const pressure &p)
{
    comma(line);
    put_number(line, p.win_mpa);
    comma(line);
    put_number(line, p.win_db);
    comma(line);
    put_number(line, p.tot_mpa);
    comma(line);
    put_number(line, p.tot_db);
}

} // namespace

void csv_header(std::string &line)
{
    const size_t start = line.size();
    for (auto group : {std::span<const char *const>(recording_columns), std::span<const char *const>(info_columns),
                       std::span<const char *const>(band_columns), std::span<const char *const>(pressure_columns)})
        for (const char *c : group) {
            if (line.size() > start)
                comma(line);
            line += c;
        }
    line += '\n';
}

void csv_rows(std::string &line, std::string_view name, const patient_info &info, bool with_info,
              const report_rows &rows)
{
    const band_table &tab = *rows.tab;
    for (int i = 0; i < tab.n; i++) {
        put_text(line, name);
        comma(line);
        line += info.left ? "Left" : "Right";
        comma(line);
        put_text(line, info.date);
        comma(line);
        put_int(line, rows.npts);
        comma(line);
        put_int(line, rows.nfft);
        comma(line);
        put_int(line, rows.rate);

        if (with_info) {
            comma(line);
            put_text(line, patient_name(info.last, info.first));
            comma(line);
            put_text(line, info.comment);
            comma(line);
            put_int(line, info.test_time);
            comma(line);
            put_text(line, info.accepted);
            comma(line);
            put_text(line, info.sets_sweeps);
            comma(line);
            put_number(line, info.target_db);
            comma(line);
            put_number(line, info.target_mpa);
            comma(line);
            put_number(line, info.noise_mpa);
            comma(line);
            put_number(line, info.noise_db);
            comma(line);
            put_number(line, info.stability);
            comma(line);
            put_int(line, info.stim_mode);
            comma(line);
            put_number(line, info.atten_db);
            comma(line);
            put_text(line, info.car_name);
        } else {
            line.append(std::size(info_columns), ',');
        }

        comma(line);
        line += tab.name;
        comma(line);
        if (i == 0) {
            line += "ALL,,";
        } else {
            line += centre_text(tab.centres[i]);
            comma(line);
            put_number(line, tab.edges[i - 1]);
            comma(line);
            put_number(line, tab.edges[i]);
        }
        comma(line);
        line += rows.per_band ? "SPL per bin" : "Lps";

        const bool no_sn = !sn_measured(rows, i);
        comma(line);
        put_number(line, rows.rep[i]);
        comma(line);
        put_level(line, rows.axb[i], NO_CROSS);
        comma(line);
        put_level(line, rows.apb[i], NO_LEVEL);
        comma(line);
        put_level(line, rows.amb[i], NO_LEVEL);
        comma(line);
        if (!no_sn)
            put_number(line, rows.sn[i]);
        comma(line);
        put_number(line, rows.dly[i]);
        comma(line);
        put_level(line, rows.stim[i], NO_LEVEL);

        if (rows.has_pressure) {
            put_pressure(line, rows.apb_p);
            put_pressure(line, rows.amb_p);
            put_pressure(line, rows.stim_p);
        } else {
            line.append(std::size(pressure_columns), ',');
        }
        line += '\n';
    }
}
