// The lines of tarvex's text report, formed into a string with the
// report's formats: the patient lines, the "Data file:" line, the band
// table (header line, seven rows and, with -s, the pressure lines).
#include "report/rows.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "analysis/levels.h"
#include "report/shortest.h"
#include "report/shown.h"

namespace {

// The result goes to printf as the precision of "%.*s", which must be an int. It bounds the read,
// so a field needs no terminating null; a null inside the field would still end the text early.
int width(std::string_view s)
{
    return static_cast<int>(s.size());
}

// Formats into a stack buffer first and goes to the string's own memory only when the text doesn't
// fit. An argument must not point into out: the long path resizes out before it reads the
// arguments a second time.
[[gnu::format(printf, 2, 3)]] void appendf(std::string &out, const char *fmt, ...)
{
    char buf[256];
    std::va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // A formatting error leaves out unchanged.
    if (n < 0)
        return;
    // n leaves out the terminating null, so 255 characters still fit and 256 take the long path.
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    // A long text field, or a figure far from the usual range: printed
    // again into room of its size.
    size_t at = out.size();
    // One more than n, since vsnprintf also writes a null; the last resize takes that byte off
    // again.
    out.resize(at + static_cast<size_t>(n) + 1);
    // The first vsnprintf has used up the argument list, so it has to be started afresh.
    va_start(ap, fmt);
    std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, ap);
    va_end(ap);
    out.resize(at + static_cast<size_t>(n));
}

// A figure in the report's form ("%*.*f"); with dashes, a NaN is an en
// dash right-aligned in the figure's field instead.
void put_figure(std::string &out, int width, int decimals, float v, bool dashes)
{
    // Without dashes a NaN goes through printf like any other value and comes out as its "nan"
    // text.
    if (dashes && std::isnan(v)) {
        // The dash is three bytes but one column, so padding is counted by hand: width 6 gives
        // five spaces and the dash. width must be at least 1, or the subtraction wraps round to a
        // huge count.
        out.append(static_cast<size_t>(width) - 1, ' ');
        out += NO_MEASUREMENT;
        return;
    }
    appendf(out, "%*.*f", width, decimals, static_cast<double>(v));
}

// A row of the band table: label, each band's figure, the unit.
void put_line(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit, bool dashes)
{
    out += "  ";
    out += label;
    for (int k = 0; k < nbands; k++) {
        out += ' ';
        put_figure(out, 6, 1, values[k], dashes);
    }
    out += "  ";
    out += unit;
    out += '\n';
}

// The two -s pressure lines of a waveform.
void put_pressure(std::string &out, const pressure &p, bool dashes)
{
    out += "1-2 pressure = ";
    put_figure(out, 6, 3, p.win_mpa, dashes);
    out += " mPa (rms) = ";
    put_figure(out, 4, 1, p.win_db, dashes);
    out += " dB SPL\ntot pressure = ";
    put_figure(out, 6, 3, p.tot_mpa, dashes);
    out += " mPa (rms) = ";
    put_figure(out, 4, 1, p.tot_db, dashes);
    out += " dB SPL\n";
}

} // namespace

void wrinfo(std::string &out, const patient_info &info)
{
    appendf(out, "patient name: %.*s, %.*s\n", width(info.last), info.last.data(), width(info.first),
            info.first.data());
    appendf(out, "ear: %s\n", info.left ? "Left" : "Right");
    appendf(out, "comment: %.*s\n", width(info.comment), info.comment.data());
    appendf(out, "date: %.*s\n", width(info.date), info.date.data());
    appendf(out, "Test Time: %d sec\n", info.test_time);
    appendf(out, "Accepted: %.*s\n", width(info.accepted), info.accepted.data());
    appendf(out, "Sets x Sweeps: %.*s\n", width(info.sets_sweeps), info.sets_sweeps.data());
    appendf(out, "Target Level=%.1f dB   %.1f mPa\n", static_cast<double>(info.target_db), info.target_mpa);
    appendf(out, "Noise:  Limit=%.1fmPa    %.1f dB pSPL\n", static_cast<double>(info.noise_mpa),
            static_cast<double>(info.noise_db));
    appendf(out, "Stimulus:  Stability=%4.1f%%  Mode=%d\n", static_cast<double>(info.stability), info.stim_mode);
    appendf(out, "Attenuation=%f dB  Name=%.*s\n", info.atten_db, width(info.car_name), info.car_name.data());
}

void wrfile(std::string &out, const std::string &name)
{
    out += "\nData file: ";
    out += name;
    out += '\n';
}

void wrhdln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit)
{
    // Twelve spaces and "ALL" end at column 15, where a row's first figure ends too: two spaces, a
    // six-character label, a space and six columns. Each later centre takes seven columns, as each
    // later figure does, so a width changed here must change in put_line as well.
    appendf(out, "            %s", label);
    // Starts at 1 because label stands in for the first band; values[0] is not printed.
    for (int k = 1; k < nbands; k++)
        appendf(out, "  %5.2f", static_cast<double>(values[k]));
    appendf(out, "  %s\n", unit);
}

std::string centre_text(float c)
{
    std::string s;
    put_fixed(s, c, 2); // "%.2f"
    return s;
}

std::string khz_text(int32_t hz)
{
    std::string s = std::to_string(hz / 1000);
    // For 22050 the remainder 50 is padded to ".050" and trimmed to ".05", giving "22.05". The
    // padding keeps the zero after the point, and the test for a remainder of 0 means the trimming
    // loop stops at a digit before it reaches the point.
    if (const int32_t frac = hz % 1000; frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(frac));
        std::string f = buf;
        while (f.back() == '0')
            f.pop_back();
        s += f;
    }
    return s;
}

void wrdtln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit)
{
    put_line(out, label, values, nbands, unit, false);
}

void wrpress(std::string &out, const pressure &p)
{
    put_pressure(out, p, false);
}

void put_header(std::string &out, const band_table &tab)
{
    wrhdln(out, "ALL", tab.centres, tab.n, "kHz");
}

void put_rows(std::string &out, const report_rows &rows, bool dashes)
{
    const int16_t nb = rows.tab->n;
    const char *level = rows.per_band ? "dB SPL" : "dB Lps";
    // With dashes, the figures as the other outputs show them.
    const shown_rows s = shown(rows);
    // Picks the raw array or the one with NaN for missing figures. The pressure lines have no such
    // copy: their raw values are used either way, and only a NaN there becomes a dash.
    auto row = [&](const float *printed, const float *dashed) { return dashes ? dashed : printed; };
    put_line(out, "  REP:", row(rows.rep, s.rep), nb, "% ", dashes);
    put_line(out, "  AxB:", row(rows.axb, s.axb), nb, level, dashes);
    if (rows.has_pressure)
        put_pressure(out, rows.apb_p, dashes);
    put_line(out, "  A+B:", row(rows.apb, s.apb), nb, level, dashes);
    if (rows.has_pressure)
        put_pressure(out, rows.amb_p, dashes);
    put_line(out, "  A-B:", row(rows.amb, s.amb), nb, level, dashes);
    put_line(out, "  S/N:", row(rows.sn, s.sn), nb, level, dashes);
    put_line(out, "delay:", row(rows.dly, s.dly), nb, "ms", dashes);
    if (rows.has_pressure)
        put_pressure(out, rows.stim_p, dashes);
    put_line(out, " stim:", row(rows.stim, s.stim), nb, level, dashes);
}

void wrdata(std::string &out, const report_rows &rows)
{
    put_header(out, *rows.tab);
    // dashes stays false, so sentinel levels are printed as numbers: AxB's -400 comes out as
    // "-400.0", which just fills the six columns.
    put_rows(out, rows);
}
